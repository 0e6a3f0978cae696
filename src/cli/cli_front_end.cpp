/*
 * Shows an update run on the command line, either as text for people (status lines on stdout,
 * notices, questions and remarks on stderr, a progress bar on terminals) or as one JSON object per
 * line on stdout. Each text message first closes any open bar line through endBarLine so it starts
 * on a clean line. When options_.port names one instrument of several, json puts it into every
 * event, and questions are never asked on the terminal. step restarts a rate meter on every change
 * of step, and pump sleeps in short slices, checking the interrupted callback so that a first
 * Ctrl-C clears keepRunning once.
 */
#include "cli/cli_front_end.h"

#include "cli/cli_platform.h"

#include "transport/timing.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

namespace {

// Upper bound of one pump sleep; it sets how soon an interrupt is noticed.
constexpr unsigned kPumpSliceMs = 100;

// Plain leaves the switch and shares the final "plain" return with any value the cases do not
// list.
const char* KindName(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Warning:
        return "warning";
    case NoticeKind::Error:
        return "error";
    case NoticeKind::Information:
        return "information";
    case NoticeKind::Confirmation:
        return "confirmation";
    case NoticeKind::Plain:
        break;
    }
    return "plain";
}

// Writes `text` to stderr after everything printed on stdout so far, and at
// once: both streams often go to one file, and some C libraries buffer stderr.
void ToStderr(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// For example title "Error" and text "No port" give "\n[Error]\nNo port\n": a blank line, the
// bracketed title, then the text.
std::string Block(std::string_view title, std::string_view text) {
    return "\n[" + std::string(title) + "]\n" + std::string(text) + "\n";
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The bar draws on stdout and is told whether stdout is a terminal.
CliFrontEnd::CliFrontEnd(CliFrontEndOptions options, std::atomic<bool>* keepRunning,
                         std::function<bool()> interrupted)
    : options_(options), keepRunning_(keepRunning), interrupted_(std::move(interrupted)),
      bar_(stdout, IsTerminal(stdout)) {}

// The port goes in as the first member by replacing the object's opening brace: port "A" and
// {"event":"x"} give {"port":"A","event":"x"}. Every object passed here must therefore begin with
// '{'.
void CliFrontEnd::json(const std::string& object) {
    const std::string line =
        options_.port.empty() ? object
                              : "{\"port\":" + JsonString(options_.port) + "," + object.substr(1);
    std::printf("%s\n", line.c_str());
    // Flushed line by line so a script reading through a pipe gets each event as it happens.
    std::fflush(stdout);
}

void CliFrontEnd::endBarLine() {
    bar_.stop();
}

void CliFrontEnd::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    if (options_.json) {
        json("{\"event\":\"notice\",\"kind\":\"" + std::string(KindName(kind)) +
             "\",\"title\":" + JsonString(title) + ",\"text\":" + JsonString(text) + "}");
        return;
    }
    endBarLine();
    ToStderr(Block(title, text) + "\n");
}

bool CliFrontEnd::ask(std::string_view text, std::string_view title) {
    // Without a prompt the answer is whatever --yes says, so with no terminal or with several
    // ports the question is cancelled unless --yes was given.
    bool answer = options_.yes;
    const char* how = "--yes";
    if (!options_.yes && options_.terminal && options_.port.empty()) {
        endBarLine();
        ToStderr(Block(title, text) + "OK? [y/N] ");
        std::string line;
        // Only "y", "Y" or "yes" accept; end of input or any other reply cancels.
        answer = static_cast<bool>(std::getline(std::cin, line)) &&
                 (line == "y" || line == "Y" || line == "yes");
        how = "terminal";
    } else if (!options_.yes) {
        how = options_.port.empty() ? "no terminal" : "several ports";
    }
    if (options_.json) {
        json("{\"event\":\"question\",\"title\":" + JsonString(title) +
             ",\"text\":" + JsonString(text) + ",\"answer\":\"" + (answer ? "ok" : "cancel") +
             "\",\"answeredBy\":\"" + how + "\"}");
    } else if (!options_.terminal || options_.yes) {
        endBarLine();
        ToStderr(Block(title, text) + "(" + (answer ? "OK" : "Cancel") + ": " +
                 (options_.yes ? "--yes" : "no terminal to ask on; --yes answers OK") + ")\n\n");
    }
    return answer;
}

void CliFrontEnd::textLine(const char* event, std::string_view text) {
    if (options_.json) {
        json(std::string("{\"event\":\"") + event + "\",\"text\":" + JsonString(text) + "}");
        return;
    }
    // Quiet drops status and connect-label lines in text mode only; JSON events are written either
    // way.
    if (options_.quiet) {
        return;
    }
    endBarLine();
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

void CliFrontEnd::setStatus(std::string_view text) {
    // Kept before the quiet check, so the last status is known even when nothing was printed.
    lastStatus_ = text;
    textLine("status", text);
}

void CliFrontEnd::hideStatus() {
    if (options_.json) {
        json("{\"event\":\"status-hidden\"}");
    }
}

void CliFrontEnd::setProgress(int position) {
    // Told with the steps and their progress, never on its own: a bar move
    // that follows a step's status would read as going back.
    position_ = position;
}

void CliFrontEnd::step(UpdateStep step, std::uint32_t done, std::uint32_t total) {
    // The first report of a step, or a change of step, closes the bar and restarts the meter, then
    // returns without drawing.
    if (!stepSeen_ || step != step_) {
        endBarLine();
        stepSeen_ = true;
        step_ = step;
        meter_.restart(MsClock());
        if (options_.json) {
            json("{\"event\":\"step\",\"step\":\"" + std::string(UpdateStepName(step)) +
                 "\",\"position\":" + std::to_string(position_) + "}");
        }
        // Its status line comes next; the measure is drawn from the first
        // report of the work itself.
        return;
    }
    // A total of 0 is skipped here, which also keeps the percent division in jsonProgress from
    // dividing by zero.
    if (total == 0 || (step != UpdateStep::Erase && step != UpdateStep::Write)) {
        return;
    }
    if (options_.json) {
        jsonProgress(done, total);
    } else if (!options_.quiet) {
        // The bar is labelled 'X' while erasing and 'W' while writing.
        bar_.show(step == UpdateStep::Erase ? 'X' : 'W', done, total);
    }
}

void CliFrontEnd::jsonProgress(std::uint32_t done, std::uint32_t total) {
    // Figures as soon as there are any: a script decides what to make of
    // an early rate. At the end, the average of the whole and nothing left.
    const std::uint32_t now = MsClock();
    meter_.sample(now, done);
    // Done 50 of total 200 gives percent 25; the 64-bit cast keeps done * 100 from overflowing 32
    // bits. A rate of 0 counts as unknown, so rate and secondsLeft are written as null.
    const bool finished = done >= total;
    const std::uint64_t rate = finished ? meter_.average(now, done) : meter_.rate();
    const bool known = rate > 0;
    const long left = finished ? 0 : known ? meter_.secondsLeft(done, total) : -1;
    json("{\"event\":\"progress\",\"step\":\"" + std::string(UpdateStepName(step_)) +
         "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) +
         ",\"percent\":" + std::to_string(static_cast<std::uint64_t>(done) * 100 / total) +
         ",\"rate\":" + (known ? std::to_string(rate) : std::string("null")) +
         ",\"secondsLeft\":" + (left >= 0 ? std::to_string(left) : std::string("null")) +
         ",\"position\":" + std::to_string(position_) + "}");
}

void CliFrontEnd::setConnectLabel(std::string_view text) {
    textLine("connect-label", text);
}

void CliFrontEnd::controlsBack() {
    endBarLine();
}

void CliFrontEnd::pump(unsigned maxWaitMs) {
    // exchange(false) is true only for the call that finds keepRunning still set, so the remark
    // appears once, though pump runs over and over. An empty interrupted_ skips the check.
    if (interrupted_ && interrupted_() && keepRunning_->exchange(false)) {
        // The terminal has echoed "^C" where the cursor stood: the words
        // start on a line of their own.
        if (options_.terminal && !options_.json) {
            if (bar_.lineOpen()) {
                endBarLine();
            } else {
                ToStderr("\n");
            }
        }
        // Said at once, wherever the run stands; the run tells what it left
        // behind when it has stopped.
        remark("Stopping at the next safe point; a second Ctrl-C ends the program at once. "
               "Saved settings are kept either way.");
    }
    // Short slices, so that Ctrl-C is seen within a tenth of a second.
    const unsigned slice = maxWaitMs < kPumpSliceMs ? maxWaitMs : kPumpSliceMs;
    if (slice > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

void CliFrontEnd::result(int code, unsigned seconds, const std::string& settingsKeptPath,
                         bool settingsRestored, const std::string& settingsMissing) {
    if (options_.json) {
        // Writes only in JSON mode; code > 0 is success, and an empty path or missing-settings
        // text becomes null.
        json("{\"event\":\"result\",\"result\":" + std::to_string(code) +
             ",\"success\":" + (code > 0 ? "true" : "false") +
             ",\"seconds\":" + std::to_string(seconds) + ",\"settingsFile\":" +
             (settingsKeptPath.empty() ? std::string("null") : JsonString(settingsKeptPath)) +
             ",\"settingsRestored\":" + (settingsRestored ? "true" : "false") +
             ",\"settingsMissing\":" +
             (settingsMissing.empty() ? std::string("null") : JsonString(settingsMissing)) + "}");
    }
}

void CliFrontEnd::remark(const std::string& text) {
    if (options_.json) {
        json("{\"event\":\"remark\",\"text\":" + JsonString(text) + "}");
        return;
    }
    endBarLine();
    // Remarks go to stderr, after any pending stdout, so stdout holds only status lines in text
    // mode.
    ToStderr(text + "\n");
}

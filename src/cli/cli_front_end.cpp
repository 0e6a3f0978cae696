#include "cli/cli_front_end.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr unsigned kPumpSliceMs = 100;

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

CliFrontEnd::CliFrontEnd(CliFrontEndOptions options, std::atomic<bool>* keepRunning,
                         std::function<bool()> interrupted)
    : options_(options), keepRunning_(keepRunning), interrupted_(std::move(interrupted)) {}

void CliFrontEnd::json(const std::string& object) {
    const std::string line =
        options_.port.empty() ? object
                              : "{\"port\":" + JsonString(options_.port) + "," + object.substr(1);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void CliFrontEnd::endBarLine() {
    if (endProgressLine_) {
        endProgressLine_();
    }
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
    bool answer = options_.yes;
    const char* how = "--yes";
    if (!options_.yes && options_.terminal && options_.port.empty()) {
        endBarLine();
        ToStderr(Block(title, text) + "OK? [y/N] ");
        std::string line;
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
    if (options_.quiet) {
        return;
    }
    endBarLine();
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

void CliFrontEnd::setStatus(std::string_view text) {
    lastStatus_ = text;
    textLine("status", text);
}

void CliFrontEnd::hideStatus() {
    if (options_.json) {
        json("{\"event\":\"status-hidden\"}");
    }
}

void CliFrontEnd::setProgress(int position) {
    // Off --json the loader's own reports draw the progress, in bytes.
    if (position == shown_ || !options_.json) {
        return;
    }
    shown_ = position;
    json("{\"event\":\"progress\",\"position\":" + std::to_string(position) + "}");
}

void CliFrontEnd::setConnectLabel(std::string_view text) {
    textLine("connect-label", text);
}

void CliFrontEnd::controlsBack() {
    endBarLine();
}

void CliFrontEnd::pump(unsigned maxWaitMs) {
    if (interrupted_ && interrupted_() && keepRunning_->exchange(false)) {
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
    ToStderr(text + "\n");
}

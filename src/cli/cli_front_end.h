#pragma once
// The update layer's front end on a terminal or in a script: status lines on
// stdout, erasing and writing drawn as a progress bar in bytes from the run's
// steps, notices with their title on stderr, questions answered y/N on a
// terminal and refused without one unless --yes; or, with --json, one JSON
// object per line on stdout for each of them.

#include "cli/progress_bar.h"

#include "update/front_end.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

struct CliFrontEndOptions {
    bool json = false;
    bool yes = false;      // OK every question without asking
    bool terminal = false; // stdin and stdout are terminals
    bool quiet = false;    // no status lines (notices and questions still shown)
    // One of several runs at once: every JSON object carries "port", and no
    // question is asked (--yes answers OK, otherwise Cancel).
    std::string port;
};

class CliFrontEnd : public UpdateFrontEnd {
public:
    // `keepRunning` is made false once `interrupted` says so (Ctrl-C), at the
    // run's next report or wait.
    CliFrontEnd(CliFrontEndOptions options, std::atomic<bool>* keepRunning,
                std::function<bool()> interrupted);

    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void setStatus(std::string_view text) override;
    void hideStatus() override;
    void setProgress(int position) override;
    void setConnectLabel(std::string_view text) override;
    void step(UpdateStep step, std::uint32_t done, std::uint32_t total) override;
    void controlsBack() override;
    // Where Ctrl-C becomes the run's request to stop: the one place.
    void pump(unsigned maxWaitMs) override;

    // The end of a run: one line (or JSON object) with the outcome; whether
    // every setting is back in the instrument, and which are not.
    void result(int code, unsigned seconds, const std::string& settingsKeptPath,
                bool settingsRestored, const std::string& settingsMissing);
    // The last status line shown: what a run ended with under --quiet.
    [[nodiscard]] const std::string& lastStatus() const { return lastStatus_; }
    // A plain remark for the user (stderr), or a "remark" object with --json.
    void remark(const std::string& text);
    // Ends a progress line still open (as stopped, when its operation did not
    // complete), so that a text starts on a line of its own.
    void endBarLine();

private:
    void json(const std::string& object);
    // One line of text: a JSON event, nothing when quiet, else a plain line.
    void textLine(const char* event, std::string_view text);
    // A "progress" object: the bytes of the step, the rate and the time left.
    void jsonProgress(std::uint32_t done, std::uint32_t total);

    CliFrontEndOptions options_;
    std::atomic<bool>* keepRunning_;
    std::function<bool()> interrupted_;
    ProgressBar bar_;
    RateMeter meter_; // --json: the rate behind the progress objects
    bool stepSeen_ = false;
    UpdateStep step_ = UpdateStep::Identify;
    int position_ = 0; // the run's bar, reported with every step and progress
    std::string lastStatus_;
};

// JSON string literal of `text`, quotes included.
std::string JsonString(std::string_view text);

#pragma once
// The update layer's front end on a terminal or in a script: status lines on
// stdout (the loader's progress is drawn from its own reports), notices with their title on stderr,
// questions answered y/N on a terminal and refused without one unless --yes; or, with
// --json, one JSON object per line on stdout for each of them.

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
    void controlsBack() override;
    void pump(unsigned maxWaitMs) override;

    // The end of a run: one line (or JSON object) with the outcome; whether
    // every setting is back in the instrument, and which are not.
    void result(int code, unsigned seconds, const std::string& settingsKeptPath,
                bool settingsRestored, const std::string& settingsMissing);
    // The last status line shown: where a run stood when it failed.
    [[nodiscard]] const std::string& lastStatus() const { return lastStatus_; }
    // Ends the progress line the loader's reports drew, so that a text
    // starts on a line of its own.
    void onEndLine(std::function<void()> endLine) { endProgressLine_ = std::move(endLine); }
    // A plain remark for the user (stderr), or a "remark" object with --json.
    void remark(const std::string& text);

private:
    void endBarLine();
    void json(const std::string& object);
    // One line of text: a JSON event, nothing when quiet, else a plain line.
    void textLine(const char* event, std::string_view text);

    CliFrontEndOptions options_;
    std::atomic<bool>* keepRunning_;
    std::function<bool()> interrupted_;
    int shown_ = -1; // the bar's last position reported
    std::function<void()> endProgressLine_;
    std::string lastStatus_;
};

// JSON string literal of `text`, quotes included.
std::string JsonString(std::string_view text);

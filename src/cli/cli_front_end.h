#pragma once
// The update layer's front end on a terminal or in a script: status lines
// and the progress bar on stdout (a bar redrawn with "\r" on a terminal,
// plain lines otherwise), notices with their title on stderr, questions
// answered y/N on a terminal and refused without one unless --yes; or, with
// --json, one JSON object per line on stdout for each of them.

#include "update/front_end.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

struct CliFrontEndOptions {
    bool json = false;
    bool yes = false;      // OK every question without asking
    bool terminal = false; // stdin and stdout are terminals
    bool quiet = false;    // no status lines (notices and questions still shown)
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

    // The end of a run: one line (or JSON object) with the outcome.
    void result(int code, unsigned seconds, const std::string& settingsKeptPath);
    // The last status line shown: where a run stood when it failed.
    [[nodiscard]] const std::string& lastStatus() const { return lastStatus_; }
    // Whether setProgress draws the bar (flash shows the loader's own lines).
    void showBar(bool show) { showBar_ = show; }
    // A plain remark for the user (stderr), or a "remark" object with --json.
    void remark(const std::string& text);

private:
    void endBarLine();
    void json(const std::string& object);

    CliFrontEndOptions options_;
    std::atomic<bool>* keepRunning_;
    std::function<bool()> interrupted_;
    int shown_ = -1;         // the bar's last position shown
    bool barOnLine_ = false; // a "\r" bar is on the terminal's current line
    bool showBar_ = true;
    std::string lastStatus_;
};

// JSON string literal of `text`, quotes included.
std::string JsonString(std::string_view text);

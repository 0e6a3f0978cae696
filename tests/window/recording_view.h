#pragma once
// A window without a toolkit for the window logic's tests: keeps what the
// logic shows (texts, enabled and visible items, check marks, the port list,
// the bar, the timers armed), records its boxes and answers questions from a
// script, and serves the calls a run posts when the test's thread (the
// window's thread here) waits for them.

#include "window/window_logic.h"

#include "update/recording_front_end.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

class RecordingView : public WindowView {
public:
    void setText(Control control, std::string_view text) override { texts[control] = text; }
    void setEnabled(Control control, bool enabled) override {
        if (enabled) {
            disabled.erase(control);
        } else {
            disabled.insert(control);
        }
    }
    void setVisible(Control control, bool visible) override {
        if (visible) {
            hidden.erase(control);
        } else {
            hidden.insert(control);
        }
    }
    void setChecked(Control control, bool on) override { checks[control] = on; }
    void setPorts(const std::vector<std::string>& items, int selected) override {
        ports = items;
        selectedPort = selected;
    }
    void setBar(int position) override { bar = position; }
    void setDefaultButton(Control button) override { defaultButton = button; }
    void focus(Control control) override { focused = control; }
    [[nodiscard]] std::string serialNumber() const override {
        const auto typed = texts.find(Control::newSNstr);
        return typed == texts.end() ? std::string() : typed->second;
    }
    void startTimer(WindowTimer timer) override { armed.push_back(timer); }
    void setBusyCursor(bool on) override { busyCursor = on; }
    void notice(std::string_view text, std::string_view title, NoticeKind kind) override {
        boxes.notice(text, title, kind);
    }
    bool ask(std::string_view text, std::string_view title) override {
        return boxes.ask(text, title);
    }
    void playSound(NoticeKind kind) override { sounds.push_back(kind); }
    std::string chooseFirmwareFile() override { return chosenFile; }
    void closeWindow() override { closed = true; }
    void post(std::function<void()> call) override {
        const std::lock_guard guard(lock_);
        queue_.push_back(std::move(call));
        arrived_.notify_all();
    }

    // Serves posted calls until `done` holds or `limit` passes; whether it held.
    template <typename Done>
    bool serveUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock guard(lock_);
            if (!arrived_.wait_until(guard, end, [this] { return !queue_.empty(); })) {
                return done();
            }
            std::function<void()> call = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            call();
        }
        return true;
    }

    [[nodiscard]] bool enabled(Control control) const { return disabled.count(control) == 0; }
    [[nodiscard]] bool visible(Control control) const { return hidden.count(control) == 0; }
    [[nodiscard]] bool isChecked(Control control) const {
        const auto found = checks.find(control);
        return found != checks.end() && found->second;
    }
    [[nodiscard]] std::string text(Control control) const {
        const auto found = texts.find(control);
        return found == texts.end() ? std::string() : found->second;
    }

    std::map<Control, std::string> texts;
    std::set<Control> disabled;
    // Hidden from the start, as in both windows, until the logic shows them.
    std::set<Control> hidden{Control::statusText, Control::newSN, Control::newSNstr};
    std::map<Control, bool> checks;
    std::vector<std::string> ports;
    int selectedPort = -1;
    int bar = 0;
    Control defaultButton = Control::btnStart;
    Control focused = Control::btnStart;
    std::vector<WindowTimer> armed;
    bool busyCursor = false;
    RecordingFrontEnd boxes;
    std::vector<NoticeKind> sounds;
    std::string chosenFile;
    bool closed = false;

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> queue_;
};

// The options kept in memory, as a store that was written shows them.
class MemorySettingsStore : public SettingsStore {
public:
    [[nodiscard]] WindowSettings read() const override { return values; }
    void write(const WindowSettings& settings) override {
        values = settings;
        ++writes;
    }
    WindowSettings values;
    int writes = 0;
};

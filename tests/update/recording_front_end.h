#pragma once
// A front end for update tests: records every notice, question, status line,
// bar position and connect label in order, and answers the questions from a
// script (OK when the script has run out).

#include "update/front_end.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingFrontEnd : public UpdateFrontEnd {
public:
    struct Box {
        std::string text;
        std::string title;
        NoticeKind kind = NoticeKind::Plain;
        bool question = false;
        bool answer = false; // questions: true for OK
    };

    // The next questions' answers, in order; true for OK.
    void script(std::initializer_list<bool> answers) { answers_.insert(answers_.end(), answers); }

    void notice(std::string_view text, std::string_view title, NoticeKind kind) override {
        std::lock_guard guard(lock_);
        boxes.push_back({std::string(text), std::string(title), kind, false, false});
    }
    bool ask(std::string_view text, std::string_view title) override {
        std::lock_guard guard(lock_);
        bool answer = true;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        boxes.push_back({std::string(text), std::string(title), NoticeKind::Warning, true, answer});
        return answer;
    }
    void setStatus(std::string_view text) override {
        std::lock_guard guard(lock_);
        statuses.emplace_back(text);
        statusShown = true;
    }
    void hideStatus() override {
        std::lock_guard guard(lock_);
        statusShown = false;
    }
    void setProgress(int position) override {
        std::lock_guard guard(lock_);
        bar.push_back(position);
    }
    void setConnectLabel(std::string_view text) override {
        std::lock_guard guard(lock_);
        connectLabels.emplace_back(text);
    }
    // Every step report; `steps` keeps each step once, in the order entered.
    void step(UpdateStep step, std::uint32_t done, std::uint32_t total) override {
        std::lock_guard guard(lock_);
        if (steps.empty() || steps.back() != step) {
            steps.push_back(step);
        }
        stepReports.push_back({step, done, total});
    }
    void controlsBack() override {
        std::lock_guard guard(lock_);
        ++controlsGivenBack;
    }
    // Counts the waits served; sleeps a little so a waiting loop does not spin.
    void pump(unsigned maxWaitMs) override {
        if (maxWaitMs > 0) {
            ++waitsServed;
            std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs < 10 ? maxWaitMs : 10));
        }
    }

    // The titles of the boxes shown, in order.
    [[nodiscard]] std::vector<std::string> titles() const {
        std::vector<std::string> all;
        for (const Box& box : boxes) {
            all.push_back(box.title);
        }
        return all;
    }

    std::vector<Box> boxes;
    std::vector<std::string> statuses;
    std::vector<int> bar;
    std::vector<std::string> connectLabels;
    struct StepReport {
        UpdateStep step;
        std::uint32_t done;
        std::uint32_t total;
    };
    std::vector<UpdateStep> steps;
    std::vector<StepReport> stepReports;
    bool statusShown = false;
    int controlsGivenBack = 0;
    std::atomic<int> waitsServed{0};

private:
    std::mutex lock_;
    std::deque<bool> answers_;
};

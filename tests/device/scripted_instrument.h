#pragma once
// A far end that answers each command line with whatever the test's script
// says, byte for byte: NUL bytes, unterminated text, oversized answers and
// garbage after the prompt, which no well-behaved instrument would send.

#include "support/pty_pair.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class ScriptedInstrument {
public:
    // Gets one received line without its carriage return (empty lines
    // included) and returns the bytes to send back; empty means silence.
    using Script = std::function<std::string(const std::string& line)>;

    explicit ScriptedInstrument(Script script) : script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedInstrument() {
        stop_ = true;
        thread_.join();
    }
    ScriptedInstrument(const ScriptedInstrument&) = delete;
    ScriptedInstrument& operator=(const ScriptedInstrument&) = delete;

    [[nodiscard]] const std::string& portPath() const { return pty_.slavePath(); }

    // The non-empty lines received so far.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    [[nodiscard]] int count(const std::string& line) const {
        int n = 0;
        for (const std::string& seen : lines()) {
            n += seen == line ? 1 : 0;
        }
        return n;
    }
    // Every carriage return received, empty lines included.
    [[nodiscard]] int carriageReturns() const { return carriageReturns_; }
    // Gives the serving thread up to a second to take in `count` of them.
    void awaitCarriageReturns(int count) const {
        for (int i = 0; i < 100 && carriageReturns_ < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The far end goes away, as an unplugged adapter does.
    void hangUp() {
        stop_ = true;
        thread_.join();
        pty_.hangUp();
        stop_ = false;
        thread_ = std::thread([] {});
    }

private:
    void serve() {
        std::string pending;
        char buffer[512];
        while (!stop_) {
            pollfd entry{pty_.master(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end = 0;
            while ((end = pending.find('\r')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                ++carriageReturns_;
                record(line);
                answer(line);
            }
            // The radio module's escape comes without a carriage return.
            if (pending == "+++") {
                pending.clear();
                record("+++");
                answer("+++");
            }
        }
    }

    void record(const std::string& line) {
        if (!line.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        }
    }
    void answer(const std::string& line) {
        const std::string reply = script_(line);
        if (!reply.empty()) {
            pty_.send(reply);
        }
    }

    PtyPair pty_;
    Script script_;
    std::atomic<bool> stop_{false};
    std::atomic<int> carriageReturns_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

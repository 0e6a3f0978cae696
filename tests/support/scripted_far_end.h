#pragma once
// A far end over a PtyPair that cuts what the host sends into chunks, answers
// each chunk with whatever the test's script returns, byte for byte (NUL
// bytes, unterminated text, oversized answers, garbage after a prompt), and
// remembers every chunk. Where one chunk ends is the test area's own rule,
// given as a splitter. Runs on its own thread.

#include "support/pty_pair.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

class ScriptedFarEnd {
public:
    // Gets one chunk as the splitter cut it and returns the bytes to send
    // back; empty means silence.
    using Script = std::function<std::string(const std::string& chunk)>;
    // The length of the complete chunk at the front of what is still
    // pending, or 0 while it is not complete yet.
    using Splitter = std::function<std::size_t(std::string_view pending)>;

    // Plays the far end of the test's own pty.
    ScriptedFarEnd(PtyPair& pty, Splitter split, Script script)
        : pty_(&pty), split_(std::move(split)), script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    // Plays the far end of a pty of its own.
    ScriptedFarEnd(Splitter split, Script script)
        : owned_(std::make_unique<PtyPair>()), pty_(owned_.get()), split_(std::move(split)),
          script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedFarEnd() { stop(); }
    ScriptedFarEnd(const ScriptedFarEnd&) = delete;
    ScriptedFarEnd& operator=(const ScriptedFarEnd&) = delete;

    [[nodiscard]] const std::string& portPath() const { return pty_->slavePath(); }

    // Every chunk received so far, in order.
    [[nodiscard]] std::vector<std::string> chunks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }

    // The far end goes away, as an unplugged adapter does.
    void hangUp() {
        stop();
        pty_->hangUp();
    }

private:
    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void serve() {
        std::string pending;
        char buffer[512];
        while (!stop_) {
            pollfd entry{pty_->master(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = ::read(pty_->master(), buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t length = 0;
            while (!pending.empty() && (length = split_(pending)) > 0) {
                const std::string chunk = pending.substr(0, length);
                pending.erase(0, length);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    chunks_.push_back(chunk);
                }
                const std::string answer = script_(chunk);
                if (!answer.empty()) {
                    pty_->send(answer);
                }
            }
        }
    }

    std::unique_ptr<PtyPair> owned_;
    PtyPair* pty_;
    Splitter split_;
    Script script_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> chunks_;
    std::thread thread_;
};

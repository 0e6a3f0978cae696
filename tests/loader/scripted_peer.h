#pragma once
// A far end that answers each chunk the host sends (a line up to its
// carriage return, or a lone "P") with whatever the test's script returns,
// and remembers every chunk. Runs on its own thread over a PtyPair.

#include "support/pty_pair.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class ScriptedPeer {
public:
    using Script = std::function<std::string(const std::string& chunk)>;

    ScriptedPeer(PtyPair& pty, Script script) : pty_(pty), script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    [[nodiscard]] std::vector<std::string> chunks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }

private:
    void serve() {
        std::string pending;
        while (!stop_) {
            pollfd entry{pty_.master(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
                continue;
            }
            char byte = 0;
            if (::read(pty_.master(), &byte, 1) != 1) {
                continue;
            }
            pending += byte;
            if (byte != '\r' && pending != "P") {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                chunks_.push_back(pending);
            }
            const std::string answer = script_(pending);
            pending.clear();
            if (!answer.empty()) {
                pty_.send(answer);
            }
        }
    }

    PtyPair& pty_;
    Script script_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> chunks_;
    std::thread thread_;
};

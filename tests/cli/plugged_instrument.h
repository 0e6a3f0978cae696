#pragma once
// A simulated instrument that can be unplugged and plugged in again, for the
// programs' tests: a quenbsl-sim process on a state file, reached through a
// fixed link path.

#include "programs.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// One TCD that can be unplugged and plugged in again: a quenbsl-sim process
// on a state file, reached through a fixed link path so that another
// instrument can be plugged in on the same "port".
class Instrument {
public:
    Instrument(const std::filesystem::path& folder, std::string id, std::string serial,
               std::string name, std::vector<std::string> extra = {})
        : folder_(folder), id_(std::move(id)), serial_(std::move(serial)), name_(std::move(name)),
          extra_(std::move(extra)) {}

    void plug(const std::string& link, const std::vector<std::string>& faults = {}) {
        std::vector<std::string> args = {
            "--type",  "TCD",         "--version",     "1.03",         "--next-version", "1.04",
            "--state", file("state"), "--dump-memory", file("memory"), "--link",         link};
        if (!std::filesystem::exists(file("state"))) {
            args.insert(args.end(), {"--setting", "sn=" + serial_, "--setting", "name=" + name_});
            for (const std::string& setting : extra_) {
                args.insert(args.end(), {"--setting", setting});
            }
        }
        for (const std::string& fault : faults) {
            args.insert(args.end(), {"--fault", fault});
        }
        sim_ = std::make_unique<programs::Sim>(args);
    }
    void unplug() { sim_.reset(); }

    // What the instrument keeps while unplugged.
    [[nodiscard]] std::map<std::string, std::string> settings() const {
        std::map<std::string, std::string> found;
        std::ifstream in(file("state"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string what, key, value;
            words >> what >> key;
            std::getline(words, value);
            if (what == "setting") {
                found[key] = value.empty() ? value : value.substr(1);
            }
        }
        return found;
    }
    [[nodiscard]] std::vector<std::uint8_t> memory() const {
        std::ifstream in(file("memory"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    [[nodiscard]] const std::string& serial() const { return serial_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] const std::vector<std::string>& extra() const { return extra_; }

private:
    [[nodiscard]] std::string file(const std::string& what) const {
        return (folder_ / (id_ + "." + what)).string();
    }

    std::filesystem::path folder_;
    std::string id_;
    std::string serial_;
    std::string name_;
    std::vector<std::string> extra_;
    std::unique_ptr<programs::Sim> sim_;
};

#pragma once
// A small parser for the subcommands' options: "--name value", "--name=value",
// flags such as "-v" or "--yes", and positional words. Every command takes
// "-v" and "--log FILE" besides its own options.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Exit codes of quenbsl-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the operation failed; a message says what to do
inline constexpr int kExitUsage = 2;  // the command line was wrong
// update: the firmware is programmed but not every setting is back (read back)
inline constexpr int kExitSettingsNotRestored = 3;

class Arguments {
public:
    // `valued` names the options that take a value, `flags` those that do not
    // (both with their dashes, e.g. "--port", "-v").
    Arguments(std::set<std::string> valued, std::set<std::string> flags);

    // Parses argv[first..argc); false with error() set on an unknown option, a
    // missing value or more than `positionalAllowed` words that are not options.
    bool parse(int argc, char** argv, int first, std::size_t positionalAllowed = 0);

    // The value an option was given last.
    [[nodiscard]] std::optional<std::string> value(const std::string& name) const;
    // Every value an option was given, in order ("--port A --port B").
    [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
    [[nodiscard]] bool flag(const std::string& name) const;
    // "-q" or "--quiet": only errors and the result line are printed.
    [[nodiscard]] bool quiet() const { return flag("-q") || flag("--quiet"); }
    [[nodiscard]] const std::vector<std::string>& positional() const { return positional_; }
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    std::set<std::string> valued_;
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
    std::set<std::string> seenFlags_;
    std::vector<std::string> positional_;
    std::string error_;
};

/*
 * Arguments sorts each argv word into a flag, a valued option or a positional word, against the
 * two sets given to the constructor. parse fills the members once and stops at the first bad word
 * with error_ set; value, values and flag only read what it stored. A repeated valued option keeps
 * each of its values in order, and a repeated flag is simply seen.
 */
#include "cli/arguments.h"

Arguments::Arguments(std::set<std::string> valued, std::set<std::string> flags)
    : valued_(std::move(valued)), flags_(std::move(flags)) {
    // Every command accepts --log and -v whatever sets the caller passes, so these two are added
    // here rather than by each subcommand.
    valued_.insert("--log");
    flags_.insert("-v");
}

bool Arguments::parse(int argc, char** argv, int first, std::size_t positionalAllowed) {
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        // A lone "-" or any word without a leading dash is positional; the first one past
        // positionalAllowed fails the parse, so with the default 0 every such word is an error.
        if (word.size() < 2 || word[0] != '-') {
            if (positional_.size() == positionalAllowed) {
                error_ = "unexpected argument '" + word + "'";
                return false;
            }
            positional_.push_back(word);
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        // Only "--" options are split at '=', so "-v=1" stays whole and is rejected as unknown
        // unless that exact word was registered.
        if (const auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        // A flag given "=value" is not taken as a flag; unless the same name is also valued it
        // ends as an unknown option.
        if (flags_.count(name) != 0 && !inlineValue) {
            seenFlags_.insert(name);
        } else if (valued_.count(name) != 0) {
            if (inlineValue) {
                values_[name].push_back(*inlineValue);
            } else if (i + 1 < argc) {
                // The next word is consumed as the value even when it starts with a dash, so
                // "--log -v" logs to a file named "-v".
                values_[name].emplace_back(argv[++i]);
            } else {
                error_ = "option " + name + " needs a value";
                return false;
            }
        } else {
            error_ = "unknown option " + word;
            return false;
        }
    }
    return true;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second.back();
}

std::vector<std::string> Arguments::values(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>() : found->second;
}

bool Arguments::flag(const std::string& name) const {
    return seenFlags_.count(name) != 0;
}

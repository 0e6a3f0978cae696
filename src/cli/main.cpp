// quenbsl-cli: the headless front end, for scripting and factory use.

#include "cli/arguments.h"
#include "cli/command_table.h"

#include <cstdio>
#include <string_view>

namespace {

// "COMMAND --help" (or -h) anywhere among the command's words.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintMainHelp(stderr);
        return kExitUsage;
    }
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        PrintMainHelp(stdout);
        return kExitOk;
    }
    if (word == "--version") {
        std::printf("quenbsl-cli %s\n", QUEN_VERSION);
        return kExitOk;
    }
    const CliCommand* command = FindCommand(word);
    if (command == nullptr) {
        std::fprintf(stderr, "quenbsl-cli: unknown command '%s'; see quenbsl-cli --help\n",
                     argv[1]);
        return kExitUsage;
    }
    if (AsksForHelp(argc, argv)) {
        PrintCommandHelp(stdout, *command);
        return kExitOk;
    }
    return command->run(argc, argv);
}

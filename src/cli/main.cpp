// quenbsl-cli: the headless front end, for scripting and factory use.

#include "cli/arguments.h"
#include "cli/commands.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The name is matched exactly against argv[1]. usage and summary make up the command's line in
// --help.
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(int argc, char** argv); // argv[1] is the command's name
};

// Subcommands, in the order --help lists them.
constexpr Command kCommands[] = {
    {"ports", "ports [--all]", "list the serial ports (--all also probes the usual names)",
     &RunPorts},
    {"identify", "identify --port PORT [--radio NAME] [--baud RATE] [--settings] [-v] [--log FILE]",
     "connect to the instrument, show what it reports (--settings: every setting), disconnect",
     &RunIdentify},
    {"set-time", "set-time --port PORT [-v] [--log FILE]",
     "set the instrument's clock to this computer's local time", &RunSetTime},
    {"erase-data", "erase-data --port PORT [--yes] [-v] [--log FILE]",
     "erase the measurements stored in a logger (asks first unless --yes)", &RunEraseData},
    {"sensor", "sensor --port PORT [--set-address C] [--set-type 4TR|TX-TM] [-v] [--log FILE]",
     "show the digital sensor behind a comm device (TCD or FieldCheck); change its address or "
     "type",
     &RunSensor},
    {"settings",
     "settings save|restore --port PORT [--file FILE] [--serial SN] | show FILE | history",
     "save an instrument's settings to a file, restore them, show a file, list the history",
     &RunSettings},
    {"image", "image [FILE]", "show a firmware image: the embedded one, or the TI-Text file FILE",
     &RunImage},
    {"update",
     "update --port PORT [--firmware FILE] [--rep|--factory] [--serial SN] [--keep-data] "
     "[--sensor [--sensor-type 4TR|TX-TM]] [--yes] [--json]",
     "update the firmware as the window does: check, save settings, program, restore, erase data "
     "(--sensor: the digital sensor behind a comm device)",
     &RunUpdate},
    {"flash", "flash --port PORT [--firmware FILE] [--force] [--json] [-v] [--log FILE]",
     "program the firmware (embedded, or FILE); also finishes a cut-short update", &RunFlash},
};

// Help goes to stdout when it is asked for, and to stderr when no command was given.
void PrintHelp(std::FILE* out) {
    std::fprintf(out, "Usage: quenbsl-cli COMMAND [OPTIONS]\n"
                      "Updates the firmware of serial-connected instruments.\n\nCommands:\n");
    for (const Command& command : kCommands) {
        // The usage is padded to 44 columns; a longer usage pushes its summary further right
        // instead of being cut.
        std::fprintf(out, "  %-44s %s\n", command.usage, command.summary);
    }
    std::fprintf(out, "\nOptions:\n"
                      "  --help      show this help\n"
                      "  --version   show the program's version\n\n"
                      "Exit status: 0 success, 1 the operation failed, 2 wrong command line.\n");
}

} // namespace

int main(int argc, char** argv) {
    // With no command word, help goes to stderr and the program exits with kExitUsage, the "wrong
    // command line" status the help text lists.
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string_view word = argv[1];
    // These words are checked before the command table, so "help" is never looked up as a command.
    if (word == "--help" || word == "-h" || word == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    if (word == "--version") {
        std::printf("quenbsl-cli %s\n", QUEN_VERSION);
        return kExitOk;
    }
    // Exact, case-sensitive match in table order; the first command that matches runs, and its
    // return value becomes the process exit status.
    for (const Command& command : kCommands) {
        if (word == command.name) {
            // argc and argv are passed on unchanged, so each command parses its own options after
            // its name.
            return command.run(argc, argv);
        }
    }
    // An unmatched word is reported on stderr and gives the same usage exit status as a missing
    // command.
    std::fprintf(stderr, "quenbsl-cli: unknown command '%s'; see quenbsl-cli --help\n", argv[1]);
    return kExitUsage;
}

/*
 * Holds the table of quenbsl-cli's commands and prints every help text and usage error from it.
 * Each CliCommand entry ties a name to its run function, usage line, summary, option rows and
 * example, and each option array reaches its entry through a span, so a new option needs only a
 * new row. FindCommand looks an entry up by name. PrintMainHelp lists each entry's name and
 * summary. PrintCommandHelp prints one entry in full, and UsageError uses that entry's usage line
 * to report a wrong command line on stderr before returning kExitUsage.
 */
#include "cli/command_table.h"

#include "cli/arguments.h"
#include "cli/commands.h"

#include <array>
#include <cctype>

namespace {

constexpr OptionHelp kPortsOptions[] = {
    {"--all", "also probe /dev/ttyS0-15, ttyUSB* and ttyACM* by opening them"},
};
constexpr OptionHelp kIdentifyOptions[] = {
    {"--port PORT", "the instrument's serial port (/dev/ttyUSB0, or just ttyUSB0)"},
    {"--radio NAME", "reach a logger through the radio module on PORT; NAME is the logger's "
                     "device name (empty: the first logger that answers)"},
    {"--baud RATE", "move the link to 19200, 38400, 57600 or 115200 baud after connecting"},
    {"--settings", "also read and show every setting the instrument has"},
};
constexpr OptionHelp kSetTimeOptions[] = {
    {"--port PORT", "the instrument's serial port"},
    {"-q, --quiet", "print only errors and the result"},
};
constexpr OptionHelp kEraseDataOptions[] = {
    {"--port PORT", "the logger's serial port"},
    {"--yes", "erase without asking (needed when there is no terminal to ask on)"},
    {"-q, --quiet", "print only errors and the result"},
};
constexpr OptionHelp kSensorOptions[] = {
    {"--port PORT", "the comm device's serial port (a TCD, or a FieldCheck that can relay)"},
    {"--set-address C", "first give the sensor the SDI-12 address C (a digit or a letter)"},
    {"--set-type TYPE", "first make the sensor a 4TR or a TX-TM"},
};
constexpr OptionHelp kSettingsOptions[] = {
    {"save", "read the instrument's settings into a settings file (and the history)"},
    {"restore", "send the settings of a file back and check each one"},
    {"show FILE", "show what a restore of FILE would send"},
    {"history", "list the history copies, newest first"},
    {"pending", "list the settings that interrupted updates keep for a restore"},
    {"--port PORT", "the instrument's serial port (save, restore)"},
    {"--file FILE", "the settings file (default: <type>.settings.txt in the data folder)"},
    {"--serial SN", "restore with this serial number instead of the file's"},
    {"--instrument NAME", "list only this instrument's copies (history)"},
};
constexpr OptionHelp kImageOptions[] = {
    {"FILE", "a TI-Text firmware file named after its instrument and version (\"VS4 2-00.txt\")"},
};
constexpr OptionHelp kFlashOptions[] = {
    {"--port PORT", "the instrument's serial port"},
    {"--firmware FILE", "program this TI-Text file instead of the embedded image"},
    {"--force", "program it even when the instrument that answers is of another type"},
    {"-q, --quiet", "print only errors and the result (no progress)"},
};

// These rows make up `update --help` in this order; their words restate checks that RunUpdate
// makes, such as the 1 to 15 characters of --serial (kSerialNumberMax), so a change to those
// checks needs the matching row changed too.
constexpr OptionHelp kUpdateOptions[] = {
    {"--port PORT", "the instrument's serial port; repeated, every port is updated at once"},
    {"--ports-from FILE", "also update the ports listed in FILE (one a line; # starts a comment)"},
    {"--firmware FILE", "load this TI-Text file instead of the embedded image"},
    {"--rep", "go on without the settings when they cannot be saved (after asking)"},
    {"--factory", "factory mode; includes --rep"},
    {"--serial SN", "write this serial number (1 to 15 characters) after programming; one port"},
    {"--keep-data", "leave the stored measurements alone"},
    {"--sensor", "update the digital sensor behind the comm device on PORT"},
    {"--sensor-type T", "with --sensor: the sensor type, 4TR (default) or TX-TM"},
    {"--yes", "answer OK to every question (without it, questions need a terminal and one "
              "port; with several ports they are answered Cancel)"},
    {"--json", "one JSON object per line for every status, progress, notice, question, result"},
    {"-q, --quiet", "print only notices, questions, errors and the result (no progress)"},
};

// The 9 must equal the number of entries: with more the code does not compile, and with fewer the
// last entries would be zeroed, with null names that FindCommand and PrintMainHelp would then
// read.
constexpr std::array<CliCommand, 9> kCommands{{
    {"ports", &RunPorts, "[--all]", "list the serial ports (--all also probes the usual names)",
     kPortsOptions, "quenbsl-cli ports --all"},
    {"identify", &RunIdentify, "--port PORT [--radio NAME] [--baud RATE] [--settings]",
     "connect to the instrument, show what it reports, disconnect", kIdentifyOptions,
     "quenbsl-cli identify --port /dev/ttyUSB0 --settings"},
    {"set-time", &RunSetTime, "--port PORT [--quiet]",
     "set the instrument's clock to this computer's time", kSetTimeOptions,
     "quenbsl-cli set-time --port /dev/ttyUSB0"},
    {"erase-data", &RunEraseData, "--port PORT [--yes] [--quiet]",
     "erase the measurements stored in a logger (asks first)", kEraseDataOptions,
     "quenbsl-cli erase-data --port /dev/ttyUSB0"},
    {"sensor", &RunSensor, "--port PORT [--set-address C] [--set-type 4TR|TX-TM]",
     "show the digital sensor behind a comm device; change its address or type", kSensorOptions,
     "quenbsl-cli sensor --port /dev/ttyUSB0 --set-address 1"},
    {"settings", &RunSettings,
     "save|restore --port PORT [--file FILE] [--serial SN] | show FILE | history | pending",
     "save, restore or show an instrument's settings file; list the history or the settings "
     "waiting to be restored",
     kSettingsOptions, "quenbsl-cli settings save --port /dev/ttyUSB0"},
    {"image", &RunImage, "[FILE]", "show a firmware image: the embedded one, or a TI-Text file",
     kImageOptions, "quenbsl-cli image \"VS4 2-00.txt\""},
    {"update", &RunUpdate,
     "--port PORT [--port PORT...] [--ports-from FILE] [--firmware FILE] [--rep|--factory] "
     "[--serial SN] [--keep-data] [--sensor [--sensor-type 4TR|TX-TM]] [--yes] [--json] "
     "[--quiet]",
     "the whole firmware update: checks, settings saved, program, settings restored, data erase",
     kUpdateOptions,
     "quenbsl-cli update --port /dev/ttyUSB0\n"
     "  quenbsl-cli update --port /dev/ttyUSB0 --port /dev/ttyUSB1 --port /dev/ttyUSB2 --yes\n"
     "    (three instruments at once: a line per port while they run, then a table of\n"
     "    each one's outcome; the exit status is the worst of theirs)"},
    {"flash", &RunFlash, "--port PORT [--firmware FILE] [--force] [--quiet]",
     "program the firmware (refused for another instrument type unless --force); also finishes "
     "an update that was cut short",
     kFlashOptions, "quenbsl-cli flash --port /dev/ttyUSB0"},
}};

// Options every command takes.
constexpr OptionHelp kCommonOptions[] = {
    {"-v", "write details to the log (every command and answer)"},
    {"--log FILE", "write the log to FILE instead of the data folder's log"},
    {"-h, --help", "show this help"},
};

// Width that option names are padded to, so the descriptions line up: "  --port PORT" pads to 2 +
// 18 characters plus one space, and the words start at column 21; the longest names here,
// "--ports-from FILE" and "--instrument NAME" (17), still fit, and a longer one would only push
// its own words right without being cut.
constexpr int kOptionColumn = 18;

void PrintOptions(std::FILE* out, std::span<const OptionHelp> options) {
    for (const OptionHelp& option : options) {
        // The * takes kOptionColumn as the field width, so the width argument has to come before
        // the string it pads.
        std::fprintf(out, "  %-*s %s\n", kOptionColumn, option.option, option.words);
    }
}

} // namespace

const CliCommand* FindCommand(std::string_view name) {
    // Linear, exact and case-sensitive search, comparing the string_view with each entry's C
    // string; the first entry with that name wins.
    for (const CliCommand& help : kCommands) {
        if (name == help.name) {
            return &help;
        }
    }
    // Null for an unknown name, which UsageError checks before printing a usage line.
    return nullptr;
}

void PrintMainHelp(std::FILE* out) {
    std::fprintf(out, "Usage: quenbsl-cli COMMAND [OPTIONS]\n"
                      "Updates the firmware of serial-connected instruments.\n\nCommands:\n");
    for (const CliCommand& help : kCommands) {
        // The 11-character column holds the longest name, "erase-data" (10), so every summary
        // starts in the same column.
        std::fprintf(out, "  %-11s %s\n", help.name, help.summary);
    }
    // The exit codes are written out here as text and are not taken from the exit constants, so
    // they must be kept in step with those constants by hand.
    std::fprintf(out, "\nEvery command takes -v (detailed log) and --log FILE.\n"
                      "quenbsl-cli COMMAND --help shows a command's options and an example.\n\n"
                      "Options:\n"
                      "  --help      show this help\n"
                      "  --version   show the program's version\n\n"
                      "Exit status: 0 success, 1 the operation failed, 2 wrong command line,\n"
                      "3 (update) firmware updated, settings not all restored,\n"
                      "130 (143) interrupted by Ctrl-C (SIGTERM).\n"
                      "update on several ports exits with the worst of its ports' statuses.\n");
}

void PrintCommandHelp(std::FILE* out, const CliCommand& help) {
    // Summaries are stored in lowercase with no final period for the main list; here the first
    // letter is raised and a period added, so "list the serial ports" becomes "List the serial
    // ports.". The cast to unsigned char keeps toupper defined for bytes above 127, and summary[0]
    // and summary + 1 require a non-empty summary.
    std::fprintf(out, "Usage: quenbsl-cli %s %s [-v] [--log FILE]\n%c%s.\n\nOptions:\n", help.name,
                 help.usage,
                 static_cast<char>(std::toupper(static_cast<unsigned char>(help.summary[0]))),
                 help.summary + 1);
    // The command's own options come first, then the ones that every command takes.
    PrintOptions(out, help.options);
    PrintOptions(out, kCommonOptions);
    // An example can span several lines, with its own "\n  " indents, as update's does.
    std::fprintf(out, "\nExample:\n  %s\n", help.example);
}

int UsageError(std::string_view command, const std::string& problem) {
    // The string_view is copied because %s needs a null-terminated string.
    const std::string name(command);
    std::fprintf(stderr, "quenbsl-cli %s: %s\n", name.c_str(), problem.c_str());
    // An unknown command name still gets the problem line and the pointer to --help, but no usage
    // line.
    if (const CliCommand* help = FindCommand(command); help != nullptr) {
        std::fprintf(stderr, "Usage: quenbsl-cli %s %s [-v] [--log FILE]\n", help->name,
                     help->usage);
    }
    std::fprintf(stderr, "See quenbsl-cli %s --help.\n", name.c_str());
    // Returning the exit code lets a command write `return UsageError(...)` in one step.
    return kExitUsage;
}

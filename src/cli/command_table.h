#pragma once
// The commands of quenbsl-cli with what it tells about them: the main help,
// each command's own help (COMMAND --help) and the short usage after a wrong
// command line.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

struct OptionHelp {
    const char* option; // "--port PORT"
    const char* words;  // what it does
};

struct CliCommand {
    const char* name;
    int (*run)(int argc, char** argv); // argv[1] is the command's name
    const char* usage;                 // the command's options, after "quenbsl-cli NAME "
    const char* summary;
    std::span<const OptionHelp> options; // besides -v, --log FILE and --help
    const char* example;
};

// The command of that name, or null.
const CliCommand* FindCommand(std::string_view name);

// The main help: every command with its summary, the common options and the exit codes.
void PrintMainHelp(std::FILE* out);

// A command's usage, options and one example.
void PrintCommandHelp(std::FILE* out, const CliCommand& help);

// Prints "quenbsl-cli COMMAND: PROBLEM", the usage and where the help is, to
// stderr; returns the exit code of a wrong command line.
int UsageError(std::string_view command, const std::string& problem);

#pragma once
// What a quenbsl-cli command prints, in one place: notes on what it is doing
// (left out under --quiet), the progress of the link's long waits, the result
// line and failures, which point to the log. Its hook also answers "stop"
// once Ctrl-C or SIGTERM came.

#include "base/printf_format.h"

#include "device/device_link.h"
#include "log/error_log.h"

#include <cstdio>
#include <string>

class CliOutput {
public:
    // `command` names the command in messages ("flash"); a terminal on stdout gets a bar.
    CliOutput(const char* command, bool quiet);

    // A note on what is happening, unless quiet.
    void note(const char* format, ...) QUEN_PRINTF_FORMAT(2, 3);
    // The result line; always printed.
    void result(const char* format, ...) QUEN_PRINTF_FORMAT(2, 3);
    // "quenbsl-cli COMMAND: MESSAGE" on stderr, on a line of its own; with a
    // `log`, the message goes there too and the user is pointed to it.
    void fail(const std::string& message, ErrorLog* log);

    // The device link's progress hook: what the radio query and a long wake
    // are doing, and "stop" once interrupted.
    void installLinkHook(DeviceLink& link);

    // Ends a status line still open, so that the next text starts a line.
    void endLines();

    [[nodiscard]] bool quiet() const { return quiet_; }
    [[nodiscard]] const char* command() const { return command_; }

private:
    // A status line of `kind` ('Q' radio query, 'W' wake); `last` ends it.
    void status(char kind, const std::string& text, bool last);
    HookAnswer linkProgress(std::uint32_t total, std::uint32_t done, int phase);

    const char* command_;
    bool quiet_;
    bool terminal_;
    bool statusOpen_ = false; // a status line waits to be ended
    char statusKind_ = 0;     // the kind of the last status line
};

// The code behind a failure, after the sentence that explains it, for
// support: " [error -34]".
std::string StatusNote(int status);

// Whether `log` has a file to point the user to.
bool LogFileExists(const ErrorLog& log);

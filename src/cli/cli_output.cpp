/*
 * Formats everything a command prints: notes and results on stdout, failures on stderr and in the
 * error log, and status lines for the link's radio query and wake waits. CliOutput remembers
 * whether a status line is still open without its newline. Every note, result and failure calls
 * endLines first, so its text starts on a line of its own. installLinkHook routes the link's
 * progress callbacks into linkProgress, which draws the status and turns a pending interrupt into
 * a Stop answer.
 */
#include "cli/cli_output.h"

#include "cli/cli_platform.h"
#include "cli/interrupt.h"

#include "device/device_session.h"

#include <cstdarg>
#include <filesystem>

namespace {

// Module name of the lines quenbsl-cli writes itself.
constexpr const char* kCliModule = "quenbsl-cli";

// The newline and flush come at once, so each line shows immediately even when stdout is buffered,
// for example when piped.
void PrintTo(std::FILE* out, const char* format, va_list arguments) {
    std::vfprintf(out, format, arguments);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace

std::string StatusNote(int status) {
    return " [error " + std::to_string(status) + "]";
}

bool LogFileExists(const ErrorLog& log) {
    std::error_code error;
    // An empty file name, or a path that is missing or not a regular file, gives false; the
    // error_code overload keeps a filesystem error from throwing.
    return !log.fileName.empty() && std::filesystem::is_regular_file(log.fileName, error);
}

CliOutput::CliOutput(const char* command, bool quiet)
    : command_(command), quiet_(quiet), terminal_(IsTerminal(stdout)) {}

void CliOutput::note(const char* format, ...) {
    if (quiet_) {
        return;
    }
    endLines();
    va_list arguments;
    va_start(arguments, format);
    PrintTo(stdout, format, arguments);
    va_end(arguments);
}

void CliOutput::result(const char* format, ...) {
    endLines();
    va_list arguments;
    va_start(arguments, format);
    PrintTo(stdout, format, arguments);
    va_end(arguments);
}

void CliOutput::fail(const std::string& message, ErrorLog* log) {
    endLines();
    // stdout is flushed before writing to stderr, so on a shared terminal the earlier output
    // appears above the failure line.
    std::fflush(stdout);
    std::fprintf(stderr, "quenbsl-cli %s: %s\n", command_, message.c_str());
    if (log == nullptr) {
        return;
    }
    ErrorLogPrint(log, kLogError, kCliModule, "%s failed: %s", command_, message.c_str());
    // The user is pointed to the file only when it exists on disk.
    if (LogFileExists(*log)) {
        std::fprintf(stderr, "Details: %s\n", log->fileName.c_str());
    }
}

void CliOutput::endLines() {
    if (statusOpen_) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    statusOpen_ = false;
}

// On a terminal one line is redrawn; elsewhere each kind of status is said once.
void CliOutput::status(char kind, const std::string& text, bool last) {
    if (terminal_) {
        // The carriage return redraws the line in place, and \033[K clears what a longer earlier
        // text left behind. Only the last update adds the newline, which is why statusOpen_ tracks
        // the open line for endLines.
        std::printf("\r%s\033[K%s", text.c_str(), last ? "\n" : "");
        statusOpen_ = !last;
    } else if (kind != statusKind_) {
        std::printf("%s\n", text.c_str());
    }
    statusKind_ = kind;
    std::fflush(stdout);
}

void CliOutput::installLinkHook(DeviceLink& link) {
    // The hook captures this, so this CliOutput must outlive every progress report the link makes.
    link.options.reportProgress = 1;
    link.hooks.progress = [this](std::uint32_t total, std::uint32_t done, int phase) {
        return linkProgress(total, done, phase);
    };
}

HookAnswer CliOutput::linkProgress(std::uint32_t total, std::uint32_t done, int phase) {
    if (quiet_) {
        // Nothing to show; only the interrupt matters.
    } else if (phase == kProgressQueryAttempt) {
        status('Q',
               "Asking who listens over the radio, attempt " + std::to_string(done) + " of " +
                   std::to_string(total) + "...",
               false);
    } else if (total == kWakePackets) {
        // The wake sequence is the one long wait the link reports in packets.
        if (phase == kProgressFinished) {
            status('W', "Waking the logger behind the radio: done.", true);
        } else {
            std::string text = "Waking the logger behind the radio, up to 60 s...";
            // The countdown is added only on a terminal; elsewhere the line is printed once per
            // kind, so a changing number would never be seen.
            if (terminal_) {
                text += ' ';
                // Packets still to send times the gap in milliseconds, divided by 1000 and
                // truncated, so a 1.9 s remainder shows as 1 s. This expects done to be at most
                // total, as the values are unsigned.
                text += std::to_string((total - done) * kWakePacketGapMs / 1000);
                text += " s left";
            }
            status('W', text, false);
        }
    }
    // Checked on every report, quiet or not, so an interrupt stops the link's wait even when
    // nothing is drawn.
    return InterruptSignal() == 0 ? HookAnswer::Continue : HookAnswer::Stop;
}

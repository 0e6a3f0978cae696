// DeviceCommand: the one exchange every instrument command goes through.

#include "device/device_link.h"

#include "transport/timing.h"

#include <cstring>
#include <string_view>

namespace {

// Pause after an attempt that heard nothing.
constexpr std::uint32_t kSilentPauseMs = 50;

// An answer holds any bytes, NUL included, so it is searched by its length.
bool Contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// Any occurrence counts, so an answer that merely contains a question mark is treated as an error
// answer and retried.
bool IsErrorAnswer(std::string_view text) {
    return Contains(text, "ERROR") || Contains(text, "?") || Contains(text, "Unsupported");
}

} // namespace

// Each attempt purges, sends, waits and reads. A send, wait or read failure, or an echo, ends the
// loop at once; silence and error answers try again; any other answer ends it with success. The
// result is that of the last attempt, except that all attempts silent gives kDeviceNoAnswer: with
// 3 tries, silent, silent, error answer returns -34, and three silent attempts return -21.
int DeviceCommand(DeviceLink& link, const char* command, char terminator, std::uint32_t timeoutMs,
                  char* answer, std::uint32_t* answerLength, int* elapsedMs) {
    const std::uint32_t start = MsClock();
    int result = kDeviceOk;
    std::uint32_t received = 0;
    if (command == nullptr) {
        result = kDeviceMissingArgument;
    } else if (!link.answer) {
        result = kDeviceNoMemory;
    } else {
        const std::string_view sent(command);
        char* buffer = link.answer.get();
        // Counts only the silent attempts; if `tries` is 0 the loop never runs and 0 == 0 also
        // reports kDeviceNoAnswer.
        std::uint32_t silent = 0;
        for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
            // Purging first keeps bytes left from an earlier command or attempt out of this
            // answer.
            QSPurge(link, 1);
            buffer[0] = '\0';
            received = 0;

            const int written =
                QSWrite(link, sent.data(), static_cast<std::uint32_t>(sent.size()), nullptr);
            DeviceTrace(link, sent, true);
            if (written < 0) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "DeviceCommand got unexpected response (%d) from QCommWrite",
                              written);
                result = written;
                break;
            }
            // The wait's own time-out is not tested; only a negative status stops the loop.
            const int waited = QSWait(link, timeoutMs + link.options.extraWait, terminator);
            if (waited < 0) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "DeviceCommand got unexpected response (%d) from QCommWait", waited);
                result = waited;
                break;
            }
            // A time-out is no error here: what did arrive is the answer.
            const int read = QSRead(link, buffer, kAnswerSize, &received);
            if (read < 0) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "DeviceCommand got unexpected response (%d) from QCommRead", read);
                received = 0;
                result = read;
                break;
            }
            if (received == 0) {
                ++silent;
                MsWait(kSilentPauseMs, link.pump);
                result = kDeviceSilent;
                continue;
            }
            // Fits because the read took at most kAnswerSize bytes and the buffer holds
            // kAnswerSize + 1.
            buffer[received] = '\0';
            const std::string_view heard(buffer, received);
            DeviceTrace(link, heard, false);
            // An answer that contains the command text is taken as an echo and is not retried.
            if (!sent.empty() && Contains(heard, sent)) {
                ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                              "DeviceCommand is hearing echoed commands -- device is broken? "
                              "Relay active?");
                result = kDeviceEcho;
                break;
            }
            if (IsErrorAnswer(heard)) {
                result = kDeviceErrorAnswer;
                continue;
            }
            result = kDeviceOk;
            break;
        }
        if (silent == link.tries) {
            result = kDeviceNoAnswer;
        }
    }
    // The elapsed time covers every attempt and pause, and is written even when an argument was
    // missing.
    if (elapsedMs != nullptr) {
        *elapsedMs = static_cast<int>(MsClock() - start);
    }

    const char* buffer = link.answer ? link.answer.get() : "";
    // A failed exchange delivers zero bytes, so the caller's answer is an empty string even when
    // an error answer was read.
    DeliverAnswer(buffer, result < 0 ? 0 : received, answer, answerLength, link.commandLog,
                  LinkModule(link), command);
    if (result < 0) {
        return result;
    }
    // Checked only after a successful exchange: an answer starting with "\r\r>" counts as empty,
    // -31.
    if (std::string_view(buffer, received).starts_with("\r\r>")) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceCommand: device returned empty answer");
        return kDeviceEmptyAnswer;
    }
    // On success the byte count is at least 1, since silent attempts never succeed.
    return static_cast<int>(received);
}

void DeliverAnswer(const char* received, std::uint32_t count, char* answer,
                   std::uint32_t* answerLength, ErrorLog* log, const char* module,
                   const char* command) {
    // Capacity is 0 when either pointer is null, and then nothing is copied.
    const std::uint32_t capacity =
        (answer != nullptr && answerLength != nullptr) ? *answerLength : 0;
    if (capacity == 0) {
        if (answerLength != nullptr) {
            *answerLength = 0;
        }
        return;
    }
    // Keeps one byte for the NUL: capacity 10 with 15 bytes received copies 9 and logs 6 more
    // bytes than expected.
    const std::uint32_t copied = count < capacity - 1 ? count : capacity - 1;
    std::memcpy(answer, received, copied);
    answer[copied] = '\0';
    *answerLength = copied;
    if (copied < count) {
        ErrorLogPrint(log, kLogDetail, module, "DeviceCommand got %d more bytes than expected (%s)",
                      static_cast<int>(count - copied), command);
    }
}

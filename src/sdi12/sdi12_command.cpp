// SDISendCommand: one SDI-12 command through the relaying comm device, with
// the wake character and the presence check between tries.

#include "sdi12/sdi12_context.h"

#include "transport/timing.h"

#include <string_view>

namespace {

constexpr char kWake = '|';                      // the comm device sends a break: the sensor wakes
constexpr std::string_view kAddressQuery = "?!"; // any sensor on the bus answers with its address
constexpr std::uint32_t kWakeSettleMs = 175;
constexpr std::uint32_t kRewakeGapMs = 30;
constexpr int kRewakeCount = 3;
constexpr std::uint32_t kAnswerWaitMs = 2000;
constexpr std::uint32_t kQueryWaitMs = 500;
constexpr int kTries = 3;
constexpr std::uint32_t kAnswerMax = kSdiAnswerSize - 1;

int Write(SerialChannel& port, std::string_view text) {
    return QSWrite(port, text.data(), static_cast<std::uint32_t>(text.size()), nullptr);
}

// Reads what came within `waitMs` into the context's answer: the bytes
// received, or the failure of the wait (`waitFailed` set) or of the read.
int Collect(Sdi12Context& context, std::uint32_t waitMs, bool* waitFailed) {
    SerialChannel& port = *context.link;
    context.answer.clear();
    const int waited = QSWait(port, waitMs, '\r');
    if (waited < 0) {
        *waitFailed = true;
        return waited;
    }
    std::uint32_t received = 0;
    const int read = QSRead(port, context.answer.data(), kAnswerMax, &received);
    if (read < 0) {
        return read;
    }
    context.answer.data()[received] = '\0';
    return static_cast<int>(received);
}

// Three breaks, then the address query: the bytes of the answer (0: no sensor).
int SensorPresent(Sdi12Context& context) {
    SerialChannel& port = *context.link;
    for (int i = 0; i < kRewakeCount; ++i) {
        const int written = Write(port, std::string_view(&kWake, 1));
        if (written < 0) {
            return written;
        }
        MsWait(kRewakeGapMs, context.link->pump);
    }
    QSPurge(port, 1);
    context.answer.clear();
    const int written = Write(port, kAddressQuery);
    if (written < 0) {
        return written;
    }
    bool waitFailed = false;
    return Collect(context, kQueryWaitMs, &waitFailed);
}

// The tries of step 1; the bytes received or a negative status.
int Exchange(Sdi12Context& context, std::string_view command) {
    SerialChannel& port = *context.link;
    bool wake = true;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (wake) {
            const int written = Write(port, std::string_view(&kWake, 1));
            if (written < 0) {
                return written;
            }
            MsWait(kWakeSettleMs, context.link->pump);
            QSPurge(port, 1);
            context.answer.clear();
        }
        const int written = Write(port, command);
        if (written < 0) {
            ErrorLogPrint(context.log, kLogDetail, kSdiModule,
                          "SDISendCommand got unexpected response (%d) from QCommWrite", written);
            return written;
        }
        ErrorLogPrint(context.log, kLogDetail, kSdiModule, "SDISendCommand sent \"%.*s\"",
                      static_cast<int>(command.size()), command.data());
        bool waitFailed = false;
        const int received = Collect(context, kAnswerWaitMs, &waitFailed);
        if (received < 0) {
            ErrorLogPrint(context.log, kLogDetail, kSdiModule,
                          waitFailed ? "SDISendCommand got unexpected response (%d) from QCommWait"
                                     : "SDISendCommand got unexpected response (%d) from QCommRead",
                          received);
            return received;
        }
        if (received > 0) {
            ErrorLogPrint(context.log, kLogDetail, kSdiModule, "SDISendCommand recieved \"%s\"",
                          context.answer.c_str());
            return received;
        }
        const int present = SensorPresent(context);
        if (present < 0) {
            return present;
        }
        if (present == 0) {
            return kSdiNoSensor;
        }
        wake = !wake;
    }
    return kSdiNoAnswer; // a sensor is there but never answered the command
}

} // namespace

int SDISendCommand(Sdi12Context* context, const char* command, char* answer,
                   std::uint32_t* answerLength, int* elapsedMs) {
    const std::uint32_t start = MsClock();
    const bool usable = context != nullptr && context->link != nullptr && command != nullptr;
    const int result = usable ? Exchange(*context, command) : kDeviceMissingArgument;
    if (elapsedMs != nullptr) {
        *elapsedMs = static_cast<int>(MsClock() - start);
    }
    DeliverAnswer(usable ? context->answer.c_str() : "",
                  result < 0 ? 0 : static_cast<std::uint32_t>(result), answer, answerLength,
                  usable ? context->log : nullptr, kSdiModule, command);
    return result;
}

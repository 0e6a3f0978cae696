// The loader's unframed handshake: the boot command to the running firmware,
// a carriage return that a waiting loader answers with "$" (an active one
// with "?" and a carriage return), and "P", answered with "#" when the loader
// opens the connection.

#include "loader/loader_entry.h"

#include "transport/timing.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kFirmwareBaud = 9600;
constexpr const char* kBootCommand = "boot QALT\r";
constexpr std::uint32_t kBootAnswerMs = 750;
constexpr std::uint32_t kPromptAnswerMs = 100;
constexpr std::uint32_t kAttachAnswerMs = 200;
constexpr std::uint32_t kSettleMs = 1000;

// The answer to one handshake step: a cleared 32-byte buffer and at most 31 bytes.
struct Answer {
    char text[32] = {};

    [[nodiscard]] bool contains(const char* piece) const {
        return std::strstr(text, piece) != nullptr;
    }
    [[nodiscard]] bool empty() const { return text[0] == '\0'; }
};

int Send(BSLContext& context, const char* bytes) {
    return QSWrite(BSLPort(context), bytes, static_cast<std::uint32_t>(std::strlen(bytes)),
                   nullptr);
}

int Receive(BSLContext& context, Answer& answer) {
    std::memset(answer.text, 0, sizeof answer.text);
    return QSRead(BSLPort(context), answer.text, sizeof answer.text - 1, nullptr);
}

// Sends `bytes`, waits `ms` and reads the answer; a negative transport code, or 0.
int Step(BSLContext& context, const char* bytes, std::uint32_t ms, Answer& answer) {
    QSPurge(BSLPort(context), 1);
    std::memset(answer.text, 0, sizeof answer.text);
    const int written = Send(context, bytes);
    if (written < 0) {
        return written;
    }
    MsWait(ms, BSLPort(context).pump);
    const int read = Receive(context, answer);
    return read < 0 ? read : 0;
}

// Logs how an entry operation ended; a loader found already active counts as connected.
int Outcome(BSLContext& context, const char* operation, int result, std::uint32_t attempt) {
    if (result > 0) {
        ErrorLogPrint(context.loaderLog, kLogMilestone, kBSLModule, "%s successful (%d tries)",
                      operation, static_cast<int>(attempt));
        return result;
    }
    if (result == kBSLLoaderActive) {
        ErrorLogPrint(context.loaderLog, kLogMilestone, kBSLModule,
                      "%s found the QuenBSL already active", operation);
        return 1;
    }
    ErrorLogPrint(context.loaderLog, kLogError, kBSLModule, "%s failed with error %d", operation,
                  result);
    return result;
}

} // namespace

int BSLInvocation(BSLContext* context, std::uint32_t loaderBaud) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    int result = kBSLNoAttempt;
    std::uint32_t attempt = 0;
    for (attempt = 1; attempt <= context->tries; ++attempt) {
        Answer answer;
        if (loaderBaud != kFirmwareBaud) {
            QSHostBaud(BSLPort(*context), kFirmwareBaud);
        }
        if (const int failed = Step(*context, kBootCommand, kBootAnswerMs, answer); failed < 0) {
            result = failed;
            break;
        }
        if (answer.contains("ERROR")) {
            result = kBSLFirmwareRefused;
            continue;
        }
        if (answer.contains("QuenBSL MISSING")) {
            // Not a cable fault: the firmware itself says that it has no loader to start.
            ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                          "BSLInvocation: the firmware answered \"QuenBSL MISSING\"");
            context->loaderMissing = true;
            result = kBSLLoaderMissing;
            break;
        }
        if (answer.contains("?\r")) {
            result = kBSLLoaderActive;
            break;
        }
        if (answer.empty()) {
            result = kBSLLoaderMissing;
            continue;
        }
        if (loaderBaud != kFirmwareBaud) {
            QSHostBaud(BSLPort(*context), loaderBaud);
        }
        if (const int failed = Step(*context, "\r", kPromptAnswerMs, answer); failed < 0) {
            result = failed;
            break;
        }
        if (answer.text[0] != '$') {
            result = kBSLLoaderMissing;
            continue;
        }
        if (const int failed = Step(*context, "P", kPromptAnswerMs, answer); failed < 0) {
            result = failed;
            break;
        }
        if (answer.contains("#")) {
            result = 1;
            break;
        }
        result = kBSLFirmwareRefused;
    }

    return Outcome(*context, "BSLInvocation", result, attempt);
}

int BSLAttach(BSLContext* context) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    int result = kBSLNoAttempt;
    std::uint32_t attempt = 0;
    for (attempt = 1; attempt <= context->tries; ++attempt) {
        Answer answer;
        if (const int failed = Step(*context, "\r", kPromptAnswerMs, answer); failed < 0) {
            result = failed;
            break;
        }
        if (answer.contains("?\r")) {
            result = kBSLLoaderActive;
            break;
        }
        // A waiting loader's "$" and silence are treated alike: ask for the connection.
        if (const int failed = Step(*context, "P", kAttachAnswerMs, answer); failed < 0) {
            result = failed;
            break;
        }
        if (answer.text[0] == '#') {
            result = 1;
            break;
        }
        result = kBSLFirmwareRefused;
    }

    return Outcome(*context, "BSLAttach", result, attempt);
}

int BSLCheck(BSLContext* context, const char* portName, std::uint32_t loaderBaud) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    if (context->connected) {
        QSHostBaud(BSLPort(*context), loaderBaud);
    } else {
        const int opened = QSOpen(*context, portName, loaderBaud);
        if (opened < 0) {
            ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                          "BSLCheck received error while opening serial port (%d)",
                          SerialLogCode(*context, opened));
            return opened;
        }
        context->connected = true;
    }
    MsWait(kSettleMs, BSLPort(*context).pump);
    Answer answer;
    if (const int failed = Step(*context, "\r", kPromptAnswerMs, answer); failed < 0) {
        return failed;
    }
    if (answer.contains("?\r")) {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLCheck found the QuenBSL already active");
        return kBSLLoaderActive;
    }
    if (answer.contains("$")) {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLCheck found the QuenBSL waiting for a connection");
        return kBSLLoaderWaiting;
    }
    ErrorLogPrint(context->loaderLog, kLogDetail, kBSLModule,
                  "BSLCheck didn't get a response from the QuenBSL");
    return kBSLNotAttached;
}

int BSLConnect(BSLContext* context, const char* portName, std::uint32_t loaderBaud,
               bool showProgress, std::uint32_t tries) {
    if (context == nullptr || portName == nullptr || portName[0] == '\0') {
        return kBSLMissingArgument;
    }
    context->showProgress = showProgress;
    context->tries = tries;
    context->loaderMissing = false;
    if (context->lentPort != nullptr) {
        BSLRelease(context); // a lent port goes back to its owner, never closed here
    }

    const int opened = QSOpen(*context, portName, kFirmwareBaud);
    if (opened < 0) {
        context->connected = false; // an earlier port was closed by the open
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLConnect received error while opening serial port (%d)",
                      SerialLogCode(*context, opened));
        return opened;
    }
    context->connected = true;
    MsWait(kSettleMs, BSLPort(*context).pump);

    // Without a single try nothing was asked, so nothing may be reported as connected.
    int result = tries == 0 ? kBSLNoAttempt : 1;
    for (std::uint32_t attempt = 1; attempt <= tries; ++attempt) {
        const int invoked = BSLInvocation(context, loaderBaud);
        if (invoked < 0) {
            result = invoked;
            if (BSLCheck(context, portName, loaderBaud) != kBSLLoaderActive) {
                break;
            }
            result = 1;
        }
        char reply[32] = {};
        std::uint32_t elapsedMs = 0;
        const int answered = BSLCommand(context, 'g', nullptr, 0, '\r', reply, &elapsedMs);
        if (answered < 0) {
            result = answered;
            continue;
        }
        if (std::strstr(reply, "ERROR") != nullptr) {
            result = kBSLFirmwareRefused;
            continue;
        }
        // A number of 0 or below is no version (and would read as a failure
        // code): such an answer starts the next try like any other.
        int version = 0;
        if (std::sscanf(reply, "+%d+", &version) == 1 && version > 0) {
            context->loaderVersion = version;
            result = version;
            break;
        }
        // Without a version the loader has not been heard: the tries must not
        // end as a connection.
        result = kBSLRefusedCommand;
    }

    if (result < 0) {
        BSLDisconnect(context);
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLConnect failed to connect to device (error %d)", result);
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLConnect connected to device running QuenBSL version %d", result);
    }
    return result;
}

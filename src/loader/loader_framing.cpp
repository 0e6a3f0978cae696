// Loader frames: letter, payload, ".", a 4-digit checksum and a carriage
// return; one frame out, one answer back.

#include "loader/bsl_context.h"
#include "transport/timing.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kAnswerWaitMs = 1000;
// One byte short of the reply buffer, leaving room for the terminating NUL that Exchange writes at
// reply[received].
constexpr std::uint32_t kAnswerMax = kBSLReplySize - 1;
constexpr std::size_t kTrailerLength = 6; // "." + 4 checksum digits + carriage return

enum class Form { Words, Text };

// Appends ".", the checksum of everything before it and a carriage return to
// the `length` characters in `frame`; returns the frame's length.
std::size_t FinishFrame(char* frame, std::size_t length) {
    // The sum covers the letter, the payload and the '.', each read as a signed byte, so
    // characters above 0x7F count negative.
    frame[length++] = '.';
    int sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += static_cast<std::int8_t>(frame[i]);
    }
    // The loader reduces by 0xFFFF, not 0x10000; kept non-negative so the
    // checksum is always four digits.
    sum %= 0xFFFF;
    // For example, a sum of -5 stays -5 after the reduction and becomes 0xFFFA here, while a sum
    // of 0xFFFF reduces to 0.
    if (sum < 0) {
        sum += 0xFFFF;
    }
    // Writes four digits, the carriage return and a NUL, and the NUL is not counted: a bare 'g'
    // ('g' 0x67 plus '.' 0x2E) gives "g.0095\r" of length 7.
    std::snprintf(frame + length, kTrailerLength, "%04X\r", static_cast<unsigned>(sum));
    return length + kTrailerLength - 1;
}

int Exchange(BSLContext& context, Form form, const char* frame, std::size_t length, char terminator,
             char* reply, std::uint32_t* elapsedMs) {
    int kept = 0;
    int lastStep = 0;
    std::uint32_t received = 0;
    bool writeFailed = false;

    SerialChannel& port = BSLPort(context);
    const std::uint32_t start = MsClock();
    // Purging first keeps a stale answer from being read as this frame's answer.
    QSPurge(port, 1);
    const int written = QSWrite(port, frame, static_cast<std::uint32_t>(length), nullptr);
    if (written < 0) {
        writeFailed = true;
        ErrorLogPrint(context.loaderLog, kLogError, kBSLModule,
                      "BSLCommand got unexpected response (%d) from QCommWrite", written);
        kept = written;
    } else {
        const int waited = QSWait(port, kAnswerWaitMs, terminator);
        if (waited < 0) {
            ErrorLogPrint(context.loaderLog, kLogError, kBSLModule,
                          "BSLCommand got unexpected response (%d) from QCommWait", waited);
            kept = waited;
        } else {
            lastStep = QSRead(port, reply, kAnswerMax, &received);
            if (lastStep < 0) {
                ErrorLogPrint(context.loaderLog, kLogError, kBSLModule,
                              "BSLCommand got unexpected response (%d) from QCommRead", lastStep);
                kept = lastStep;
                received = 0;
            }
        }
    }
    reply[received] = '\0';
    // An empty reply replaces any transport code kept above with kBSLNotAttached.
    if (received == 0) {
        kept = kBSLNotAttached;
    }
    if (elapsedMs != nullptr) {
        *elapsedMs = writeFailed ? 0 : MsClock() - start;
    }

    // Success is a '+' answer from a positive read, returned as the number of bytes read.
    if (reply[0] == '+' && lastStep > 0) {
        return static_cast<int>(received);
    }
    // The word form treats every other answer, silence included, as a refusal; the text form does
    // so only for '?' or '-', and otherwise passes on the failure code or kBSLNotAttached.
    if (form == Form::Words || reply[0] == '?' || reply[0] == '-') {
        return kBSLRefusedCommand;
    }
    return kept < 0 ? kept : kBSLRefusedCommand;
}

} // namespace

int BSLCommand(BSLContext* context, char letter, const std::uint32_t* words, std::uint32_t count,
               char terminator, char* reply, std::uint32_t* elapsedMs, bool fiveDigits) {
    if (context == nullptr || !context->connected) {
        return kBSLNotAttached;
    }
    // At most kBSLMaxWords words, and a words array is needed whenever any are given.
    if (count > kBSLMaxWords || (count > 0 && words == nullptr) || !context->commandBuffer) {
        return kBSLBadParameter;
    }
    char* frame = context->commandBuffer.get();
    std::size_t length = 0;
    frame[length++] = letter;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A value wider than the field is written in full, so check the room each time.
        char digits[16];
        // The width is only a minimum: 0x12345 under "%04X" still gives five digits.
        const int n = std::snprintf(digits, sizeof digits, fiveDigits ? "%05X" : "%04X",
                                    static_cast<unsigned>(words[i]));
        // The room check counts the trailer and keeps one byte spare for the NUL that snprintf
        // writes.
        if (length + static_cast<std::size_t>(n) + kTrailerLength >= kBSLFrameBufferSize) {
            return kBSLBadParameter;
        }
        std::memcpy(frame + length, digits, static_cast<std::size_t>(n));
        length += static_cast<std::size_t>(n);
    }
    length = FinishFrame(frame, length);

    // A caller that passes no reply gets the answer read into this scratch buffer.
    char scratch[kBSLReplySize];
    return Exchange(*context, Form::Words, frame, length, terminator,
                    reply != nullptr ? reply : scratch, elapsedMs);
}

int BSLCommand(BSLContext* context, char letter, const char* text, std::uint32_t length,
               char terminator, char* reply, std::uint32_t* elapsedMs) {
    if (context == nullptr || !context->connected) {
        return kBSLNotAttached;
    }
    if (length > kBSLMaxTextPayload || !context->commandBuffer) {
        return kBSLBadParameter;
    }
    // Only 'g' may go without a payload, and the text form always needs a reply buffer.
    if (reply == nullptr || (text == nullptr && letter != 'g')) {
        return kBSLMissingArgument;
    }
    char* frame = context->commandBuffer.get();
    frame[0] = letter;
    const std::uint32_t payload = text != nullptr ? length : 0;
    if (payload > 0) {
        std::memcpy(frame + 1, text, payload);
    }
    const std::size_t size = FinishFrame(frame, 1 + payload);
    return Exchange(*context, Form::Text, frame, size, terminator, reply, elapsedMs);
}

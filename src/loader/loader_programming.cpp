#include "loader/loader_programming.h"

#include "transport/timing.h"

#include <cstring>

namespace {

constexpr std::uint32_t kFlashSegment = 512;
constexpr std::uint32_t kProtectedFrom = 0xFA00; // up to and including the vectors
constexpr std::uint32_t kProtectedTo = 0xFFFF;
constexpr std::uint32_t kAboveProtected = 0x10000;
constexpr std::uint32_t kEraseProgressEvery = 10;  // segments
constexpr std::uint32_t kWriteProgressEvery = 512; // image characters
constexpr std::uint32_t kBlockMax = 512;
constexpr std::uint32_t kHeaderLength = 6; // "@" + 5 address digits
constexpr std::uint32_t kVectorSettleMs = 50;

bool Protected(std::uint32_t address) {
    return address >= kProtectedFrom && address <= kProtectedTo;
}

// Runs `command` until it succeeds, at most `tries` times; its last result.
template <typename Command>
int Repeat(const BSLContext& context, Command command) {
    int result = kBSLNoAttempt;
    for (std::uint32_t attempt = 0; attempt < context.tries; ++attempt) {
        result = command();
        if (result > 0) {
            break;
        }
    }
    return result;
}

int EraseSegment(BSLContext& context, std::uint32_t address, bool fiveDigits) {
    return Repeat(context, [&] {
        char reply[kBSLReplySize];
        std::uint32_t elapsedMs = 0;
        return BSLCommand(&context, 'X', &address, 1, '\r', reply, &elapsedMs, fiveDigits);
    });
}

int SendText(BSLContext& context, char letter, const char* text, std::uint32_t length) {
    return Repeat(context, [&] {
        char reply[kBSLReplySize];
        std::uint32_t elapsedMs = 0;
        return BSLCommand(&context, letter, text, length, '\r', reply, &elapsedMs);
    });
}

// The caller's hook; a context without one goes on.
bool Progress(BSLContext& context, std::uint32_t total, std::uint32_t done, int phase,
              char operation) {
    return !context.progressHook || context.progressHook(total, done, phase, operation);
}

long SecondsSince(std::uint32_t startMs) {
    return static_cast<long>((MsClock() - startMs) / 1000);
}

} // namespace

int BSLEraseINFO(BSLContext* context, std::uint32_t start, std::uint32_t count, std::uint32_t size,
                 bool fiveDigits) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    const std::uint32_t startMs = MsClock();
    std::uint32_t address = start;
    int result = 1;
    for (std::uint32_t segment = 0; segment < count; ++segment) {
        result = EraseSegment(*context, address, fiveDigits);
        if (result < 0) {
            break;
        }
        address += size;
    }
    const long elapsedMs = static_cast<long>(MsClock() - startMs);
    if (result < 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLEraseINFO failed with error %d (%ld ms)", result, elapsedMs);
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLEraseINFO successful: %d segments @ %X (%ld ms)", static_cast<int>(count),
                      address, elapsedMs);
    }
    return result;
}

int BSLEraseFlash(BSLContext* context, std::uint32_t from, std::uint32_t to, bool fiveDigits) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    const std::uint32_t startMs = MsClock();
    if (Protected(from)) {
        return kBSLBadParameter;
    }
    const std::uint32_t total = to > from ? (to - from) / kFlashSegment : 0;
    std::uint32_t address = from;
    std::uint32_t segments = 0;
    int result = 1;
    while (address < to) {
        if (context->showProgress && segments % kEraseProgressEvery == 0 &&
            !Progress(*context, total, (address - from) / kFlashSegment, 1, 'X')) {
            result = kBSLStopped;
            break;
        }
        ++segments;
        result = EraseSegment(*context, address, fiveDigits);
        if (result < 0) {
            break;
        }
        address += kFlashSegment;
        if (Protected(address)) {
            address = kAboveProtected;
        }
    }
    if (context->showProgress) {
        Progress(*context, total, total, 2, 'X');
    }
    const long seconds = SecondsSince(startMs);
    if (result < 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLEraseFlash failed with error %d (%ld s)", result, seconds);
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLEraseFlash successful: segment %X to %X (%ld s)", from, to, seconds);
    }
    return result;
}

int BSLSendFirmware(BSLContext* context, bool fiveDigits) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    if (!context->imageText || !context->blockBuffer) {
        return kBSLMissingArgument;
    }
    const std::uint32_t startMs = MsClock();
    const char* text = context->imageText.get();
    const std::uint32_t length = context->imageLength;
    char* block = context->blockBuffer.get();
    std::uint32_t blockLength = 0;
    std::uint32_t position = 0;
    int result = 1;
    while (position < length && result >= 0) {
        if (context->showProgress && position % kWriteProgressEvery == 0 &&
            !Progress(*context, length, position, 1, 'W')) {
            result = kBSLStopped;
            break;
        }
        if (text[position] == '@') {
            if (blockLength > 0) {
                result = SendText(*context, 'W', block, blockLength);
                if (result < 0) {
                    break;
                }
            }
            if (length - position < kHeaderLength) {
                result = kBSLInvalidImage; // a cut-off segment header
                break;
            }
            // Four-digit loaders take the address without its leading digit.
            const char* digits = text + position + (fiveDigits ? 1 : 2);
            position += kHeaderLength;
            result = SendText(*context, '@', digits, fiveDigits ? 5 : 4);
            blockLength = 0;
        } else {
            block[blockLength++] = text[position++];
            if (blockLength == kBlockMax) {
                result = SendText(*context, 'W', block, blockLength);
                if (result < 0) {
                    break;
                }
                blockLength = 0;
            }
        }
    }
    if (blockLength > 0 && result > 0) {
        result = SendText(*context, 'W', block, blockLength);
    }
    const long seconds = SecondsSince(startMs);
    if (context->showProgress) {
        Progress(*context, length, length, 2, 'W');
    }
    if (result < 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLSendFirmware failed with error %d (%d s)", result,
                      static_cast<int>(seconds));
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLSendFirmware successful (%d s)", static_cast<int>(seconds));
    }
    return result;
}

int BSLSendVectors(BSLContext* context) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    MsWait(kVectorSettleMs);
    std::uint32_t words[kBSLVectorCount];
    for (std::size_t i = 0; i < kBSLVectorCount; ++i) {
        words[i] = static_cast<std::uint32_t>(context->vectors[i]) & 0xFFFF;
    }
    const int result = Repeat(*context, [&] {
        char reply[kBSLReplySize];
        std::uint32_t elapsedMs = 0;
        return BSLCommand(context, 'V', words, kBSLVectorCount, '+', reply, &elapsedMs, false);
    });
    if (result < 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLSendVectors failed with error %d", result);
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule, "BSLSendVectors successful");
    }
    return result;
}

int BSLProgram(BSLContext* context, const DeviceIdentity& identity, BSLStep* failedStep) {
    const bool five = identity.fiveDigitAddresses != 0;
    BSLStep step = BSLStep::EraseInfo;
    int result = BSLEraseINFO(context, identity.infoStart, identity.infoSegments,
                              identity.infoSegmentSize, five);
    if (result > 0) {
        step = BSLStep::EraseFlash;
        result = BSLEraseFlash(context, identity.flashStart, identity.flashEnd, five);
    }
    if (result > 0) {
        step = BSLStep::Write;
        result = BSLSendFirmware(context, five);
    }
    if (result > 0) {
        step = BSLStep::Vectors;
        result = BSLSendVectors(context);
    }
    if (failedStep != nullptr) {
        *failedStep = step;
    }
    return result;
}

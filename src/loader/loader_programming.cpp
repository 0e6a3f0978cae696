/*
 * Carries out an update over an open loader connection. BSLProgram checks the image against the
 * type's layout, erases the information segments, erases main flash, writes the image text and
 * programs the vectors, stopping at the first result that is not positive. Repeat retries erase,
 * address and vector commands up to context.tries times; write blocks go through SendBlock, which
 * sets the block's address again before each repeat. The image text is walked once: each "@"
 * header sets the write address, and the other characters are gathered into blocks of up to 512
 * characters, counted as two per byte.
 */
#include "loader/loader_programming.h"

#include "loader/image_layout.h"
#include "transport/timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kFlashSegment = kBSLFlashSegmentBytes;
constexpr std::uint32_t kProtectedFrom = 0xFA00; // up to and including the vectors
constexpr std::uint32_t kProtectedTo = 0xFFFF;
constexpr std::uint32_t kAboveProtected = 0x10000;
constexpr std::uint32_t kEraseProgressEvery = 10;  // segments
constexpr std::uint32_t kWriteProgressEvery = 512; // image characters
constexpr std::uint32_t kBlockMax = 512;
// strtoul stops at the first non-hex character, so "@F000" followed by a line end still reads as
// 0xF000, and the position then moves past the line end.
constexpr std::uint32_t kHeaderLength = 6; // "@" + 5 address digits
constexpr std::uint32_t kVectorSettleMs = 50;

bool Protected(std::uint32_t address) {
    return address >= kProtectedFrom && address <= kProtectedTo;
}

// Runs `command` until it succeeds, at most `tries` times; its last result.
// Only for commands that do no more the second time than the first: erasing a
// segment, setting the address, programming the vectors (the same words at
// the same place). A write is repeated by SendBlock.
template <typename Command>
int Repeat(const BSLContext& context, Command command) {
    // With zero tries no command is sent and the result stays kBSLNoAttempt.
    int result = kBSLNoAttempt;
    for (std::uint32_t attempt = 0; attempt < context.tries; ++attempt) {
        result = command();
        if (result > 0) {
            break;
        }
    }
    return result;
}

// The word form counts a missing answer as a refusal; when nothing at all came
// back the loader did not refuse: the line is gone (as the text form says).
int WordCommand(BSLContext& context, char letter, const std::uint32_t* words, std::uint32_t count,
                char terminator, bool fiveDigits) {
    char reply[kBSLReplySize] = {};
    std::uint32_t elapsedMs = 0;
    const int result =
        BSLCommand(&context, letter, words, count, terminator, reply, &elapsedMs, fiveDigits);
    // Exchange leaves the reply empty when nothing was read, so a refusal with an empty reply
    // becomes kBSLNotAttached, while a refusal with any text stays a refusal.
    return result == kBSLRefusedCommand && reply[0] == '\0' ? kBSLNotAttached : result;
}

int EraseSegment(BSLContext& context, std::uint32_t address, bool fiveDigits) {
    return Repeat(context,
                  [&] { return WordCommand(context, 'X', &address, 1, '\r', fiveDigits); });
}

int SendText(BSLContext& context, char letter, const char* text, std::uint32_t length) {
    return Repeat(context, [&] {
        char reply[kBSLReplySize];
        std::uint32_t elapsedMs = 0;
        return BSLCommand(&context, letter, text, length, '\r', reply, &elapsedMs);
    });
}

// "@" with `address` in the loader's width: 5 digits, or four-digit loaders
// take it without its leading digit.
int SendAddress(BSLContext& context, std::uint32_t address, bool fiveDigits) {
    char digits[8];
    // Address 0xF000 formats as "0F000": five-digit loaders get all five digits, four-digit
    // loaders get "F000", and bits above the fifth digit are masked off.
    std::snprintf(digits, sizeof digits, "%05X", static_cast<unsigned>(address & 0xFFFFF));
    return SendText(context, '@', digits + (fiveDigits ? 0 : 1), fiveDigits ? 5 : 4);
}

// One "W" block that belongs at `address`. The loader advances its write
// address on every write it carried out, also when its "+" never reached us:
// a repeat sets the block's own address again first, so that the block lands
// where it belongs however often it is sent.
int SendBlock(BSLContext& context, const char* block, std::uint32_t length, std::uint32_t address,
              bool fiveDigits) {
    int result = kBSLNoAttempt;
    for (std::uint32_t attempt = 0; attempt < context.tries; ++attempt) {
        // The first send relies on the address the loader already holds; only a repeat sets it
        // again, and a failing address command ends the block with that code.
        if (attempt > 0) {
            result = SendAddress(context, address, fiveDigits);
            if (result < 0) {
                break;
            }
        }
        char reply[kBSLReplySize];
        std::uint32_t elapsedMs = 0;
        result = BSLCommand(&context, 'W', block, length, '\r', reply, &elapsedMs);
        if (result > 0) {
            break;
        }
    }
    return result;
}

// The caller's hook; a context without one goes on.
bool Progress(BSLContext& context, std::uint32_t total, std::uint32_t done, int phase,
              char operation) {
    return !context.progressHook || context.progressHook(total, done, phase, operation);
}

// Unsigned subtraction gives the right span even when the millisecond clock wraps once.
long SecondsSince(std::uint32_t startMs) {
    return static_cast<long>((MsClock() - startMs) / 1000);
}

} // namespace

std::uint32_t BSLNextEraseAddress(std::uint32_t address) {
    // An address that lands in 0xFA00..0xFFFF jumps to 0x10000, so the walk skips the loader's
    // area and the vectors; BSLWritableLayout walks the same way.
    address += kFlashSegment;
    return Protected(address) ? kAboveProtected : address;
}

int BSLEraseINFO(BSLContext* context, std::uint32_t start, std::uint32_t count, std::uint32_t size,
                 bool fiveDigits) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    const std::uint32_t startMs = MsClock();
    std::uint32_t address = start;
    int result = 1;
    // Steps by the caller's segment size rather than the flash segment size; the first failing
    // erase stops the loop and its code is returned.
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
        // The logged address is the one after the last erased segment, start + count * size.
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
    // Only the start is checked; protected segments that come later are skipped by
    // BSLNextEraseAddress.
    if (Protected(from)) {
        return kBSLBadParameter;
    }
    // Progress is counted in segments from `from`, so the jump past the protected area shows as a
    // jump in `done`.
    const std::uint32_t total = to > from ? (to - from) / kFlashSegment : 0;
    std::uint32_t address = from;
    std::uint32_t segments = 0;
    int result = 1;
    while (address < to) {
        // The hook is asked before the first erase and then at every tenth segment, and a false
        // answer stops the erase with kBSLStopped.
        if (context->showProgress && segments % kEraseProgressEvery == 0 &&
            !Progress(*context, total, (address - from) / kFlashSegment, kBSLProgressRunning,
                      'X')) {
            result = kBSLStopped;
            break;
        }
        ++segments;
        result = EraseSegment(*context, address, fiveDigits);
        if (result < 0) {
            break;
        }
        address = BSLNextEraseAddress(address);
    }
    // The finished report is sent even after a failure or a stop.
    if (context->showProgress) {
        Progress(*context, total, total, kBSLProgressFinished, 'X');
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
    std::uint32_t blockAddress = 0; // where the block's first word belongs
    std::uint32_t position = 0;
    int result = 1;
    const auto sendBlock = [&] {
        result = SendBlock(*context, block, blockLength, blockAddress, fiveDigits);
        // Advances by the bytes just sent, so text without a new header continues at the next
        // address: 1024 characters after "@F000" go as two 512-character blocks, at 0xF000 and
        // 0xF100.
        blockAddress += blockLength / 2; // two characters a byte
        blockLength = 0;
        return result >= 0;
    };
    while (position < length && result >= 0) {
        if (context->showProgress && position % kWriteProgressEvery == 0 &&
            !Progress(*context, length, position, kBSLProgressRunning, 'W')) {
            result = kBSLStopped;
            break;
        }
        // A header flushes the pending block first, because that block belongs at the old address.
        if (text[position] == '@') {
            if (blockLength > 0 && !sendBlock()) {
                break;
            }
            // A header needs '@' plus five characters, so fewer left in the text means it was cut
            // off.
            if (length - position < kHeaderLength) {
                result = kBSLInvalidImage; // a cut-off segment header
                break;
            }
            char header[kHeaderLength] = {};
            std::memcpy(header, text + position + 1, kHeaderLength - 1);
            blockAddress = static_cast<std::uint32_t>(std::strtoul(header, nullptr, 16));
            position += kHeaderLength;
            // A failing address command ends the loop through the `result >= 0` test.
            result = SendAddress(*context, blockAddress, fiveDigits);
        } else {
            block[blockLength++] = text[position++];
            if (blockLength == kBlockMax && !sendBlock()) {
                break;
            }
        }
    }
    // The last partial block is sent only when nothing failed or stopped before it.
    if (blockLength > 0 && result > 0) {
        sendBlock();
    }
    const long seconds = SecondsSince(startMs);
    if (context->showProgress) {
        Progress(*context, length, length, kBSLProgressFinished, 'W');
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
    MsWait(kVectorSettleMs, BSLPort(*context).pump);
    std::uint32_t words[kBSLVectorCount];
    for (std::size_t i = 0; i < kBSLVectorCount; ++i) {
        // Each entry is masked to 16 bits and sent as four digits, and '+' is the terminator
        // Exchange waits for.
        words[i] = static_cast<std::uint32_t>(context->vectors[i]) & 0xFFFF;
    }
    const int result = Repeat(
        *context, [&] { return WordCommand(*context, 'V', words, kBSLVectorCount, '+', false); });
    if (result < 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLSendVectors failed with error %d", result);
    } else {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule, "BSLSendVectors successful");
    }
    return result;
}

// failedStep receives the last step reached: Vectors after a full success, EraseInfo when the
// image check fails, otherwise the step that failed.
int BSLProgram(BSLContext* context, const DeviceIdentity& identity, BSLStep* failedStep) {
    const bool five = identity.fiveDigitAddresses != 0;
    BSLStep step = BSLStep::EraseInfo;
    // The image is checked before anything is erased, so an image that does not fit leaves the
    // instrument untouched.
    int result = BSLCheckImage(context, identity, nullptr);
    if (result > 0) {
        result = BSLEraseINFO(context, identity.infoStart, identity.infoSegments,
                              identity.infoSegmentSize, five);
    }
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

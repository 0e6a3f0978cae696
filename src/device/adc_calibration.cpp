// ADCcalCommand: the calibration factors of the two ADC ranges, five slope and
// offset pairs with their checksum (the sum of the factors modulo 256), or one
// pair on instruments that use the short form.

#include "device/settings_commands.h"

#include "device/device_session.h"
#include "device/setting_exchange.h"

#include <cstdio>

namespace {

// Each set or get exchange waits up to this long for the '>' prompt and keeps at most this many
// answer bytes.
constexpr std::uint32_t kAdcTimeoutMs = 1000;
constexpr std::uint32_t kAdcAnswerSize = 128;
constexpr int kLongFormNumbers = 11; // five pairs and the checksum
constexpr int kShortFormNumbers = 3; // one pair and the checksum
// A factor read at or above this is clamped to it and makes the reading not valid, as does a zero.
constexpr std::uint32_t kFactorMax = 255;

// The ten factors in the order the instrument takes them: slope, offset, ...
std::array<unsigned, 10> Interleaved(const AdcFactors& slopes, const AdcFactors& offsets) {
    // Slope i goes to index 2i and offset i to 2i+1, so the first pair is at 0 and 1 and the
    // checksum's short form covers just those two.
    std::array<unsigned, 10> pairs{};
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        pairs[2 * i] = slopes[i];
        pairs[2 * i + 1] = offsets[i];
    }
    return pairs;
}

// Only the first `count` entries are summed; for example, a short-form pair of slope 100 and
// offset 200 gives 300 % 256 = 44.
unsigned Checksum(const std::array<unsigned, 10>& factors, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += factors[i];
    }
    return sum % 256;
}

} // namespace

int ADCcalCommand(DeviceLink& link, int range, AdcFactors* slopes, AdcFactors* offsets,
                  int direction) {
    // The checks run before anything is sent, so a missing pointer, an instrument without the
    // capability or an unknown range never reaches the link.
    if (slopes == nullptr || offsets == nullptr) {
        return kDeviceMissingArgument;
    }
    if ((link.info.capabilities & kCapAdcCal) == 0) {
        return kDeviceCheckFailed;
    }
    if (range != kAdcRange30 && range != kAdcRange15) {
        return kDeviceOutOfRange;
    }
    const char* word = range == kAdcRange30 ? "-adc30" : "-adc15";
    // The same capability bit chooses the form for both writing and reading, so the count expected
    // back matches what a write would send.
    const bool shortForm = (link.info.capabilities & kCapAdcShort) != 0;
    int result = kDeviceOk;
    int elapsed = 0;

    // Any direction other than kDirectionRead writes the caller's factors.
    if (direction != kDirectionRead) {
        const std::array<unsigned, 10> p = Interleaved(*slopes, *offsets);
        const unsigned checksum = Checksum(p, shortForm ? 2 : p.size());
        char command[96];
        if (shortForm) {
            std::snprintf(command, sizeof command, "set %s %u %u %u\r", word, p[0], p[1], checksum);
        } else {
            std::snprintf(command, sizeof command, "set %s %u %u %u %u %u %u %u %u %u %u %u\r",
                          word, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
                          checksum);
        }
        // Only an answer containing "OK" counts as written; a positive result without it becomes
        // kDeviceNotUnderstood, while a zero or negative result is kept as it is.
        const SettingExchange set(link, command, '>', kAdcTimeoutMs, kAdcAnswerSize);
        elapsed = set.elapsed;
        if (set.result > 0 && set.contains("OK")) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "ADCcalCommand set %s %u %u %u %u %u %u %u %u %u %u %u (%d ms)", word,
                          p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], checksum,
                          elapsed);
            return kDeviceOk;
        }
        result = set.result <= 0 ? set.result : kDeviceNotUnderstood;
    } else {
        char command[32];
        std::snprintf(command, sizeof command, "get %s\r", word);
        const SettingExchange get(link, command, '>', kAdcTimeoutMs, kAdcAnswerSize);
        elapsed = get.elapsed;
        result = get.result;
        if (get.result > 0) {
            // Up to eleven numbers from the start of the answer; a negative
            // one is no factor and ends them.
            std::array<std::uint32_t, kLongFormNumbers> numbers{};
            int count = 0;
            const char* text = get.answer;
            // Scanning stops at eleven numbers or at the first one ScanUnsigned cannot take, so
            // extra text after the checksum is ignored.
            while (count < kLongFormNumbers && ScanUnsigned(&text, &numbers[count])) {
                ++count;
            }
            const int expected = shortForm ? kShortFormNumbers : kLongFormNumbers;
            // The count must match the form exactly: a long-form instrument answering three
            // numbers is rejected, and so is a short-form one answering eleven.
            if (count != expected) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "ADCcalCommand only found %d of %d cal %s factors (%d ms)", count,
                              kLongFormNumbers, word, elapsed);
                result = kDeviceNotUnderstood;
            } else {
                // The factors read; in the short form pairs 1 to 4 keep their values.
                const int factors = count - 1;
                bool valid = true;
                // The array starts from the caller's current values, so a short-form read
                // overwrites only indices 0 and 1.
                std::array<unsigned, 10> p = Interleaved(*slopes, *offsets);
                for (int i = 0; i < factors; ++i) {
                    const std::uint32_t n = numbers[i];
                    valid = valid && n != 0 && n < kFactorMax;
                    p[i] = n < kFactorMax ? n : kFactorMax;
                }
                // The number after the factors is the checksum, compared against the clamped
                // factors' sum.
                const std::uint32_t checksum = numbers[factors];
                valid = valid && Checksum(p, static_cast<std::size_t>(factors)) == checksum;
                // The values are copied back even when the reading is not valid; the
                // kDeviceCheckFailed result is what tells the caller.
                for (std::size_t i = 0; i < slopes->size(); ++i) {
                    (*slopes)[i] = static_cast<std::uint8_t>(p[2 * i]);
                    (*offsets)[i] = static_cast<std::uint8_t>(p[2 * i + 1]);
                }
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "ADCcalCommand found (%s) %s %u %u %u %u %u %u %u %u %u %u %u (%d "
                              "ms)",
                              valid ? "valid" : "not valid", word, p[0], p[1], p[2], p[3], p[4],
                              p[5], p[6], p[7], p[8], p[9], static_cast<unsigned>(checksum),
                              elapsed);
                result = valid ? kDeviceOk : kDeviceCheckFailed;
            }
        }
    }
    // Every negative result, whether from the exchange or set above, is logged as an error with
    // the range word and the time taken.
    if (result < 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "ADCcalCommand (%s) failed with error %d (%d ms)", word, result, elapsed);
    }
    return result;
}

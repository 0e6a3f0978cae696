// GetValueString and GetValueLong: one setting read with "get -WORD".

#include "profile/instrument_info.h"
#include "profile/profile_context.h"

#include "device/setting_exchange.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

// Longest command text, carriage return included, and the answer kept.
constexpr std::size_t kCommandMax = 511;
constexpr std::uint32_t kValueAnswerSize = 512;

struct ValueExchange {
    std::array<char, kValueAnswerSize> answer{};
    std::uint32_t length = 0;
    int status = 0;
    int elapsed = 0;
};

// Sends `command` with its carriage return, waiting for the prompt.
ValueExchange Exchange(ProfileContext& context, const char* command, std::uint32_t timeoutMs) {
    ValueExchange exchange;
    const std::string line = std::string(command) + "\r";
    if (line.size() > kCommandMax) {
        exchange.status = kDeviceOutOfRange;
        return exchange;
    }
    exchange.length = kValueAnswerSize;
    exchange.status = DeviceCommand(context.link, line.c_str(), '>', timeoutMs,
                                    exchange.answer.data(), &exchange.length, &exchange.elapsed);
    if (exchange.status <= 0) {
        exchange.length = 0;
    }
    return exchange;
}

enum class TextAnswer { Value, Empty, Damaged };

// The value in an answer: after one leading carriage return and one line
// feed, up to the next carriage return, at most `capacity` characters. A
// value that does not end in a carriage return within the answer (the prompt
// would be taken for part of it) or holds a control character (NUL included)
// is damaged.
TextAnswer TextValue(std::string_view answer, std::uint32_t capacity, std::string_view* value) {
    if (answer.starts_with('\r')) {
        answer.remove_prefix(1);
    }
    if (answer.starts_with('\n')) {
        answer.remove_prefix(1);
    }
    const std::size_t end = answer.find('\r');
    *value = answer.substr(0, std::min<std::size_t>(end, capacity));
    if (end == 0) {
        return TextAnswer::Empty;
    }
    if ((end == std::string_view::npos && answer.size() <= capacity) ||
        HasControlCharacter(*value)) {
        return TextAnswer::Damaged;
    }
    return TextAnswer::Value;
}

} // namespace

int GetValueString(ProfileContext& context, const char* command, std::uint32_t timeoutMs,
                   char* destination, std::uint32_t capacity) {
    if (command == nullptr || destination == nullptr) {
        return kDeviceMissingArgument;
    }
    const ValueExchange exchange = Exchange(context, command, timeoutMs);
    int status = exchange.status;
    if (status > 0) {
        const std::string_view answer(exchange.answer.data(), exchange.length);
        std::string_view value;
        const TextAnswer kind = TextValue(answer, capacity, &value);
        if (kind == TextAnswer::Value) {
            value.copy(destination, value.size());
            destination[value.size()] = '\0';
            status = kDeviceOk;
        } else {
            // An answer without text empties the field; a damaged one leaves it alone.
            if (kind == TextAnswer::Empty) {
                destination[0] = '\0';
            }
            status = kDeviceNotUnderstood;
        }
    }
    if (status == kDeviceOk) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "GetValueString found %s \"%s\" (%d ms)", command, destination,
                      exchange.elapsed);
        return kDeviceOk;
    }
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "GetValueString received error %d executing command \"%s\" (%d ms)", status,
                  command, exchange.elapsed);
    return status;
}

int GetValueLong(ProfileContext& context, const char* command, std::uint32_t timeoutMs,
                 std::int32_t* value) {
    if (command == nullptr || value == nullptr) {
        return kDeviceMissingArgument;
    }
    const ValueExchange exchange = Exchange(context, command, timeoutMs);
    int status = exchange.status;
    std::int32_t number = 0;
    if (status > 0) {
        // ScanInt stops at a NUL as at any other character that is no digit.
        const std::string_view answer(exchange.answer.data(), exchange.length);
        const std::size_t cr = answer.find('\r');
        std::size_t start = cr == std::string_view::npos ? 0 : cr + 1;
        if (start < answer.size() && answer[start] == '\n') {
            ++start;
        }
        const char* text = exchange.answer.data() + start;
        status = ScanInt(&text, &number) ? kDeviceOk : kDeviceNotUnderstood;
    }
    if (status == kDeviceOk) {
        *value = number;
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "GetValueLong found %s \"%ld\" (%d ms)", command, static_cast<long>(number),
                      exchange.elapsed);
        return kDeviceOk;
    }
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "GetValueLong received error %d executing command \"%s\" (%d ms)", status,
                  command, exchange.elapsed);
    return status;
}

#pragma once
// What the sensor operations share: the answer of one command, kept with its
// length because a garbled answer may hold NUL bytes, and the check that a
// value cannot end or split the command that carries it.

#include "sdi12/sdi12_context.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::size_t kSensorAnswerBuffer = 128;

struct SensorAnswer {
    std::array<char, kSensorAnswerBuffer> text{};
    std::uint32_t length = 0;

    [[nodiscard]] std::string_view view() const { return {text.data(), length}; }
    [[nodiscard]] bool contains(std::string_view piece) const {
        return view().find(piece) != std::string_view::npos;
    }
    // The character at `index`, or NUL past the end.
    [[nodiscard]] char at(std::size_t index) const { return index < length ? text[index] : '\0'; }
};

// Sends `command` and keeps its answer; on failure logs
// "<operation> recieved error <status>" and returns the status.
int AskSensor(Sdi12Context& context, const char* command, SensorAnswer& answer,
              const char* operation);

// Sends a change and checks the sensor's confirmation with `confirmed`;
// logs "<operation> successfully set sensor <field> to <shown>" or "... could
// not set ...". Returns 1, -30 when not confirmed, or the exchange's failure.
int SendChange(Sdi12Context& context, const char* command, const char* operation, const char* field,
               const std::string& shown, const std::function<bool(const SensorAnswer&)>& confirmed);

// The confirmation of the calibration and type commands.
inline bool AnswersOk(const SensorAnswer& answer) {
    return answer.contains("OK");
}

// True when `value` may travel inside an SDI-12 command: no control
// character (which the relay or the sensor would act on) and no "!" (which
// would end the command early and send the rest as a new one).
bool SdiValueFits(std::string_view value);

// Blank or tab: the sensors put one between their address and a value.
inline bool SdiBlank(char c) {
    return c == ' ' || c == '\t';
}

/*
 * The steps the sensor operations share. AskSensor runs one command through SDISendCommand into a
 * SensorAnswer and logs any failure. SendChange builds on it and judges the reply with a caller's
 * predicate, returning 1 or -30. SdiValueFits screens a value before it is formatted into a
 * command.
 */
#include "sdi12/sensor_answer.h"

#include <algorithm>

int AskSensor(Sdi12Context& context, const char* command, SensorAnswer& answer,
              const char* operation) {
    // SDISendCommand reads length as the buffer's capacity (128) and writes back the bytes stored,
    // so it is set here before the call.
    answer.length = static_cast<std::uint32_t>(answer.text.size());
    const int status =
        SDISendCommand(&context, command, answer.text.data(), &answer.length, nullptr);
    if (status < 0) {
        ErrorLogPrint(context.log, kLogDetail, kSdiModule, "%s recieved error %i", operation,
                      status);
    }
    return status;
}

int SendChange(Sdi12Context& context, const char* command, const char* operation, const char* field,
               const std::string& shown,
               const std::function<bool(const SensorAnswer&)>& confirmed) {
    SensorAnswer answer;
    const int status = AskSensor(context, command, answer, operation);
    if (status < 0) {
        return status;
    }
    if (!confirmed(answer)) {
        ErrorLogPrint(context.log, kLogDetail, kSdiModule, "%s could not set sensor %s to %s",
                      operation, field, shown.c_str());
        return kSdiNotConfirmed;
    }
    ErrorLogPrint(context.log, kLogDetail, kSdiModule, "%s successfully set sensor %s to %s",
                  operation, field, shown.c_str());
    return 1;
}

bool SdiValueFits(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // The cast to unsigned char keeps bytes above 0x7F, negative as signed char, from counting
        // as control characters; DEL (0x7F) also passes.
        return byte < 0x20 || c == '!';
    });
}

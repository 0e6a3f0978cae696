#include "sdi12/sensor_answer.h"

#include <algorithm>

int AskSensor(Sdi12Context& context, const char* command, SensorAnswer& answer,
              const char* operation) {
    answer.length = static_cast<std::uint32_t>(answer.text.size());
    const int status =
        SDISendCommand(&context, command, answer.text.data(), &answer.length, nullptr);
    if (status < 0) {
        ErrorLogPrint(context.log, kLogDetail, kSdiModule, "%s recieved error %i", operation,
                      status);
    }
    return status;
}

bool SdiValueFits(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || c == '!';
    });
}

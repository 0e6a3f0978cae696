// Identification and firmware version of the sensor, and the whole set of
// what the update keeps of it.

#include "sdi12/sensor_answer.h"

#include <string_view>

namespace {

// Identify answer: address, SDI-12 version (2), vendor (8), model (6), the
// sensor version as three digits, optional text, CR LF.
constexpr std::size_t kIdentificationStart = 3;
constexpr std::size_t kVersionStart = 17;
constexpr std::size_t kVersionDigits = 3;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The three version digits, or -1 when the answer does not hold them.
int VersionDigits(const SensorAnswer& answer) {
    int version = 0;
    for (std::size_t i = kVersionStart; i < kVersionStart + kVersionDigits; ++i) {
        if (!IsDigit(answer.at(i))) {
            return -1;
        }
        version = version * 10 + (answer.at(i) - '0');
    }
    return version;
}

// An answer that is whole: an address first, the version digits, and the
// carriage return after them with no NUL byte before it.
bool Readable(const SensorAnswer& answer) {
    const std::string_view text = answer.view();
    const std::size_t end = text.find('\r');
    return end != std::string_view::npos && end >= kVersionStart + kVersionDigits &&
           text.substr(0, end).find('\0') == std::string_view::npos &&
           static_cast<unsigned char>(text[0]) > ' ' && VersionDigits(answer) >= 0;
}

} // namespace

int SDIGetSensorVersion(Sdi12Context* context) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    SensorAnswer answer;
    const int status = AskSensor(*context, "?I!", answer, "SDIGetSensorVersion");
    if (status < 0) {
        return status;
    }
    if (!Readable(answer)) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDIGetSensorVersion could not read the identification \"%s\"",
                      answer.text.data());
        return kSdiNotUnderstood;
    }
    const std::string_view text = answer.view();
    const std::string_view identification =
        text.substr(kIdentificationStart, text.find('\r') - kIdentificationStart);
    context->address = text[0];
    context->identification.assign(identification);
    context->version = static_cast<std::uint32_t>(VersionDigits(answer));
    ErrorLogPrint(context->log, kLogDetail, kSdiModule, "SDIGetSensorVersion found sensor info: %s",
                  context->identification.c_str());
    return static_cast<int>(context->version);
}

int SDIGetSensorInfo(Sdi12Context* context) {
    const int version = SDIGetSensorVersion(context);
    if (version < 0) {
        return version;
    }
    const int calibration = SDIGetSensorCalibration(context);
    if (calibration < 0) {
        return calibration;
    }
    SDIGetSensorType(context); // a type that cannot be told is no failure here
    return 1;
}

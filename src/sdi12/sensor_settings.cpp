// The sensor's address and calibration string.

#include "sdi12/sensor_answer.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Sensors up to 1.20 hold no calibration.
constexpr std::uint32_t kLastVersionWithoutCalibration = 120;
constexpr int kAttentionTries = 3;
constexpr std::size_t kCalibrationMax = kSdiCalibrationSize - 1;
// "?X5", the calibration, "!" and NUL.
constexpr std::size_t kCalibrationCommandSize = kCalibrationMax + 5;

// Wakes a sensor that may still be busy after its last answer; a failure
// here is logged and then ignored, the command that follows tells.
void AttentionSequence(Sdi12Context& context) {
    int status = 0;
    for (int attempt = 0; attempt < kAttentionTries; ++attempt) {
        status = SDISendCommand(&context, "?!", nullptr, nullptr, nullptr);
        if (status > 0) {
            return;
        }
    }
    ErrorLogPrint(context.log, kLogDetail, kSdiModule,
                  "SDIGetSensorCalibration \"attention sequence\" recieved error %i", status);
}

// The calibration in a "?X4!" answer: after the address and one blank, up
// to the carriage return. False when the answer has no carriage return or
// holds a NUL byte before it.
bool CalibrationOf(const SensorAnswer& answer, std::string_view* calibration) {
    std::string_view text = answer.view().substr(1);
    if (!text.empty() && SdiBlank(text.front())) {
        text.remove_prefix(1);
    }
    const std::size_t end = text.find('\r');
    if (end == std::string_view::npos) {
        return false;
    }
    text = text.substr(0, end);
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    *calibration = text;
    return true;
}

} // namespace

int SDISetSensorAddress(Sdi12Context* context, char address) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    if (!SdiValueFits(std::string_view(&address, 1)) || address == '\x7F') {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDISetSensorAddress refused address %d: it cannot travel in a command",
                      static_cast<unsigned char>(address));
        return kSdiBadValue;
    }
    char command[8];
    std::snprintf(command, sizeof command, "?A%c!", address);
    // The sensor answers with its address: the new one once it took it.
    return SendChange(*context, command, "SDISetSensorAddress", "address",
                      std::string("'") + address + "'",
                      [address](const SensorAnswer& answer) { return answer.at(0) == address; });
}

int SDIGetSensorCalibration(Sdi12Context* context) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    if (context->version <= kLastVersionWithoutCalibration) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDIGetSensorCalibration no calibration for version %i",
                      static_cast<int>(context->version));
        return 0;
    }
    AttentionSequence(*context);
    SensorAnswer answer;
    const int status = AskSensor(*context, "?X4!", answer, "SDIGetSensorCalibration");
    if (status < 0) {
        return status;
    }
    std::string_view calibration;
    if (!CalibrationOf(answer, &calibration)) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDIGetSensorCalibration could not read the calibration in \"%s\"",
                      answer.text.data());
        return kSdiNotUnderstood;
    }
    context->calibration.assign(calibration);
    ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                  "SDIGetSensorCalibration found calibration \"%s\"", context->calibration.c_str());
    return 1;
}

int SDISetSensorCalibration(Sdi12Context* context, const char* calibration) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    const std::string_view text =
        calibration != nullptr ? std::string_view(calibration) : context->calibration.view();
    if (text.empty()) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDISetSensorCalibration doesn't have a valid calibration string");
        return 0;
    }
    const std::string_view sent = text.substr(0, kCalibrationMax);
    if (!SdiValueFits(sent)) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDISetSensorCalibration refused a calibration holding a control "
                      "character or \"!\"");
        return kSdiBadValue;
    }
    char command[kCalibrationCommandSize];
    std::snprintf(command, sizeof command, "?X5%.*s!", static_cast<int>(sent.size()), sent.data());
    return SendChange(*context, command, "SDISetSensorCalibration", "calibration",
                      "\"" + std::string(sent) + "\"", AnswersOk);
}

// The sensor's own firmware check and the start of its loader.

#include "sdi12/sensor_answer.h"

int SDIInvokeQuenBSL(Sdi12Context* context) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    SensorAnswer answer;
    // AskSensor has already logged a negative status; only a positive byte count reaches the text
    // checks below.
    const int status = AskSensor(*context, "?B!", answer, "SDIInvokeQuenBSL");
    if (status < 0) {
        return status;
    }
    // The phrase is searched anywhere in the bytes received, NULs included; any answer without it
    // counts as the loader starting.
    if (answer.contains("No BSL")) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDIInvokeQuenBSL: sensor reported a missing QuenBSL");
        return kSdiNoLoader;
    }
    return 1; // the sensor now runs its loader
}

int SDICheckBinary(Sdi12Context* context) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    SensorAnswer answer;
    const int status = AskSensor(*context, "?post!", answer, "SDICheckBinary");
    if (status < 0) {
        return status;
    }
    // "Code Good" is tested first, so an answer holding both phrases counts as good firmware.
    if (answer.contains("Code Good")) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule, "SDICheckBinary found good firmware");
        return 1;
    }
    if (answer.contains("Code Corrupt")) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDICheckBinary found corrupt firmware");
        return kSdiCorruptFirmware;
    }
    // Neither phrase was found: the result is 0 rather than a negative status, because the
    // exchange itself succeeded.
    ErrorLogPrint(context->log, kLogDetail, kSdiModule, "SDICheckBinary unable to check firmware");
    return 0;
}

// The sensor type: the character a sensor reports for what it measures, read
// with "?X8!" from 2.08 on and told from the model field before that.

#include "sdi12/sensor_answer.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// From 208 (2.08) on, sensors answer "?X8!"; older ones are typed from their identification text.
constexpr std::uint32_t kFirstVersionWithType = 208;

struct ModelType {
    std::string_view model; // as the identification pads it to six characters
    std::uint8_t type;
};
// Searched in this order; the first found decides.
constexpr std::array<ModelType, 3> kModelTypes{{
    {"4TR   ", kSensor4TR},
    {"TX-TM ", kSensorTXTM},
    {"TX-TE ", kSensorTXTE},
}};

struct TypeName {
    std::uint8_t type;
    const char* name;
};
// Searched linearly by SDISensorTypeName; a type missing here falls through to the numeric name.
constexpr std::array<TypeName, 5> kTypeNames{{
    {kSensor4TR, "4TR Sensor"},
    {kSensorTerroBar, "TERRO-TE Sensor"},
    {kSensorTXTM, "TX-TM Sensor"},
    {kSensorTerroTilde, "TERRO-TE Sensor"},
    {kSensorTXTE, "TERRO-TE Sensor"},
}};

// The whole identification is searched, not only its model field; with no match the result is
// kSensorUnknown (255).
std::uint8_t TypeOfIdentification(std::string_view identification) {
    for (const ModelType& entry : kModelTypes) {
        if (identification.find(entry.model) != std::string_view::npos) {
            return entry.type;
        }
    }
    return kSensorUnknown;
}

// The type of a "?X8!" answer, or -30 when it holds none.
int AskType(Sdi12Context& context, std::uint8_t* type) {
    SensorAnswer answer;
    const int status = AskSensor(context, "?X8!", answer, "SDIGetSensorType");
    if (status < 0) {
        return status;
    }
    // One blank after the address is skipped. For "0 z\r\n", at(1) is ' ', so 'z' (kSensor4TR) is
    // read; for "0z\r\n" it is at(1) itself. Past the answer's length at() gives NUL, which the
    // next check rejects.
    const char reported = SdiBlank(answer.at(1)) ? answer.at(2) : answer.at(1);
    // Control bytes, NUL included, mean no type was reported; DEL and bytes above 0x7F are taken
    // as types.
    if (static_cast<unsigned char>(reported) < ' ') {
        ErrorLogPrint(context.log, kLogDetail, kSdiModule,
                      "SDIGetSensorType found no sensor type in \"%s\"", answer.text.data());
        return kSdiNotUnderstood;
    }
    *type = static_cast<std::uint8_t>(reported);
    ErrorLogPrint(context.log, kLogDetail, kSdiModule, "SDIGetSensorType found sensor type \"%c\"",
                  reported);
    return 1;
}

} // namespace

int SDISetSensorType(Sdi12Context* context, std::uint8_t type) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    // 0 and 255 are the unset and unknown codes; for them 0 is returned without sending anything.
    if (type == 0 || type == kSensorUnknown) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDISetSensorType didn't get a valid sensor type (%c)", type);
        return 0;
    }
    const char character = static_cast<char>(type);
    // kSensorTXTE is DEL (127), which SdiValueFits lets through; bytes below 0x20 and '!' are
    // refused with -11.
    if (!SdiValueFits(std::string_view(&character, 1))) {
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDISetSensorType refused type %u: it cannot travel in a command", type);
        return kSdiBadValue;
    }
    char command[8];
    // "?X9 ", one character, "!" and NUL make 7 bytes, inside the 8-byte buffer.
    std::snprintf(command, sizeof command, "?X9 %c!", character);
    return SendChange(*context, command, "SDISetSensorType", "type",
                      std::string("\"") + character + "\"", AnswersOk);
}

int SDIGetSensorType(Sdi12Context* context) {
    if (context == nullptr) {
        return kDeviceMissingArgument;
    }
    std::uint8_t type = kSensorUnknown;
    // The version comes from SDIGetSensorVersion; before one is read it is 0, so the
    // identification path is taken.
    if (context->version >= kFirstVersionWithType) {
        const int status = AskType(*context, &type);
        if (status < 0) {
            return status;
        }
    } else {
        // With no identification read yet, 0 is returned and sensorType keeps its previous value.
        if (context->identification.empty()) {
            ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                          "SDIGetSensorType couldn't detirmine sensor type");
            return 0;
        }
        // A model that matches nothing still counts as success: sensorType becomes 255 and 1 is
        // returned.
        type = TypeOfIdentification(context->identification.view());
        ErrorLogPrint(context->log, kLogDetail, kSdiModule,
                      "SDIGetSensorType detirmine sensor type as \"%c\"", static_cast<char>(type));
    }
    // A failed "?X8!" returned earlier, keeping the previous sensorType.
    context->sensorType = type;
    return 1;
}

// snprintf writes at most kSdiTypeNameSize bytes and ends them with NUL; '|', '~' and DEL share
// one name.
void SDISensorTypeName(std::uint8_t type, char* name) {
    if (name == nullptr) {
        return;
    }
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            std::snprintf(name, kSdiTypeNameSize, "%s", entry.name);
            return;
        }
    }
    // Types with no entry, 0 and 255 included, get their code: 255 gives "Unknown Sensor (type
    // 255)".
    std::snprintf(name, kSdiTypeNameSize, "Unknown Sensor (type %u)", type);
}

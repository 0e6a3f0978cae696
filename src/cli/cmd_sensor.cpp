// quenbsl-cli sensor: switches a comm device (a TCD, or a FieldCheck that can
// relay) to relaying SDI-12, shows the digital sensor attached to it and
// optionally changes its address or type, then switches the comm device back.

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/device_connect.h"

#include "device/catalogue.h"
#include "device/device_link.h"
#include "sdi12/sdi12_context.h"
#include "transport/timing.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: quenbsl-cli sensor --port PORT [--set-address C] [--set-type 4TR|TX-TM] [-v] "
    "[--log FILE]";

constexpr char kRelayOn = '[';
constexpr char kRelayOff = '`';
// The comm device needs a moment to switch before the first command.
constexpr std::uint32_t kSwitchSettleMs = 500;

// A FieldCheck relays from firmware 1.23 on a board of revision B or later.
constexpr std::int32_t kFieldCheckRelaySince = 123;
constexpr char kFieldCheckRelayRevision = 'B';

struct TypeWord {
    std::string_view word;
    std::uint8_t type;
};
constexpr std::array<TypeWord, 2> kSettableTypes{{{"4TR", kSensor4TR}, {"TX-TM", kSensorTXTM}}};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quenbsl-cli sensor: %s\n%s\n", problem.c_str(), kUsage);
    return kExitUsage;
}

// The FieldCheck's hardware revision: the first visible character of its
// "get -hver" answer, or nothing when it does not say.
std::optional<char> HardwareRevision(DeviceLink& link) {
    char answer[32] = {};
    std::uint32_t length = sizeof answer;
    if (DeviceCommand(link, "get -hver\r", '>', 1000, answer, &length, nullptr) <= 0) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        if (std::isspace(static_cast<unsigned char>(answer[i])) == 0) {
            return answer[i];
        }
    }
    return std::nullopt;
}

// True when the connected instrument can relay to a sensor; otherwise says
// why on stderr.
bool CanRelay(DeviceLink& link, const std::string& port) {
    const auto kind = static_cast<LoggerKind>(link.info.typeCode);
    const std::string what = InstrumentWords(link);
    if (kind == LoggerKind::TerroCommDev) {
        return true;
    }
    if (kind != LoggerKind::FieldCheck) {
        std::fprintf(stderr,
                     "quenbsl-cli sensor: the %s on %s is not a comm device, so it cannot reach a "
                     "digital sensor. Connect the sensor to a TCD or a FieldCheck and give that "
                     "device's port.\n",
                     what.c_str(), port.c_str());
        return false;
    }
    const std::optional<char> revision = HardwareRevision(link);
    if (link.info.firmwareVersion >= kFieldCheckRelaySince && revision.has_value() &&
        *revision >= kFieldCheckRelayRevision) {
        return true;
    }
    std::fprintf(stderr,
                 "quenbsl-cli sensor: the %s on %s (hardware revision %s) cannot relay to "
                 "digital sensors; that needs firmware 1.23 or later on hardware revision B or "
                 "later. Update the FieldCheck's firmware, or use a TCD.\n",
                 what.c_str(), port.c_str(),
                 revision.has_value() ? std::string(1, *revision).c_str() : "unknown");
    return false;
}

bool SwitchRelay(DeviceLink& link, char character) {
    const bool written = QSWrite(link, &character, 1, nullptr) == 1;
    MsWait(kSwitchSettleMs, link.pump);
    return written;
}

// What to tell the user when a sensor operation failed with `status`.
std::string SensorAdvice(int status, const std::string& port) {
    switch (status) {
    case kSdiNoSensor:
        return "no digital sensor answers behind the comm device on " + port +
               ". Check that exactly one sensor is connected to the comm device, then try again.";
    case kSdiNoAnswer:
        return "the digital sensor behind the comm device on " + port +
               " answers its address but not the command. Check the sensor's cable, then try "
               "again.";
    case kSdiNotUnderstood:
        return "the digital sensor behind the comm device on " + port +
               " answered, but not as expected (status -30). Try again; -v logs each answer.";
    default:
        return "the sensor operation failed (status " + std::to_string(status) +
               "); -v logs each command.";
    }
}

struct SensorChanges {
    std::optional<char> address;
    std::optional<std::uint8_t> type;
};

// The changes asked for, before anything is shown; the status of the first that failed.
int ApplyChanges(Sdi12Context& sdi, const SensorChanges& changes) {
    if (changes.address) {
        if (const int set = SDISetSensorAddress(&sdi, *changes.address); set != 1) {
            return set < 0 ? set : kSdiNotConfirmed;
        }
        std::printf("Set the sensor's address to '%c'.\n", *changes.address);
    }
    if (changes.type) {
        if (const int set = SDISetSensorType(&sdi, *changes.type); set != 1) {
            return set < 0 ? set : kSdiNotConfirmed;
        }
        char name[kSdiTypeNameSize];
        SDISensorTypeName(*changes.type, name);
        std::printf("Set the sensor's type to %s.\n", name);
    }
    return 1;
}

void PrintSensor(const Sdi12Context& sdi) {
    char name[kSdiTypeNameSize];
    SDISensorTypeName(sdi.sensorType, name);
    std::printf("Address:           %c\n", sdi.address);
    std::printf("Identification:    %s\n", sdi.identification.c_str());
    std::printf("Firmware version:  %u.%02u (%u)\n", sdi.version / 100, sdi.version % 100,
                sdi.version);
    std::printf("Calibration:       %s\n", sdi.calibration.empty()
                                               ? "(none: this sensor version holds no calibration)"
                                               : sdi.calibration.c_str());
    std::printf("Sensor type:       %s\n", name);
}

int ShowSensor(DeviceLink& link, const std::string& port, const SensorChanges& changes) {
    if (!CanRelay(link, port)) {
        return kExitFailed;
    }
    if (!SwitchRelay(link, kRelayOn)) {
        std::fprintf(stderr, "quenbsl-cli sensor: %s\n",
                     SerialFaultAdvice(kSerialClosed, port).c_str());
        return kExitFailed;
    }
    Sdi12Context sdi;
    Sdi12ContextCreate(&sdi, link.log, &link);
    int status = ApplyChanges(sdi, changes);
    if (status == 1) {
        status = SDIGetSensorInfo(&sdi);
    }
    if (status == 1) {
        PrintSensor(sdi);
    } else if (status == kSdiNotConfirmed && (changes.address || changes.type)) {
        std::fprintf(stderr,
                     "quenbsl-cli sensor: the digital sensor on %s did not confirm the change; "
                     "nothing else was changed. Try again; -v logs each answer.\n",
                     port.c_str());
    } else {
        std::fprintf(stderr, "quenbsl-cli sensor: %s\n", SensorAdvice(status, port).c_str());
    }
    Sdi12ContextFree(&sdi, 0);
    SwitchRelay(link, kRelayOff); // the comm device back at its prompt
    return status == 1 ? kExitOk : kExitFailed;
}

// Reads --set-address and --set-type; false with `problem` set when one is wrong.
bool ReadChanges(const Arguments& args, SensorChanges* changes, std::string* problem) {
    if (const auto address = args.value("--set-address")) {
        if (address->size() != 1 || std::isalnum(static_cast<unsigned char>((*address)[0])) == 0) {
            *problem = "--set-address takes one SDI-12 address: a digit or a letter";
            return false;
        }
        changes->address = (*address)[0];
    }
    if (const auto type = args.value("--set-type")) {
        for (const TypeWord& entry : kSettableTypes) {
            if (entry.word == *type) {
                changes->type = entry.type;
            }
        }
        if (!changes->type) {
            *problem = "--set-type must be 4TR or TX-TM";
            return false;
        }
    }
    return true;
}

} // namespace

int RunSensor(int argc, char** argv) {
    Arguments args({"--port", "--log", "--set-address", "--set-type"}, {"-v"});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return Usage(problem);
    }
    SensorChanges changes;
    if (!ReadChanges(args, &changes, &problem)) {
        return Usage(problem);
    }
    const std::string port(request.portName.view());
    return CliWithInstrument("sensor", args, request,
                             [&](DeviceLink& link) { return ShowSensor(link, port, changes); });
}

// quenbsl-cli sensor: switches a comm device (a TCD, or a FieldCheck that can
// relay) to relaying SDI-12, shows the digital sensor attached to it and
// optionally changes its address or type, then switches the comm device back.

#include "cli/arguments.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_connect.h"

#include "update/update_sensor.h"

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

// The comm device needs a moment to switch before the first command.
constexpr std::uint32_t kSwitchSettleMs = 500;

// Pairs a command-line word with the sensor type it sets. kSettableTypes holds the only two words
// that --set-type accepts, and ReadChanges compares them exactly.
struct TypeWord {
    std::string_view word;
    std::uint8_t type;
};
constexpr std::array<TypeWord, 2> kSettableTypes{{{"4TR", kSensor4TR}, {"TX-TM", kSensorTXTM}}};

// The FieldCheck's hardware revision: the first visible character of its
// "get -hver" answer, or nothing when it does not say.
std::optional<char> HardwareRevision(DeviceLink& link) {
    // `length` starts as the buffer's capacity and is passed by address along with the buffer. A
    // command result of zero or less counts as no revision at all.
    char answer[32] = {};
    std::uint32_t length = sizeof answer;
    if (DeviceCommand(link, "get -hver\r", '>', 1000, answer, &length, nullptr) <= 0) {
        return std::nullopt;
    }
    // Leading white space is skipped, so the first visible character of the answer is the
    // revision. For example, an answer of " B" gives 'B'.
    for (std::uint32_t i = 0; i < length; ++i) {
        if (std::isspace(static_cast<unsigned char>(answer[i])) == 0) {
            return answer[i];
        }
    }
    return std::nullopt;
}

// True when the connected instrument can relay to a sensor; otherwise says why.
bool CanRelay(CliOutput& out, DeviceLink& link, ErrorLog& log, const std::string& port) {
    // A TCD relays at once. Any kind other than a FieldCheck is refused. A FieldCheck must pass
    // both a firmware check and a hardware revision check.
    const auto kind = static_cast<LoggerKind>(link.info.typeCode);
    const std::string what = InstrumentWords(link);
    if (kind == LoggerKind::TerroCommDev) {
        return true;
    }
    if (kind != LoggerKind::FieldCheck) {
        out.fail("the " + what + " on " + port +
                     " is not a comm device, so it cannot reach a digital sensor. Connect the "
                     "sensor to a TCD or a FieldCheck and give that device's port.",
                 &log);
        return false;
    }
    const std::optional<char> revision = HardwareRevision(link);
    // The revision is compared by character order. An unknown revision fails even when the
    // firmware is new enough.
    if (link.info.firmwareVersion >= kFieldCheckRelayVersion && revision.has_value() &&
        *revision >= kFieldCheckRelayRevision) {
        return true;
    }
    out.fail("the " + what + " on " + port + " (hardware revision " +
                 (revision.has_value() ? std::string(1, *revision) : std::string("unknown")) +
                 ") cannot relay to digital sensors; that needs firmware 1.23 or later on "
                 "hardware revision B or later. Update the FieldCheck's firmware, or use a TCD.",
             &log);
    return false;
}

// Writes the one switch character, then always waits kSwitchSettleMs, even when the write failed.
// The result is true only when exactly one byte was written.
bool SwitchRelay(DeviceLink& link, char character) {
    const bool written = QSWrite(link, &character, 1, nullptr) == 1;
    MsWait(kSwitchSettleMs, link.pump);
    return written;
}

// What to tell the user when a sensor operation failed with `status`.
std::string SensorAdvice(int status, const std::string& port) {
    // Turns the three SDI-12 statuses it knows into advice. Any other status gets a generic line
    // plus StatusNote.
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
               " answered, but not as expected. Try again; -v logs each answer." +
               StatusNote(status);
    default:
        return "the sensor operation failed; -v logs each command." + StatusNote(status);
    }
}

// Each field stays empty unless its option was given, and ApplyChanges skips empty fields.
struct SensorChanges {
    std::optional<char> address;
    std::optional<std::uint8_t> type;
};

// The changes asked for, before anything is shown; the status of the first that failed.
int ApplyChanges(Sdi12Context& sdi, const SensorChanges& changes) {
    // The address is set before the type. If the address fails, the type is never tried. Negative
    // statuses pass through unchanged, while any other non-OK result becomes kSdiNotConfirmed.
    if (changes.address) {
        if (const int set = SDISetSensorAddress(&sdi, *changes.address); set != kSdiOk) {
            return set < 0 ? set : kSdiNotConfirmed;
        }
        std::printf("Set the sensor's address to '%c'.\n", *changes.address);
    }
    if (changes.type) {
        if (const int set = SDISetSensorType(&sdi, *changes.type); set != kSdiOk) {
            return set < 0 ? set : kSdiNotConfirmed;
        }
        char name[kSdiTypeNameSize];
        SDISensorTypeName(*changes.type, name);
        std::printf("Set the sensor's type to %s.\n", name);
    }
    return 1;
}

// The firmware version is printed in hundredths and as a raw number, so 123 prints "1.23 (123)".
// An empty calibration prints an explanation instead.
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

// Checks relay ability, switches the comm device to relaying, applies any changes, reads the
// sensor info and prints it. Once the switch has succeeded, every path frees the SDI-12 context
// and switches back. Failures before that point return without switching.
int ShowSensor(CliOutput& out, DeviceLink& link, ErrorLog& log, const std::string& port,
               const SensorChanges& changes) {
    if (!CanRelay(out, link, log, port)) {
        return kExitFailed;
    }
    if (!SwitchRelay(link, kRelayToSensor)) {
        out.fail(SerialFaultAdvice(kSerialClosed, link.systemError, port), &log);
        return kExitFailed;
    }
    Sdi12Context sdi;
    Sdi12ContextCreate(&sdi, link.log, &link);
    // The sensor info is read only after the changes succeed, so the printed values reflect any
    // new address or type.
    int status = ApplyChanges(sdi, changes);
    if (status == kSdiOk) {
        status = SDIGetSensorInfo(&sdi);
    }
    if (status == kSdiOk) {
        PrintSensor(sdi);
    } else if (status == kSdiNotConfirmed && (changes.address || changes.type)) {
        out.fail("the digital sensor on " + port +
                     " did not confirm the change; nothing else was changed. Try again; -v logs "
                     "each answer.",
                 &log);
    } else {
        out.fail(SensorAdvice(status, port), &log);
    }
    Sdi12ContextFree(&sdi, 0);
    // The result of switching back is ignored, so the exit code depends on `status` alone.
    SwitchRelay(link, kRelayEnd); // the comm device back at its prompt
    return status == kSdiOk ? kExitOk : kExitFailed;
}

// Reads --set-address and --set-type; false with `problem` set when one is wrong.
bool ReadChanges(const Arguments& args, SensorChanges* changes, std::string* problem) {
    // The address must be exactly one letter or digit: "a" or "3" is accepted, while "ab" or "?"
    // is rejected.
    if (const auto address = args.value("--set-address")) {
        if (address->size() != 1 || std::isalnum(static_cast<unsigned char>((*address)[0])) == 0) {
            *problem = "--set-address takes one SDI-12 address: a digit or a letter";
            return false;
        }
        changes->address = (*address)[0];
    }
    if (const auto type = args.value("--set-type")) {
        // The loop does not stop at a match. Because the two words differ, at most one entry sets
        // the type, and no match leaves it empty.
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

// Both the connection options and the change options are checked before any port is opened, so a
// bad --set-type never reaches the instrument.
int RunSensor(int argc, char** argv) {
    Arguments args({"--port", "--set-address", "--set-type"}, {});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return UsageError("sensor", problem);
    }
    SensorChanges changes;
    if (!ReadChanges(args, &changes, &problem)) {
        return UsageError("sensor", problem);
    }
    // The port name is copied into a string because the work lambda uses it in its messages.
    const std::string port(request.portName.view());
    CliOutput out("sensor", false);
    return CliWithInstrument(out, args, request, [&](DeviceLink& link, ErrorLog& log) {
        return ShowSensor(out, link, log, port, changes);
    });
}

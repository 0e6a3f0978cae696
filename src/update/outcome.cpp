/*
 * Turns a lower layer's status code into an Outcome that records the layer it belongs to, then
 * into words for the user. The connect, collect and restore helpers sort each code into its layer,
 * and a system error of the port always counts as a Serial outcome. A layer and code pair is
 * looked up in one table that gives a short meaning and an advice sentence. {port} and {name} in
 * the advice are filled from TextNames. A serial outcome takes its advice from the serial layer
 * instead, an unlisted code gets the generic try-again advice with its number, and a non-negative
 * code gets no sentence.
 */
#include "update/outcome.h"

#include "update/update_instrument.h"
#include "update/update_sensor.h"

#include "device/device_link.h"
#include "loader/bsl_context.h"
#include "profile/profile_context.h"
#include "profile/settings_file_format.h"
#include "sdi12/sdi12_context.h"

#include <array>

namespace {

// One status of one layer: what it means and what the user can do about it.
// In the advice, {port} stands for the port's name and {name} for the
// instrument's.
struct StatusMeaning {
    // The same code number can stand for different things in different layers, so a lookup has to
    // match both the layer and the code.
    StatusLayer layer;
    int code;
    std::string_view meaning;
    std::string_view advice;
};

using enum StatusLayer;

constexpr std::string_view kTryAgain =
    "Check the connection to the {name} on {port} and try again.";
constexpr std::string_view kLineLost = "The connection on {port} was lost. Check the cable and "
                                       "that the instrument is powered, then try again.";
constexpr std::string_view kRelayStillActive =
    "The instrument on {port} echoes every command: a comm device relay is probably still "
    "active. Switch the comm device off and on again, then try again.";
constexpr std::string_view kAnswersWithLoader =
    "The instrument on {port} answers with its loader (QuenBSL) instead of its firmware.";
constexpr std::string_view kNoMemory =
    "There was not enough memory. Close other programs and try again.";
constexpr std::string_view kStopped = "It was stopped before it finished.";
constexpr std::string_view kNoLoader =
    "The {name} on {port} has no working firmware loader. Please contact Quenta for help.";
constexpr std::string_view kSensorNoLoader =
    "This digital sensor has no working firmware loader. Please contact Quenta for help.";

// Several codes share one advice string where the user can do the same thing about them.
constexpr std::array kMeanings = std::to_array<StatusMeaning>({
    // The port's advice is the serial layer's own (OutcomeSentence).
    {Serial, kSerialClosed, "the port closed or the line was lost", {}},
    {Serial, kSerialNoBuffer, "no memory for the port's buffer", {}},
    {Serial, kSerialNoName, "the port has no name", {}},
    {Serial, kSerialSystemError, "the operating system refused the port", {}},

    {Device, kDeviceNotListening, "nothing answered",
     "Nothing answered on {port}. Check that the instrument is connected to this port and "
     "switched on, then try again."},
    {Device, kDeviceNoAnswer, "the instrument stopped answering", kLineLost},
    {Device, kDeviceSilent, "the instrument stopped answering", kLineLost},
    {Device, kDeviceRelayActive, "a comm device relay is active", kRelayStillActive},
    {Device, kDeviceEcho, "every command came back as an echo", kRelayStillActive},
    {Device, kDeviceNotUnderstood, "an answer not of this family of instruments",
     "Something answered on {port}, but not as an instrument of this family does. Check that "
     "the right port is chosen."},
    {Device, kDeviceNotSupported, "an old model this program does not serve",
     "The instrument on {port} is an old model that this program does not serve."},
    {Device, kDeviceRadioCommandMode, "the radio module could not be configured",
     "The radio module on {port} could not be configured. Check its cable and power, then try "
     "again."},
    {Device, kDeviceErrorAnswer, "the instrument answered ERROR",
     "The instrument on {port} answered ERROR to the connection's commands. Switch it off and "
     "on again, then try again."},
    {Device, kDeviceSomeFailed, "some settings were refused",
     "Some settings of the {name} on {port} were not accepted. Check them after the update."},
    {Device, kDeviceCancelled, "stopped", kStopped},
    {Device, kDeviceNoMemory, "out of memory", kNoMemory},
    {Device, kDeviceDataFlashBroken, "the data storage chip reports errors",
     "The data storage chip of the {name} on {port} reports errors. Please contact Quenta for "
     "help."},
    {Device, kDeviceLoaderListening, "the loader answered instead of the firmware",
     kAnswersWithLoader},
    {Device, kDeviceLoaderWaiting, "the loader answered instead of the firmware",
     kAnswersWithLoader},

    {Profile, kProfileNotUpdatable, "this instrument or firmware cannot be updated",
     "The instrument on {port} is not a {name} whose firmware supports updates. Check that the "
     "right instrument is connected."},
    {Profile, kProfileLoginFailed, "the service login failed", kTryAgain},
    {Profile, kProfileSerialRefused, "the instrument refused the serial number",
     "The {name} on {port} refused the new serial number. Check the number and try again."},

    {SettingsFile, kSettingsFileNotFound, "the settings file is missing",
     "The settings file of the {name} is missing. Please try again or contact Quenta for "
     "help."},
    {SettingsFile, kSettingsFileAccessDenied, "the settings file may not be read",
     "The settings file of the {name} may not be read. Check its permissions and try again."},
    {SettingsFile, kSettingsFileBadHandle, "the settings file could not be read",
     "The settings file of the {name} could not be read. Please try again or contact Quenta "
     "for help."},
    {SettingsFile, kSettingsUnsteady, "no two readings of the settings agreed",
     "The settings of the {name} on {port} read differently each time. Check the cable and try "
     "again."},

    {Loader, kBSLRefusedCommand, "the loader refused a command",
     "The loader of the {name} on {port} refused the update's commands. Switch the {name} off "
     "and on again, then try again."},
    {Loader, kBSLNotAttached, "the loader stopped answering",
     "The connection to the {name} on {port} was lost. Check the cable and that the {name} is "
     "powered, then try again."},
    {Loader, kBSLStopped, "stopped", kStopped},
    {Loader, kBSLNoMemory, "out of memory", kNoMemory},
    {Loader, kBSLImageCheckFailed, "the firmware image is corrupt",
     "The firmware image for the {name} is corrupt. Please contact Quenta for help."},
    {Loader, kBSLImageOutOfRange, "the image does not fit the instrument",
     "The firmware image does not fit the memory of the {name}."},
    {Loader, kBSLFirmwareRefused, "the loader refused the firmware",
     "The loader of the {name} on {port} refused the firmware. Please try again."},
    {Loader, kBSLLoaderMissing, "no working firmware loader", kNoLoader},

    {Sdi12, kSdiNoSensor, "no sensor answered",
     "No digital sensor answered through the comm device on {port}. Check the sensor's cable "
     "and try again."},
    {Sdi12, kSdiCorruptFirmware, "the new firmware failed its check",
     "The new firmware of the {name} failed its check. Please try again or contact Quenta."},
    {Sdi12, kSdiNoLoader, "no working firmware loader", kSensorNoLoader},

    {Update, kUpdateConnectFailed, "the connection failed", kTryAgain},
    {Update, kUpdateCancelled, "stopped", kStopped},
    {Update, kUpdateLoaderFailed, "the firmware loader could not be reached",
     "The firmware loader of the {name} on {port} did not answer. Please try again."},
    {Update, kUpdateNoLoader, "no working firmware loader", kNoLoader},
    {Update, kUpdateWrongDevice, "another kind of instrument answered",
     "The instrument on {port} is not a {name}. Connect a {name} and try again."},
    {Update, kUpdateOtherInstrument, "another instrument answered after the restart",
     "Another instrument answered on {port} after the restart. Connect the {name} that was being "
     "updated and try again."},
    {Update, kUpdateBusy, "another run holds the settings",
     "Another update of a {name} is running. Wait until it has finished, then try again."},
    {Update, kUpdateSettingsUnclear, "several saved settings could apply",
     "Several saved settings could belong to the {name} on {port}. Restore the right file with "
     "the settings restore command."},
    {Update, kUpdateBatteryLow, "the battery is too low",
     "The battery of the {name} is too low. Replace the batteries and try again."},
    {Update, kUpdateCommDeviceCannotRelay, "the comm device cannot relay to sensors",
     "The comm device on {port} cannot update digital sensors. Use a TCD or FieldCheck that "
     "supports it."},
    {Update, kUpdateSensorNoLoader, "no working firmware loader", kSensorNoLoader},
});

// A linear search that returns the first match. An Outcome from an unlisted layer and code pair
// gives null.
const StatusMeaning* FindMeaning(const Outcome& outcome) {
    for (const StatusMeaning& entry : kMeanings) {
        if (entry.layer == outcome.layer && entry.code == outcome.code) {
            return &entry;
        }
    }
    return nullptr;
}

// Copies the advice up to each '{' and replaces a placeholder it knows. For example, "on {port}
// now" with port "COM3" becomes "on COM3 now". Any other '{' is copied as it is and the scan goes
// on after it, so "{x}" stays "{x}".
std::string Fill(std::string_view advice, const TextNames& names) {
    std::string text;
    while (!advice.empty()) {
        const std::size_t open = advice.find('{');
        // When there is no '{', substr with npos copies the rest, and the loop ends at the break
        // below.
        text += advice.substr(0, open);
        if (open == std::string_view::npos) {
            break;
        }
        advice.remove_prefix(open);
        if (advice.starts_with("{port}")) {
            text += names.port;
            // 6 is the length of "{port}" and of "{name}".
            advice.remove_prefix(6);
        } else if (advice.starts_with("{name}")) {
            text += names.name;
            advice.remove_prefix(6);
        } else {
            text += '{';
            advice.remove_prefix(1);
        }
    }
    return text;
}

} // namespace

Outcome OutcomeOf(StatusLayer layer, int code, const SerialChannel& channel) {
    // A system error keeps the channel's system detail and is filed under Serial whatever `layer`
    // was passed, so the port's own advice is used for it.
    if (code == kSerialSystemError) {
        return {StatusLayer::Serial, code, channel.systemError};
    }
    return {layer, code, {}};
}

Outcome ConnectOutcome(int status, const SerialChannel& channel) {
    // The connect step reports these two profile codes as well as device codes, so they are filed
    // under Profile so the right table entry is found.
    if (status == kProfileNotUpdatable || status == kProfileLoginFailed) {
        return {StatusLayer::Profile, status, {}};
    }
    return OutcomeOf(StatusLayer::Device, status, channel);
}

Outcome CollectOutcome(int status, const SerialChannel& channel) {
    if (status == kSettingsUnsteady) {
        return {StatusLayer::SettingsFile, status, {}};
    }
    return OutcomeOf(StatusLayer::Device, status, channel);
}

// There is no channel here, so an outcome from a restore never carries a system error.
Outcome RestoreOutcome(int status) {
    switch (status) {
    case kSettingsFileNotFound:
    case kSettingsFileAccessDenied:
    case kSettingsFileBadHandle:
        return {StatusLayer::SettingsFile, status, {}};
    case kProfileSerialRefused:
        return {StatusLayer::Profile, status, {}};
    default:
        return {StatusLayer::Device, status, {}};
    }
}

// Only a Serial outcome can name a port fault; every other layer gives None.
SerialFault OutcomePortFault(const Outcome& outcome) {
    if (outcome.layer != StatusLayer::Serial) {
        return SerialFault::None;
    }
    return SerialFaultFromStatus(outcome.code, outcome.system);
}

int OutcomeBoxCode(const Outcome& outcome) {
    // When a system error is kept, the box shows its number negated (5 becomes -5); otherwise it
    // shows the status code.
    return outcome.system.kind != SerialFault::None ? -outcome.system.number : outcome.code;
}

std::string_view OutcomeMeaning(const Outcome& outcome) {
    const StatusMeaning* entry = FindMeaning(outcome);
    return entry != nullptr ? entry->meaning : std::string_view();
}

std::string OutcomeSentence(const Outcome& outcome, const TextNames& names) {
    // Zero and positive codes are not failures, so there is nothing to say.
    if (outcome.code >= 0) {
        return {};
    }
    if (outcome.layer == StatusLayer::Serial) {
        // The port's own words, as the serial layer says them for any use of a port.
        return SerialFaultAdvice(outcome.code, outcome.system, names.port);
    }
    if (const StatusMeaning* entry = FindMeaning(outcome); entry != nullptr) {
        return Fill(entry->advice, names);
    }
    // An unlisted code still gets advice, followed by the number from OutcomeBoxCode, for example
    // "... try again. [error -7]".
    return Fill(kTryAgain, names) + " [error " + std::to_string(OutcomeBoxCode(outcome)) + "]";
}

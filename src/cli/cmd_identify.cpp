// quenbsl-cli identify: connects to the instrument's firmware, shows what it
// learned (with --settings every setting it can read, the instrument's own
// settings included), and disconnects.

#include "cli/arguments.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_connect.h"
#include "cli/info_listing.h"

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"
#include "device/settings_commands.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Pairs one capability bit with the words printed for it.
struct CapabilityWord {
    std::uint32_t bit;
    const char* words;
};
// The order here is the order in which capabilities are listed, whatever their bit values.
constexpr std::array<CapabilityWord, 12> kCapabilityWords{{
    {kCapBaudChange, "baud rate change"},
    {kCapInterval, "measurement interval and PADC"},
    {kCapPorts, "sensor ports"},
    {kCapTrait, "trait"},
    {kCapRadio, "radio"},
    {kCapRadioMode, "radio mode"},
    {kCapClock, "clock"},
    {kCapAdcCal, "ADC calibration"},
    {kCapDataParameter, "data parameter"},
    {kCapBuildInfo, "build information"},
    {kCapClockSeconds, "clock in seconds since 2000"},
    {kCapAdcShort, "short ADC calibration"},
}};

// Joins the words of each set bit with ", " in table order; bits not in the table are ignored, and
// no known bit gives "none".
std::string CapabilityText(std::uint32_t capabilities) {
    std::string text;
    for (const CapabilityWord& entry : kCapabilityWords) {
        if ((capabilities & entry.bit) != 0) {
            text += text.empty() ? "" : ", ";
            text += entry.words;
        }
    }
    return text.empty() ? "none" : text;
}

// The baud table index of a rate the instruments can move to; 0 when none.
std::uint8_t BaudIndexOf(const std::string& text) {
    // The search starts at kBaud9600Index and accepts only rates InstrumentHasRate allows. The
    // text must equal the decimal rate exactly, so "115200" matches but "115k" does not.
    for (std::uint8_t index = kBaud9600Index; index < kBaudTable.size(); ++index) {
        if (InstrumentHasRate(kBaudTable[index]) && std::to_string(kBaudTable[index]) == text) {
            return index;
        }
    }
    return 0;
}

// Prints one aligned line per field of link.info; the logger kind, instrument and device name
// lines are left out when there is nothing to show.
void PrintInfo(const DeviceLink& link) {
    const DeviceInfo& info = link.info;
    std::printf("Port:              %s\n", link.portName.c_str());
    std::printf("Version text:      %s\n",
                info.versionText.empty() ? "(none)" : info.versionText.c_str());
    // Instruments that are not loggers have no logger kind to show.
    if (!info.typeName.empty() && info.typeCode != 0) {
        std::printf("Logger kind:       %s (%d)\n", info.typeName.c_str(), info.typeCode);
    }
    DeviceIdentity identity;
    // The instrument line appears only when the version text identifies a known type.
    if (IdentifyDevice(info.versionText.c_str(), &identity) == kIdentifyOk &&
        identity.type != DeviceType::Unknown) {
        std::printf("Instrument:        %s%s\n", identity.name.c_str(),
                    identity.firmwareSupported != 0 ? "" : " (this firmware cannot be updated)");
    }
    if (info.firmwareVersion > 0) {
        // The version is kept times 100: 105 prints as "1.05 (105)" and 110 as "1.10 (110)".
        std::printf("Firmware version:  %d.%02d (%d)\n", info.firmwareVersion / 100,
                    info.firmwareVersion % 100, info.firmwareVersion);
    } else {
        std::printf("Firmware version:  unknown\n");
    }
    std::printf("Firmware:          %s\n",
                info.newFirmware != 0 ? "new (get/set commands)" : "old (\"show\" page only)");
    if (!info.deviceName.empty()) {
        std::printf("Device name:       %s\n", info.deviceName.c_str());
    }
    std::printf("Capabilities:      %s\n", CapabilityText(info.capabilities).c_str());
    // The radio suffix follows the request's link kind, not anything the instrument reported.
    std::printf("Link speed:        %u baud%s\n", static_cast<unsigned>(link.hostBaud),
                link.request.linkKind == kLinkRadio ? " over the radio" : "");
}

// The settings DeviceSettings can read from an instrument with these capabilities.
std::uint32_t ReadableSettings(const DeviceInfo& info) {
    // Name, version and trait are asked of every instrument; each capability then adds its own
    // bits, and the serial number is added only for new firmware.
    const std::uint32_t capabilities = info.capabilities;
    std::uint32_t mask = kHaveName | kHaveVersion | kHaveTrait;
    const std::pair<std::uint32_t, std::uint32_t> byCapability[] = {
        {kCapInterval, kHaveInterval | kHavePadc},
        {kCapPorts, kHavePorts},
        {kCapRadioMode, kHaveRadioMode},
        {kCapRadio, kHaveRadioChannel | kHaveRadioSubchannel | kHaveRadioVersion},
        {kCapDataParameter, kHaveDataParameter},
        {kCapBuildInfo, kHaveBuildInfo},
        {kCapAdcCal, kHaveAdc30 | kHaveAdc15},
    };
    // For example, an instrument with only kCapPorts and kCapAdcCal yields name, version, trait,
    // ports, ADC30 and ADC15.
    for (const auto& [capability, bits] : byCapability) {
        if ((capabilities & capability) != 0) {
            mask |= bits;
        }
    }
    if (info.newFirmware != 0) {
        mask |= kHaveSerialNumber;
    }
    return mask;
}

// Five byte values as decimal numbers separated by single spaces: {1,2,3,4,5} gives "1 2 3 4 5".
std::string Bytes(const std::array<std::uint8_t, 5>& values) {
    std::string text;
    for (const std::uint8_t value : values) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(value);
    }
    return text;
}

std::string AdcText(const std::array<std::uint8_t, 5>& slopes,
                    const std::array<std::uint8_t, 5>& offsets) {
    return "slopes " + Bytes(slopes) + ", offsets " + Bytes(offsets);
}

std::string TraitText(std::uint32_t trait) {
    // Without kTraitKnown the value is not shown at all. With it the raw number is printed, and
    // only an exact match with kTraitRadio is worded as having a radio module.
    if ((trait & kTraitKnown) == 0) {
        return "unknown";
    }
    return std::to_string(trait) + (trait == kTraitRadio ? " (built with a radio module)"
                                                         : " (built without a radio module)");
}

// One line of the settings listing: the mask bit that must be wanted and read, its label, and how
// to turn the read DeviceInfo into text.
struct SettingRow {
    std::uint32_t bit;
    const char* label;
    std::string (*text)(const DeviceInfo& info);
};
// Table order is listing order; the lambdas capture nothing, so they convert to the row's function
// pointer, which lets the table be constexpr.
constexpr SettingRow kSettingRows[] = {
    {kHaveName, "Device name",
     [](const DeviceInfo& i) { return std::string(i.deviceName.view()); }},
    {kHaveSerialNumber, "Serial number",
     [](const DeviceInfo& i) { return std::string(i.serialNumber.view()); }},
    {kHaveVersion, "Version",
     [](const DeviceInfo& i) { return std::string(i.versionText.view()); }},
    {kHaveTrait, "Trait", [](const DeviceInfo& i) { return TraitText(i.trait); }},
    {kHaveInterval, "Measurement interval",
     [](const DeviceInfo& i) { return std::to_string(i.measurementInterval); }},
    {kHavePadc, "PADC", [](const DeviceInfo& i) { return std::to_string(i.padc) + " Hz"; }},
    {kHavePorts, "Sensor ports", [](const DeviceInfo& i) { return Bytes(i.ports); }},
    // What a mode number selects is the logger's own business; it is shown
    // as the number the logger keeps, so that it cannot contradict the trait.
    {kHaveRadioMode, "Radio mode",
     [](const DeviceInfo& i) {
         return std::to_string(i.radioMode) + " (the logger's radio mode setting)";
     }},
    {kHaveRadioChannel, "Radio channel",
     [](const DeviceInfo& i) { return std::to_string(i.radioChannel); }},
    {kHaveRadioSubchannel, "Radio subchannel",
     [](const DeviceInfo& i) { return std::to_string(i.radioSubchannel); }},
    {kHaveRadioVersion, "Radio version",
     [](const DeviceInfo& i) { return std::string(i.radioVersion.view()); }},
    {kHaveDataParameter, "Data parameter",
     [](const DeviceInfo& i) { return std::to_string(i.dataParameter); }},
    {kHaveBuildInfo, "Build information",
     [](const DeviceInfo& i) { return std::string(i.buildInfo.view()); }},
    {kHaveAdc30, "ADC30 calibration",
     [](const DeviceInfo& i) { return AdcText(i.adc30Slopes, i.adc30Offsets); }},
    {kHaveAdc15, "ADC15 calibration",
     [](const DeviceInfo& i) { return AdcText(i.adc15Slopes, i.adc15Offsets); }},
};

// Reads every setting the instrument can give and lists them with which
// succeeded; the exit code.
int PrintSettings(CliOutput& out, DeviceLink& link, ErrorLog& log, const std::string& port) {
    // A fresh DeviceInfo is filled, so every value shown comes from this read rather than from the
    // login.
    DeviceInfo info;
    const std::uint32_t wanted = ReadableSettings(link.info);
    // mask goes in as the settings wanted and is tested afterwards for those read; wanted keeps
    // the original, so rows that could not be read are still listed.
    std::uint32_t mask = wanted;
    const int result = DeviceSettings(link, &info, &mask, kDirectionRead);
    std::printf("\nSettings:\n");
    // Counts are of rows, so 12 wanted settings with 2 failing print "Read 10 of 12 settings.".
    int read = 0;
    int asked = 0;
    for (const SettingRow& row : kSettingRows) {
        if ((wanted & row.bit) == 0) {
            continue;
        }
        ++asked;
        if ((mask & row.bit) != 0) {
            ++read;
            std::printf("  %-22s %s\n", (std::string(row.label) + ":").c_str(),
                        row.text(info).c_str());
        } else {
            std::printf("  %-22s (could not be read)\n", (std::string(row.label) + ":").c_str());
        }
    }
    std::printf("Read %d of %d settings.\n", read, asked);
    // The listing is printed before the status is judged, so even a failed read shows its rows;
    // kDeviceSomeFailed still exits OK because the rows already show the gaps.
    switch (result) {
    case kDeviceOk:
        return kExitOk;
    case kDeviceSomeFailed:
        std::printf("Some settings could not be read; the log (-v) says which command failed.\n");
        return kExitOk;
    // An unnamed logger fails the command, and the advice is to name it first.
    case kDeviceEmptyName:
        out.fail("the logger on " + port +
                     " has no device name yet (it was never initialised), so its settings were "
                     "not read. Give it a name first.",
                 &log);
        return kExitFailed;
    case kDeviceNoAnswer:
        out.fail(SettingsLostAdvice(port), &log);
        return kExitFailed;
    default:
        out.fail(ConnectAdvice(result, link.request), &log);
        return kExitFailed;
    }
}

} // namespace

int RunIdentify(int argc, char** argv) {
    Arguments args({"--port", "--radio", "--baud"}, {"--settings"});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return UsageError("identify", problem);
    }
    const std::string port(request.portName.view());
    // --radio with a value selects a named logger behind the radio; an empty value still switches
    // to the radio link but leaves the device name unset.
    if (const auto name = args.value("--radio")) {
        request.linkKind = kLinkRadio;
        if (!name->empty()) {
            // ValidateDeviceName takes a link, and none is connected yet, so a scratch one is
            // used.
            DeviceLink scratch;
            if (ValidateDeviceName(scratch, name->c_str()) != kDeviceOk) {
                return UsageError("identify",
                                  "'" + *name +
                                      "' is not a device name (at most 8 characters, no spaces or "
                                      "punctuation, not a command word)");
            }
            request.deviceName.assign(*name);
        }
    }
    if (const auto baud = args.value("--baud")) {
        // A rate missing from the table, or one InstrumentHasRate rejects, gives 0 and the usage
        // error below.
        request.baudIndex = BaudIndexOf(*baud);
        if (request.baudIndex == 0) {
            return UsageError("identify",
                              "--baud must be one of 9600, 19200, 38400, 57600, 115200");
        }
    }

    const bool settings = args.flag("--settings");
    // identify is never quiet, because its whole output is the listing.
    CliOutput out("identify", false);
    return CliWithProfile(out, args, request, [&](ProfileContext& profile) {
        DeviceLink& link = profile.link;
        // Over the radio the login leaves the version unread; the old
        // firmware's "show" page is read now.
        int version = kDeviceOk;
        // version stays kDeviceOk when no read is made, so the notes below appear only after a
        // read that was tried.
        if (request.linkKind == kLinkRadio || link.info.newFirmware == 0) {
            version = VerCommand(link, 0);
        }
        PrintInfo(link);
        // kDeviceNotSupported gets its own note and also skips the settings; any other negative
        // status is shown with its code.
        if (version == kDeviceNotSupported) {
            std::printf("Note:              this old model (firmware below 1.10) is not served by "
                        "this program.\n");
        } else if (version < 0) {
            std::printf("Note:              the version could not be read; the log says why.%s\n",
                        StatusNote(version).c_str());
        }
        if (settings && version != kDeviceNotSupported) {
            const int listed = PrintSettings(out, link, *profile.log, port);
            // A failed settings listing returns its exit code at once; only a successful one goes
            // on to PrintInstrumentInfo.
            return listed != kExitOk ? listed : PrintInstrumentInfo(out, profile, port);
        }
        return kExitOk;
    });
}

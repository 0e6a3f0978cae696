// Lists the settings GetInstInfo collects from a measuring instrument or the
// comm device, each under a readable label.

#include "cli/info_listing.h"

#include "cli/commands.h"
#include "cli/device_connect.h"

#include "device/catalogue.h"
#include "profile/info_settings.h"
#include "profile/instrument_info.h"
#include "profile/profile_connection.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// Pairs one selection bit with the label printed for it. The listing walks kLabels in order, so
// the table's order is the printed order.
struct InfoLabel {
    std::uint32_t bit;
    const char* label;
};

// A setting whose bit is missing from this table is never printed, even when the type's selection
// word has the bit set.
constexpr std::array<InfoLabel, 29> kLabels{{
    {kInfoLanguage, "Language"},
    {kInfoSerialNumber, "Serial number"},
    {kInfoContrast, "Contrast"},
    {kInfoConfig, "Configuration"},
    {kInfoFvals, "fvals"},
    {kInfoUvals, "uvals"},
    {kInfoUnits, "Units"},
    {kInfoAdc, "ADC"},
    {kInfoAdcCal, "ADC calibration"},
    {kInfoWtOffset, "wtoffset"},
    {kInfoWtFactory, "wtfactory"},
    {kInfoP1Offset, "p1offset"},
    {kInfoSys, "sys"},
    {kInfoAuto, "Auto"},
    {kInfoBuild, "Build"},
    {kInfoCalPrefs, "Calibration preferences"},
    {kInfoFcUnits, "Units"},
    {kInfoSensorList, "Sensor list"},
    {kInfoName, "Name"},
    {kInfoAdc15, "ADC15"},
    {kInfoAdc30, "ADC30"},
    {kInfoCalList, "Calibration"},
    {kInfoLocation, "Location"},
    {kInfoX, "x"},
    {kInfoExt, "External calibration"},
    {kInfoUserList, "User"},
    {kInfoEqnList, "Equation"},
    {kInfoTadj, "Temperature adjustment"},
    {kInfoHadjTau, "Humidity adjustment"},
}};

void PrintRow(const std::string& label, const std::string& value) {
    // The label with its colon is left-justified in 26 columns so the values line up; a longer
    // label pushes its value further right.
    std::printf("  %-26s %s\n", (label + ":").c_str(), value.c_str());
}

// Prints one setting as held: a list one row per entry, hadj with tau.
void PrintSetting(InstrumentInfo& info, const InfoSetting& setting, const char* label) {
    // The setting's kind picks which accessors are used: text(info, n) gives entry n as text, and
    // number(info) gives a pointer to the numeric value.
    switch (setting.kind) {
    case InfoKind::Text:
        PrintRow(label, setting.text(info, 0));
        return;
    case InfoKind::Number:
        PrintRow(label, std::to_string(*setting.number(info)));
        return;
    case InfoKind::List:
        // A list ends at `entries` or at the first entry whose text is empty, whichever comes
        // first, so unused trailing slots print nothing. The rows read "Label 0", "Label 1", and
        // so on.
        for (std::uint32_t n = 0; n < setting.entries && setting.text(info, n)[0] != '\0'; ++n) {
            PrintRow(std::string(label) + " " + std::to_string(n), setting.text(info, n));
        }
        return;
    case InfoKind::HadjTau:
        PrintRow(label, setting.text(info, 0));
        PrintRow("tau", std::to_string(*setting.number(info)));
        return;
    }
}

// Maps GetInstInfo's result to the exit code. Losing the instrument and the echo case fail with
// advice. Any other result still exits OK, because the rows already show which settings could not
// be read.
int ExitCodeOf(int result, const std::string& port) {
    switch (result) {
    case kDeviceOk:
        return kExitOk;
    case kDeviceNoAnswer:
        std::fprintf(stderr, "quenbsl-cli identify: %s\n", SettingsLostAdvice(port).c_str());
        return kExitFailed;
    case kDeviceEcho:
        std::fprintf(stderr, "quenbsl-cli identify: %s\n",
                     ConnectAdvice(result, port, false).c_str());
        return kExitFailed;
    default:
        std::printf("Some settings could not be read; the log (-v) says which command failed.\n");
        return kExitOk;
    }
}

} // namespace

std::string SettingsLostAdvice(const std::string& port) {
    return "the instrument on " + port +
           " stopped answering while its settings were read. Check the cable and the "
           "instrument's power, then try again.";
}

int PrintInstrumentInfo(ProfileContext& profile, const std::string& port) {
    DeviceIdentity identity;
    // Identifies the instrument from the version text the link recorded. A version that cannot be
    // identified prints nothing and exits OK, the same as a type that keeps no settings.
    if (IdentifyDevice(profile.link.info.versionText.c_str(), &identity) != kDeviceOk) {
        return kExitOk;
    }
    // One bit per setting the type keeps; zero means there is nothing to list.
    const std::uint32_t selection = InstInfoSelection(identity.type);
    if (selection == 0) {
        return kExitOk;
    }
    // Stored on the profile before QPServiceLogin and GetInstInfo are called, since both are given
    // only the profile.
    profile.identity = identity;
    profile.settingsType = static_cast<std::uint8_t>(identity.type);
    // A refused login is reported but does not stop the read.
    if (const int login = QPServiceLogin(profile); login < 0) {
        std::printf("\nInstrument information: the service login was refused (status %d); "
                    "reading anyway.\n",
                    login);
    }
    // The result is kept for the exit code. The listing itself goes by info.held, so a partial
    // read still prints every setting that arrived.
    const int result = GetInstInfo(profile, selection);
    InstrumentInfo& info = profile.instrumentInfo;
    std::printf("\nInstrument information (%s):\n", identity.name.c_str());
    int read = 0;
    int asked = 0;
    for (const InfoLabel& entry : kLabels) {
        const InfoSetting* setting = InfoSettingOf(entry.bit);
        // `asked` counts only the bits that are both selected and known to InfoSettingOf.
        if ((selection & entry.bit) == 0 || setting == nullptr) {
            continue;
        }
        ++asked;
        // held marks the settings actually read. For example, 5 selected bits of which 4 are held
        // print "Read 4 of 5 instrument settings."
        if ((info.held & entry.bit) != 0) {
            ++read;
            PrintSetting(info, *setting, entry.label);
        } else {
            PrintRow(entry.label, "(could not be read)");
        }
    }
    std::printf("Read %d of %d instrument settings.\n", read, asked);
    return ExitCodeOf(result, port);
}

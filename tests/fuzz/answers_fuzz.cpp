// Instrument answers through the real command exchange: the first byte picks
// an operation of the device, SDI-12, profile or loader layer, the rest is
// the far end's script (fake_line.h), one answer per write of the host.

#include "fake_line.h"

#include "device/device_link.h"
#include "device/device_session.h"
#include "device/maintenance.h"
#include "device/settings_commands.h"
#include "loader/bsl_context.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "profile/instrument_info.h"
#include "profile/profile_connection.h"
#include "profile/profile_context.h"
#include "sdi12/sdi12_context.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// One port name is used both to open the fake line and for every connect request.
constexpr const char* kPort = "FUZZ";

// A link as a connected serial session has it, the instrument of `kind`
// known (a logger kind, firmware version 1.23 and the new command set).
void OpenAs(DeviceLink& link, LoggerKind kind, std::uint8_t newFirmware) {
    // Opens the port as a serial session would, so the commands below run without a login
    // exchange.
    QSOpen(link, kPort, 9600);
    link.request.portName.assign(kPort);
    link.request.linkKind = kLinkSerial;
    // Two tries per command, so a single bad answer in the script also reaches the retry path.
    link.tries = 2;
    link.info.typeCode = static_cast<std::uint8_t>(kind);
    link.info.newFirmware = newFirmware;
    link.info.firmwareVersion = 123;
    // Recomputes the capabilities from the kind and version just set. The commands check these
    // before sending.
    UpdateCapabilities(link);
}

void Connect(DeviceLink& link, std::uint8_t kind, const char* name) {
    ConnectRequest request;
    request.portName.assign(kPort);
    request.linkKind = kind;
    request.baudIndex = 6;
    request.deviceName.assign(name);
    DeviceConnect(link, &request);
}

// Each case runs on a fresh link, and the link is freed at the end whatever the script made the
// calls return.
void DeviceOperations(int which) {
    DeviceLink link;
    DeviceLinkCreate(&link, nullptr);
    switch (which) {
    case 0:
        Connect(link, kLinkSerial, "");
        break;
    case 1:
        Connect(link, kLinkRadio, "");
        break;
    case 2:
        Connect(link, kLinkRadio, "LOGGER");
        break;
    case 3:
        OpenAs(link, LoggerKind::Kv3, 0);
        VerCommand(link, 0);
        break;
    case 4: {
        OpenAs(link, LoggerKind::Kv30, 1);
        DeviceInfo info = link.info;
        // Every bit is set, so every setting operation and every unknown bit of the selection is
        // taken in.
        std::uint32_t mask = 0xFFFFFFFF;
        DeviceSettings(link, &info, &mask, kDirectionRead);
        break;
    }
    case 5: {
        OpenAs(link, LoggerKind::Kv30, 1);
        std::int64_t seconds = 0;
        DeviceTime(link, &seconds, kDirectionRead);
        EraseData(link);
        break;
    }
    default: {
        OpenAs(link, LoggerKind::Kv30, 1);
        std::int32_t channel = 0;
        std::int32_t subchannel = 0;
        FixedText<9> version;
        std::uint32_t mask = 0x1C00;
        Rx1Config(link, &channel, &subchannel, &version, kDirectionRead, &mask);
        char heard[kDeviceNameSize] = {};
        QueryCommand(link, heard, 1);
        break;
    }
    }
    DeviceLinkFree(&link, 0);
}

void ProfileOperations(int which) {
    ProfileContext profile;
    QPCreate(&profile, nullptr);
    DeviceIdentity identity;
    if (which == 0) {
        if (QPConnect(profile, kPort, kBaud9600Index, 2, &identity) > 0) {
            std::int32_t percent = 0;
            QPCheckBattery(profile, &percent);
            QPCheckFirmware(profile, false);
            GetInstInfo(profile, InstInfoSelection(identity.type));
        }
    } else {
        // The digital sensor behind a relaying comm device.
        OpenAs(profile.link, LoggerKind::TerroCommDev, 1);
        SDIGetSensorInfo(&profile.sdi);
        SDIGetSensorVersion(&profile.sdi);
        SDIGetSensorCalibration(&profile.sdi);
        SDIGetSensorType(&profile.sdi);
        SDICheckBinary(&profile.sdi);
    }
    QPFree(&profile, 0);
}

void LoaderOperations(int which) {
    BSLContext loader;
    BSLCreate(&loader, nullptr);
    if (which == 0) {
        if (BSLConnect(&loader, kPort, 9600, false, 2) > 0) {
            BSLEraseINFO(&loader, 0x1000, 2, 128, false);
            BSLSendVectors(&loader);
        }
    } else {
        BSLCheck(&loader, kPort, 9600);
    }
    BSLFree(&loader, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no operation byte, so nothing is run.
    if (size == 0) {
        return 0;
    }
    // Everything after the first byte becomes the far end's script. It is set before any
    // operation, so every answer the operations read comes from it.
    const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
    fake_line::Script(script);
    // The remainder picks one of 11 operations: 0–6 device, 7–8 profile, 9–10 loader. For example,
    // a first byte of 200 gives 200 mod 11 = 2, a radio connect to "LOGGER".
    const int operation = data[0] % 11;
    if (operation < 7) {
        DeviceOperations(operation);
    } else if (operation < 9) {
        ProfileOperations(operation - 7);
    } else {
        LoaderOperations(operation - 9);
    }
    return 0;
}

// QPConnect, the service login and QPDisconnect.

#include "profile/profile_connection.h"

#include "device/device_session.h"
#include "device/settings_commands.h"
#include "transport/timing.h"

#include <cstdio>
#include <string_view>

namespace {

// The login and logout exchanges share the timeout and answer size. The pause after disconnecting
// lets the port settle before the next use.
constexpr std::uint32_t kLoginTimeoutMs = 1000;
constexpr std::uint32_t kLoginAnswerSize = 32;
constexpr std::uint32_t kAfterDisconnectMs = 100;

// Closes the port between uses, sets the serial retry count and turns radio retries off.
int Configure(ProfileContext& context, std::uint32_t tries) {
    LinkOptions options;
    options.keepPortOpen = 0;
    options.serialTries = tries;
    options.radioTries = 0;
    return DeviceLinkOptions(context.link, &options, 1);
}

// Connects, reads the version and identifies the instrument; the first failure.
int ConnectAndIdentify(ProfileContext& context, const char* portName, std::uint8_t baudIndex,
                       DeviceInfo* scratch, DeviceIdentity* identity) {
    ConnectRequest request;
    // The name is checked before connecting, so an over-long path fails without opening any port.
    if (!request.portName.assign(portName)) {
        return kDeviceOutOfRange; // a path cut short would name another port
    }
    request.linkKind = kLinkSerial;
    request.baudIndex = baudIndex;
    int result = DeviceConnect(context.link, &request);
    if (result <= 0) {
        return result;
    }
    std::uint32_t mask = 0; // nothing but the version
    result = DeviceSettings(context.link, scratch, &mask, kDirectionRead);
    if (result <= 0) {
        return result;
    }
    // IdentifyDevice's status becomes the result; the identity is filled from the version text
    // just read.
    return IdentifyDevice(scratch->versionText.c_str(), identity);
}

// Turns a failed connection into the profile's status, with its log line.
int ConnectFailure(ProfileContext& context, int result) {
    // A device that echoes or gives an answer that makes no sense is reported as not updatable.
    // Loader answers and no answer keep their own statuses, and others are logged with
    // SerialLogCode.
    switch (result) {
    case kDeviceNotListening:
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule, "QPConnect couldn't connect.");
        return result;
    case kDeviceLoaderListening:
    case kDeviceLoaderWaiting:
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "QPConnect found the QuenBSL listening (%d)", result);
        return result;
    case kDeviceNotUnderstood:
    case kDeviceEcho:
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPConnect this device must not be supported");
        return kProfileNotUpdatable;
    default:
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPConnect received error %d trying to connect to device",
                      SerialLogCode(context.link, result));
        return result;
    }
}

} // namespace

int QPConnect(ProfileContext& context, const char* portName, std::uint8_t baudIndex,
              std::uint32_t tries, DeviceIdentity* identityOut) {
    // All arguments are checked before the link is configured, so nothing changes on a bad call.
    if (portName == nullptr || portName[0] == '\0' || identityOut == nullptr) {
        return kDeviceMissingArgument;
    }
    if (const int configured = Configure(context, tries); configured != kDeviceOk) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPConnect received error %d trying to configure TERRO_Prototcol",
                      configured);
        return configured;
    }
    DeviceInfo scratch;
    const int result = ConnectAndIdentify(context, portName, baudIndex, &scratch, identityOut);
    // An unsupported firmware is rejected before the failure mapping, leaving the port connected
    // and the context's identity unchanged.
    if (result > 0 && identityOut->firmwareSupported == 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPConnect this firmware version is not supported");
        return kProfileNotUpdatable;
    }
    if (result <= 0) {
        return ConnectFailure(context, result);
    }
    // Only these four fields are replaced. The logger settings held in `deviceInfo` survive a
    // reconnect, which a restore after an update relies on.
    context.deviceInfo.newFirmware = scratch.newFirmware;
    context.deviceInfo.typeCode = scratch.typeCode;
    context.deviceInfo.versionText = scratch.versionText;
    context.deviceInfo.firmwareVersion = scratch.firmwareVersion;
    context.settingsType = static_cast<std::uint8_t>(identityOut->type);
    context.identity = *identityOut;

    int connected = kDeviceOk;
    // A positive answer length from the login passes through as QPConnect's result. A failure
    // returns after the identity was stored, so QPDisconnect still logs out.
    if (context.identity.serviceLogin != 0) {
        connected = QPServiceLogin(context);
        if (connected < 0) {
            // The connection stands, but the settings are out of reach.
            ErrorLogPrint(context.log, kLogError, kProfileModule,
                          "QPConnect service login failed (error %d)", connected);
            return connected;
        }
    }
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "QPConnect successfully connected to device");
    return connected;
}

int QPServiceLogin(ProfileContext& context) {
    if (context.identity.serviceLogin == 0) {
        // 0 is not negative, so QPConnect treats a type without login as connected.
        return 0;
    }
    char command[32];
    // "login " plus the service name and "\r" fit the 32 bytes.
    std::snprintf(command, sizeof command, "login %s\r", kServiceLoginName);
    char answer[kLoginAnswerSize] = {};
    std::uint32_t length = sizeof answer;
    const int result =
        DeviceCommand(context.link, command, '>', kLoginTimeoutMs, answer, &length, nullptr);
    if (result <= 0) {
        return kProfileLoginFailed;
    }
    // Only the received `length` bytes are searched. An answer without "OK" returns the exchange's
    // positive result, not a failure.
    return std::string_view(answer, length).find("OK") != std::string_view::npos ? kDeviceOk
                                                                                 : result;
}

int QPDisconnect(ProfileContext& context) {
    // Logs out only when a login was used and a link is open. The logout's answer and status are
    // ignored, and the disconnect follows either way.
    if (context.identity.serviceLogin != 0 && context.link.request.linkKind != kLinkNone) {
        char answer[kLoginAnswerSize] = {};
        std::uint32_t length = sizeof answer;
        DeviceCommand(context.link, "logout\r", '>', kLoginTimeoutMs, answer, &length, nullptr);
    }
    const int result = DisconnectDevice(context.link);
    // The wait runs the link's pump and happens even when the disconnect failed.
    MsWait(kAfterDisconnectMs, context.link.pump);
    return result;
}

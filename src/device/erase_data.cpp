// EraseData: erases the measurements a logger stores, once the instrument has
// confirmed that it is the one the link last read the name of.

#include "device/maintenance.h"

#include "device/device_session.h"
#include "device/setting_exchange.h"
#include "device/settings_commands.h"

#include <cstring>

namespace {

constexpr std::uint32_t kEraseTimeoutMs = 15000; // the longest wait of the protocol
constexpr std::uint32_t kEraseAnswerSize = 32;

} // namespace

int EraseData(DeviceLink& link) {
    FixedText<kDeviceNameSize> name;
    const bool old = link.info.newFirmware == 0;
    // The old firmware ends its answer to "yes" with "!".
    const char terminator = old ? '!' : '>';
    const int identity =
        old ? ParseShowCommand(link, &name) : NameCommand(link, &name, kDirectionRead);
    if (identity <= 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "EraseData failed checking the identity of device (error %d)", identity);
        return kDeviceIdentityMismatch;
    }
    if (std::strncmp(name.c_str(), link.info.deviceName.c_str(), kDeviceNameMax) != 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "EraseData: Identity mismatch. Class: %s, Device: %s",
                      LogSafe(link.info.deviceName.view()).c_str(), LogSafe(name.view()).c_str());
        return kDeviceIdentityMismatch;
    }

    const SettingExchange erase(link, "yes\r", terminator, kEraseTimeoutMs, kEraseAnswerSize);
    int result = kDeviceOk;
    if (erase.result > 0) {
        if (erase.contains("OK")) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "InitializeDevice erased device data (%d ms)", erase.elapsed);
            return kDeviceOk;
        }
        result = erase.contains("DataFlash FAIL") ? kDeviceDataFlashBroken : kDeviceNotUnderstood;
    } else if (erase.result == kDeviceErrorAnswer || erase.result == kDeviceSilent ||
               erase.result == kDeviceNoAnswer) {
        result = kDeviceDataFlashBroken; // it failed while erasing its data flash
    } else {
        result = erase.result;
    }
    if (result == kDeviceDataFlashBroken) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "EraseData failed due to a broken DataFlash (%d ms)", erase.elapsed);
    } else {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "EraseData failed with error %d (%d ms)", result, erase.elapsed);
    }
    return result;
}

#pragma once
// The profile context: what the update sequences work with while an
// instrument runs its normal firmware. It owns the device link to the
// instrument and the SDI-12 context on that link, and keeps what it learned
// of the instrument and the settings it collected across an update.
//
// Every line it logs carries the module name "Quen_protocol".

#include "device/catalogue.h"
#include "device/device_link.h"
#include "log/error_log.h"
#include "profile/instrument_info.h"
#include "sdi12/sdi12_context.h"

#include <cstdint>

inline constexpr const char* kProfileModule = "Quen_protocol";

// Statuses of the profile layer besides those of the device link.
inline constexpr int kProfileOk = 1;
inline constexpr int kProfileSerialRefused = -12; // the instrument refused the serial number
inline constexpr int kProfileLoginFailed = -25;   // the service login failed
inline constexpr int kProfileNotUpdatable = -120; // this instrument or firmware cannot be updated

struct ProfileContext {
    DeviceLink link;       // the connection to the instrument; its port is closed at creation
    Sdi12Context sdi;      // on `link`
    DeviceInfo deviceInfo; // what is known of the instrument, and a logger's settings
    InstrumentInfo instrumentInfo; // the settings of the instruments that are not loggers
    std::uint8_t settingsType = 0; // DeviceType whose settings are handled
    DeviceIdentity identity;       // of the last successful QPConnect
    bool settingsHeld = false;     // settings are held for a restore
    ErrorLog* log = nullptr;       // may be absent
    std::uint32_t heldMask = 0;    // which logger settings are held
};

// Initialises the caller's record; `log` may be null. Its link's status tells
// whether the buffers could be allocated.
void QPCreate(ProfileContext* context, ErrorLog* log);
// Ends an open connection and releases the link and the SDI-12 context; bit 0
// of `deleteSelf` also deletes the record, which must then have come from
// `new`. Accepts null.
void QPFree(ProfileContext* context, unsigned deleteSelf);

// The DeviceType of settingsType.
inline DeviceType SettingsDeviceType(const ProfileContext& context) {
    return static_cast<DeviceType>(context.settingsType);
}

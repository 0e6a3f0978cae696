#pragma once
// Opening and closing a profile connection, and the checks and chores around
// a firmware update: the firmware's self-test, the data erase, the battery
// and the clock. Every command goes through DeviceCommand on the context's
// link, answered up to the prompt ">".

#include "device/catalogue.h"
#include "profile/profile_context.h"

#include <cstdint>

// The special device name the instruments with a service login take.
inline constexpr const char* kServiceLoginName = "*2931";

// Connects to the firmware on `portName` over a direct serial link and
// identifies it into `identityOut`. 1 (or the service login's answer length)
// when connected; -80 / -81 when the loader answered; -20 when nothing did;
// -120 when the instrument or its firmware cannot be updated (the port stays
// connected); -25 when the service login failed; other negative statuses.
int QPConnect(ProfileContext& context, const char* portName, std::uint8_t baudIndex,
              std::uint32_t tries, DeviceIdentity* identityOut);

// Logs in with the service name when the identity asks for it: 1 when the
// instrument confirmed it, the answer's length when it answered otherwise,
// -25 when the exchange failed, 0 when the type needs no service login.
int QPServiceLogin(ProfileContext& context);

// Logs out of a service login and ends the connection: DisconnectDevice's result.
int QPDisconnect(ProfileContext& context);

// The firmware's self-test ("post -init" when `initialise`): 1 good code, -1
// corrupt code, -30 an answer that says neither, or the exchange's failure.
int QPCheckFirmware(ProfileContext& context, bool initialise);

// Erases the instrument's stored data: positive on success, -65 broken data
// memory, -30 an unexpected answer, -13 a type that has no data to erase.
int QPEraseData(ProfileContext& context);

// Reads the battery charge in percent: 1 with `percent` set, -30 unreadable
// answer, -10 no `percent`; an exchange failure sets it to -1.
int QPCheckBattery(ProfileContext& context, std::int32_t* percent);

// Sets the instrument's clock to the computer's local time: the clock
// command's result, -13 for a type without clock, -30 without system time.
int QPSetTime(ProfileContext& context);

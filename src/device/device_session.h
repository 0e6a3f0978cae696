#pragma once
// Sessions on a device link: connecting, identifying the instrument, moving
// both sides to a faster baud rate, logging in to a logger over the radio
// (query, wake sequence, login), the radio module's own AT command mode, and
// ending the session. Every log line goes to the link's commandLog.

#include "device/device_link.h"

#include <cstdint>

// Radio module items of Rx1Config's mask.
inline constexpr std::uint32_t kRadioChannelBit = kHaveRadioChannel;
inline constexpr std::uint32_t kRadioSubchannelBit = kHaveRadioSubchannel;
inline constexpr std::uint32_t kRadioVersionBit = kHaveRadioVersion;

// Rx1Config / settings directions.
inline constexpr int kDirectionRead = 0;
inline constexpr int kDirectionWrite = 1;

// The wake sequence: this many single carriage returns, this far apart.
inline constexpr std::uint32_t kWakePackets = 909;
inline constexpr std::uint32_t kWakePacketGapMs = 55;
inline constexpr std::uint32_t kWakeProgressEvery = 18;

// Opens the request's port if needed and logs in; the login result or a negative status.
int DeviceConnect(DeviceLink& link, ConnectRequest* request);

// The radio module's own configuration in its AT command mode. Writing sends
// the channel and subchannel that are given; reading fills what is given.
// `version` receives the module's version (at most 8 characters). `mask` in:
// the items wanted (0x400, 0x800, 0x1000), out: those that succeeded.
int Rx1Config(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
              FixedText<9>* version, int direction, std::uint32_t* mask);

// Reads the old firmware's "show" page into the link's info; with `nameOut`
// given, only the device name into it.
int ParseShowCommand(DeviceLink& link, FixedText<kDeviceNameSize>* nameOut);

// The radio wake sequence (about 50 s): 1, or -40 when cancelled.
int SendWake(DeviceLink& link);

// Mode 1: asks who is listening and stores the first valid device name heard
// in `buffer` (kDeviceNameSize bytes). Other modes: `mode` is the capacity of
// `buffer`, which receives the whole answer.
int QueryCommand(DeviceLink& link, char* buffer, int mode);

// Logs in to `name` (may be null or empty: "login\r").
int LoginCommand(DeviceLink& link, const char* name);

// Identifies the instrument with "get -ver" (or the old firmware's "show"
// page, unless `skipShow` is 1).
int VerCommand(DeviceLink& link, int skipShow);

// Tells the instrument to change its baud rate; the host's rate is left alone.
// A rate the instruments have no code for is sent as 9600.
int SetBaudCommand(DeviceLink& link, std::uint32_t baud);
// True for the rates the instruments' rate codes cover (9600 to 115200).
bool InstrumentHasRate(std::uint32_t baud);

// Establishes the session on the link kind of the link's request. `name`
// receives the name found by a query when empty (radio); `baudIndex` is set to
// 2 when the session stays at 9600.
int DeviceLogin(DeviceLink& link, FixedText<kDeviceNameSize>* name, std::uint8_t* baudIndex);

// Ends the session: 1, 0 when there was nothing to end, or a negative status.
int DisconnectDevice(DeviceLink& link);

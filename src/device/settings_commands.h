#pragma once
// A logger's settings, one "get"/"set" command each, and DeviceSettings, which
// reads or writes any set of them in one call in a fixed order, reconnecting
// when the instrument stops answering. Every operation works on a connected
// DeviceLink, reads into and writes from its DeviceInfo fields, and logs to
// its commandLog under the port's name.
//
// `direction` is kDirectionRead (0) or kDirectionWrite (1) of
// device/device_session.h. Results are 1 or a status of device/device_link.h.

#include "device/device_link.h"

#include <array>
#include <cstdint>

// ADC calibration ranges: 1 is the 30 range ("-adc30"), 2 the 15 range ("-adc15").
inline constexpr int kAdcRange30 = 1;
inline constexpr int kAdcRange15 = 2;

using AdcFactors = std::array<std::uint8_t, 5>;

// Device name (haveMask 0x1). An empty name read gives kDeviceEmptyName.
int NameCommand(DeviceLink& link, FixedText<kDeviceNameSize>* value, int direction);
// Serial number (0x2), at most 15 characters; writing needs the current firmware.
int SNCommand(DeviceLink& link, FixedText<16>* value, int direction);
// Measurement interval (0x10).
int WakeCommand(DeviceLink& link, std::int32_t* value, int direction);
// PADC frequency in Hz (0x40); the old firmware's "hertz" and "set -p".
int PADCCommand(DeviceLink& link, std::int32_t* value, int direction);
// Configuration of the 5 sensor ports (0x20).
int PortsCommand(DeviceLink& link, std::array<std::uint8_t, 5>* value, int direction);
// Data parameter (0x100).
int DataParameterCommand(DeviceLink& link, std::int32_t* value, int direction);
// Build information (0x8000000), at most 16 characters.
int QuenBuildCommand(DeviceLink& link, FixedText<17>* value, int direction);
// Trait (0x8): read only; emulated for instruments that cannot report it.
int TraitCommand(DeviceLink& link, std::uint32_t* value, int direction);
// Radio mode (0x200).
int RmodeCommand(DeviceLink& link, std::int32_t* value, int direction);

// ADC calibration factors of `range` (0x2000000 for range 1, 0x4000000 for
// range 2): reading returns -1 when the factors read are not valid.
int ADCcalCommand(DeviceLink& link, int range, AdcFactors* slopes, AdcFactors* offsets,
                  int direction);

// The radio settings of an instrument that carries a radio module: channel,
// subchannel, module version. `mask` in: the items wanted (0x400, 0x800,
// 0x1000); out: those that succeeded. Destinations may be null.
int MSRadioCommand(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
                   FixedText<9>* version, int direction, std::uint32_t* mask);

// Reads (into the link's info, then copied to `info`) or writes (from `info`)
// the settings named by the haveMask bits in `mask`; `mask` comes back with
// the bits that succeeded. -35 when some failed; ends early only on an echo
// (-32), an active relay (-33), an empty name (-36), a lost instrument that
// could not be reconnected (-21), an unsupported old model (-13) or
// cancellation (-40).
int DeviceSettings(DeviceLink& link, DeviceInfo* info, std::uint32_t* mask, int direction);

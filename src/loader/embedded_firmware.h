#pragma once
// The firmware image this build carries, made at build time from the TI-Text
// file named in firmware/embedded_firmware.cmake, together with the two check
// numbers that come with that file.

#include <array>
#include <cstdint>
#include <string_view>

struct EmbeddedFirmware {
    std::string_view name; // display name, "TCD 1.04"
    std::uint8_t type;     // DeviceType code
    std::string_view text; // image text
    std::array<std::int32_t, 16> vectors;
    std::uint32_t checkLength; // the length the image text must have
    std::int64_t checkSum;     // the sum its character codes must give
};

const EmbeddedFirmware& EmbeddedFirmwareImage();

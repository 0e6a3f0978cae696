#pragma once
// The firmware images built into the updater, made at build time from the
// TI-Text files named in firmware/embedded_firmware.cmake, each with the two
// check numbers that come with its file.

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

// The instrument image (the comm device's) and the digital sensor's.
const EmbeddedFirmware& EmbeddedInstrumentFirmwareImage();
const EmbeddedFirmware& EmbeddedSensorFirmwareImage();

// True in the digital sensor build, whose own image is the sensor's.
bool DigitalSensorBuild();

// The build's own image: the instrument image, or in the digital sensor
// build the sensor image.
const EmbeddedFirmware& EmbeddedFirmwareImage();

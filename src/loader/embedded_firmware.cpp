#include "loader/embedded_firmware.h"

// QUEN_DIGITAL_SENSOR_BUILD comes from the build switch of the same name.

bool DigitalSensorBuild() {
    return QUEN_DIGITAL_SENSOR_BUILD != 0;
}

const EmbeddedFirmware& EmbeddedFirmwareImage() {
    return DigitalSensorBuild() ? EmbeddedSensorFirmwareImage() : EmbeddedInstrumentFirmwareImage();
}

// Deliberately wrong: the log layer reaching up into the device layer.
#include "device/catalogue.h"

int LayerViolation() {
    return static_cast<int>(DeviceTypeFromCode("TCD"));
}

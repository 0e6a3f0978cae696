#include "sdi12/sdi12_context.h"

int SDISetSensorAddress(Sdi12Context*, char) {
    return kSdiNoSensor;
}
int SDIGetSensorCalibration(Sdi12Context*) {
    return kSdiNoSensor;
}
int SDISetSensorCalibration(Sdi12Context*, const char*) {
    return kSdiNoSensor;
}

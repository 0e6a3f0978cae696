#include "sdi12/sdi12_context.h"

int SDIGetSensorInfo(Sdi12Context*) {
    return kSdiNoSensor;
}
int SDIGetSensorVersion(Sdi12Context*) {
    return kSdiNoSensor;
}

#include "sdi12/sdi12_context.h"

int SDISetSensorType(Sdi12Context*, std::uint8_t) {
    return kSdiNoSensor;
}
int SDIGetSensorType(Sdi12Context*) {
    return kSdiNoSensor;
}
void SDISensorTypeName(std::uint8_t, char* name) {
    name[0] = '\0';
}

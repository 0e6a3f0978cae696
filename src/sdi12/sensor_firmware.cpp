#include "sdi12/sdi12_context.h"

int SDIInvokeQuenBSL(Sdi12Context*) {
    return kSdiNoSensor;
}
int SDICheckBinary(Sdi12Context*) {
    return kSdiNoSensor;
}

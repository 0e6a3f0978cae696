#include "sdi12/sdi12_context.h"

int SDISendCommand(Sdi12Context*, const char*, char*, std::uint32_t*, int*) {
    return kSdiNoSensor;
}

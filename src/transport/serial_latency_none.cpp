// Platforms without a latency setting the program can reach: ports carry on
// as the driver set them up.

#include "transport/serial_backend.h"

namespace serial_backend {

LowLatency RequestLowLatency(PortHandle::Native, const char*) {
    return LowLatency{false, -1, 0};
}

void RestoreLatencyTimer(const char*, std::int32_t) {}

} // namespace serial_backend

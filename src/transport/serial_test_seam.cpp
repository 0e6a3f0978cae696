/*
 * Holds one process-wide modem-line recorder and context pair behind a mutex, so tests can install
 * it while backends report DTR and RTS changes.
 */
#include "transport/serial_test_seam.h"

#include <mutex>

namespace {

struct Recorder {
    ModemLineRecorder recorder = nullptr;
    void* context = nullptr;
};

std::mutex gRecorderLock;
Recorder gRecorder;

} // namespace

void SetModemLineRecorder(ModemLineRecorder recorder, void* context) {
    std::lock_guard guard(gRecorderLock);
    gRecorder = Recorder{recorder, context};
}

void RecordModemLine(std::intptr_t handle, ModemLine line, bool raised) {
    // Copying under the lock and calling outside it means a recorder that calls
    // SetModemLineRecorder cannot deadlock on the non-recursive mutex.
    Recorder current;
    {
        std::lock_guard guard(gRecorderLock);
        current = gRecorder;
    }
    if (current.recorder != nullptr) {
        current.recorder(current.context, handle, line, raised);
    }
}

#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// A signal handler can reach nothing but static storage, and of that only a
// volatile sig_atomic_t or a lock-free atomic may be written safely; this is
// the one such flag the program has. An atomic, because the runs of an update
// on several ports read it from their own threads. It is only ever read
// through InterruptSignal().
std::atomic<int> gInterruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler writes it");

extern "C" void NoteInterrupt(int signal) {
    if (gInterruptSignal != 0) {
        // A second request: the user wants out now, whatever state is left.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gInterruptSignal = signal;
}

} // namespace

InterruptWatch::InterruptWatch() {
    gInterruptSignal = 0;
    previousInt_ = InstallSignalHandler(SIGINT, &NoteInterrupt);
    previousTerm_ = InstallSignalHandler(SIGTERM, &NoteInterrupt);
}

InterruptWatch::~InterruptWatch() {
    InstallSignalHandler(SIGINT, previousInt_);
    InstallSignalHandler(SIGTERM, previousTerm_);
}

int InterruptSignal() {
    return gInterruptSignal;
}

int InterruptExitCode(int signal) {
    return 128 + signal;
}

const char* InterruptName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : "Ctrl-C";
}

#pragma once
// Lets tests see the modem-line calls that a pseudo-terminal cannot show:
// ptys answer DTR changes with ENOTTY, so the calls are recorded instead.

#include <cstdint>

enum class ModemLine { Dtr, Rts };
using ModemLineRecorder = void (*)(void* context, std::intptr_t handle, ModemLine line,
                                   bool raised);

// Installs (or with null removes) the recorder; it runs before the ioctl.
void SetModemLineRecorder(ModemLineRecorder recorder, void* context);

// Called by the backends before each modem-line change.
void RecordModemLine(std::intptr_t handle, ModemLine line, bool raised);

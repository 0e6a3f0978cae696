#pragma once
// Bringing an instrument into its loader and opening a loader connection.

#include "loader/bsl_context.h"

#include <cstdint>

// Opens `portName`, brings the instrument into its loader (whether it runs its
// firmware or already waits in the loader) and reads the loader's version.
// Returns the loader version (positive) or a negative code; a failure leaves
// the port closed.
int BSLConnect(BSLContext* context, const char* portName, std::uint32_t loaderBaud,
               bool showProgress, std::uint32_t tries);

// Asks the running firmware to restart into its loader, then opens the loader
// connection at `loaderBaud`. 1 when a connection is open, else a negative code.
int BSLInvocation(BSLContext* context, std::uint32_t loaderBaud);

// Opens a connection with a loader that already waits. 1, or a negative code.
int BSLAttach(BSLContext* context);

// Probes the line once: -80 the loader is active, -81 it waits for a
// connection, -21 nothing recognisable, or a port failure. Leaves the port open.
int BSLCheck(BSLContext* context, const char* portName, std::uint32_t loaderBaud);

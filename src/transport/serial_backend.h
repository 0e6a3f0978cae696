#pragma once
// The operating-system side of SerialChannel, one implementation per platform
// (serial_posix.cpp, serial_win32.cpp). Functions return 0 or a positive
// operating-system error code; SerialChannel turns codes into statuses and log lines.

#include "transport/serial_channel.h"

#include <cstdint>

namespace serial_backend {

// Opens the named port exclusively for reading and writing.
int Open(const char* name, PortHandle& handle);
int Close(PortHandle::Native handle);
int SetQueueSizes(PortHandle::Native handle, std::uint32_t in, std::uint32_t out);
// Reads the current line settings (proves the device is a serial port).
int ReadLineSettings(PortHandle::Native handle);
// 8N1, binary, no flow control, DTR and RTS enabled, at `baud`.
int ApplyLineSettings(PortHandle::Native handle, std::uint32_t baud);
// Reads return waiting bytes at once, or wait at most 100 ms for the first one.
int ApplyTimeouts(PortHandle::Native handle);
// Changes only the baud rate of an open port.
int SetBaud(PortHandle::Native handle, std::uint32_t baud);
void SetDtr(PortHandle::Native handle, bool raised);
void ClearErrors(PortHandle::Native handle);
void DiscardInput(PortHandle::Native handle);
// Waits at most 100 ms for the first byte, then returns what is waiting.
int Read(PortHandle::Native handle, void* destination, std::uint32_t capacity,
         std::uint32_t* received);
// Writes within 100 ms plus 10 ms a byte.
int Write(PortHandle::Native handle, const void* data, std::uint32_t count, std::uint32_t* written);

// What became of the request for low latency on an open port.
struct LowLatency {
    bool driverFlag = false;      // the driver passes received bytes on at once
    std::int32_t previousMs = -1; // the adapter's latency timer before it was lowered, or -1
    int error = 0;                // why the driver flag could not be set, when it could not
};
// Asks the driver to hand received bytes over without delay, and lowers a USB
// adapter's latency timer to 1 ms where the driver has one and it may be
// written (serial_latency_*.cpp). Ports without either carry on unchanged.
LowLatency RequestLowLatency(PortHandle::Native handle, const char* name);
// Puts a latency timer lowered by RequestLowLatency back.
void RestoreLatencyTimer(const char* name, std::int32_t latencyMs);

SerialFault FaultOf(int errorCode);
// What the user can do to be allowed to open the port.
std::string PermissionAdvice(std::string_view portName);

} // namespace serial_backend

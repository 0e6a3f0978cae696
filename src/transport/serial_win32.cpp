// Win32 serial backend: the comm API on \\.\NAME. Built with the Windows port.

#include "transport/serial_backend.h"
#include "transport/serial_test_seam.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

// Compared byte for byte, so only this exact spelling counts as already prefixed.
constexpr std::string_view kDeviceNamespace = "\\\\.\\";

// COM1 to COM9 open by their bare names as well, COM10 and above only through
// the device namespace, so every port is opened as \\.\NAME.
std::string DevicePath(const char* name) {
    const std::string_view given(name);
    // A name that already carries the prefix is used as given, so "\\.\COM12" is not doubled;
    // "COM12" becomes "\\.\COM12".
    if (given.substr(0, kDeviceNamespace.size()) == kDeviceNamespace) {
        return std::string(given);
    }
    return std::string(kDeviceNamespace) + name;
}

HANDLE H(PortHandle::Native handle) {
    return reinterpret_cast<HANDLE>(handle);
}
int LastError() {
    return static_cast<int>(::GetLastError());
}

} // namespace

namespace serial_backend {

int Open(const char* name, PortHandle& handle) {
    // Share mode 0 asks for exclusive access, so a port another program holds fails here. No
    // overlapped flag is given, so ReadFile and WriteFile block for the times ApplyTimeouts sets.
    HANDLE h = ::CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    // From here the PortHandle owns the handle and closes it when dropped.
    handle = PortHandle(reinterpret_cast<PortHandle::Native>(h));
    return 0;
}

int Close(PortHandle::Native handle) {
    return ::CloseHandle(H(handle)) ? 0 : LastError();
}

int SetQueueSizes(PortHandle::Native handle, std::uint32_t in, std::uint32_t out) {
    return ::SetupComm(H(handle), in, out) ? 0 : LastError();
}

// Only whether GetCommState succeeds matters, which shows the handle is a comm device; the
// settings read are discarded.
int ReadLineSettings(PortHandle::Native handle) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return ::GetCommState(H(handle), &dcb) ? 0 : LastError();
}

// Starts from the driver's current DCB, so fields not set here keep their values. fAbortOnError 0
// keeps a line error from stopping later reads and writes, and DTR and RTS stay raised.
int ApplyLineSettings(PortHandle::Native handle, std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle), &dcb)) {
        return LastError();
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fAbortOnError = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return ::SetCommState(H(handle), &dcb) ? 0 : LastError();
}

// With both read values at MAXDWORD, a read returns at once with any bytes waiting, or waits up to
// 100 ms for the first byte. This matches the POSIX poll interval. A write may take 100 plus 10 ms
// per byte, so 64 bytes get 740 ms, the same deadline as the POSIX Write.
int ApplyTimeouts(PortHandle::Native handle) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 100;
    return ::SetCommTimeouts(H(handle), &timeouts) ? 0 : LastError();
}

// Only the baud is replaced; the other line settings come from the driver's current state.
int SetBaud(PortHandle::Native handle, std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    (void)::GetCommState(H(handle), &dcb);
    dcb.BaudRate = baud;
    return ::SetCommState(H(handle), &dcb) ? 0 : LastError();
}

// The recorder hears of the change before the call, whose result is not checked.
void SetDtr(PortHandle::Native handle, bool raised) {
    RecordModemLine(handle, ModemLine::Dtr, raised);
    (void)::EscapeCommFunction(H(handle), raised ? SETDTR : CLRDTR);
}

// Resets the port's error flags; the error bits read back are dropped.
void ClearErrors(PortHandle::Native handle) {
    DWORD errors = 0;
    (void)::ClearCommError(H(handle), &errors, nullptr);
}

void DiscardInput(PortHandle::Native handle) {
    (void)::PurgeComm(H(handle), PURGE_RXCLEAR);
}

// *received is set even when ReadFile fails, so a partial count stays visible.
int Read(PortHandle::Native handle, void* destination, std::uint32_t capacity,
         std::uint32_t* received) {
    DWORD count = 0;
    const BOOL ok = ::ReadFile(H(handle), destination, capacity, &count, nullptr);
    *received = count;
    if (!ok) {
        return LastError();
    }
    // A quiet line and a vanished device both read zero bytes. ClearCommError fails only for the
    // latter here, and its error becomes the status.
    if (count == 0) {
        // Some drivers answer reads of a device that went away with silence
        // (wine's pseudo-terminals do); its status tells the two apart.
        DWORD errors = 0;
        if (!::ClearCommError(H(handle), &errors, nullptr)) {
            return LastError();
        }
    }
    return 0;
}

// *written holds what went out even when WriteFile reports failure.
int Write(PortHandle::Native handle, const void* data, std::uint32_t count,
          std::uint32_t* written) {
    DWORD sent = 0;
    const BOOL ok = ::WriteFile(H(handle), data, count, &sent, nullptr);
    *written = sent;
    return ok ? 0 : LastError();
}

// Only PortMissing, PortInUse, PortGone and Other come from this mapping. Any number not listed is
// Other.
SerialFault FaultOf(int errorCode) {
    switch (errorCode) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
        return SerialFault::PortMissing;
    case ERROR_ACCESS_DENIED: // what Windows answers for a port another program holds
    case ERROR_SHARING_VIOLATION:
        return SerialFault::PortInUse;
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_READY: // a pseudo-terminal whose far end closed, under wine
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
        return SerialFault::PortGone;
    default:
        return SerialFault::Other;
    }
}

// The port name is not used; there is no group to name, so the sentence is fixed.
std::string PermissionAdvice(std::string_view) {
    return "Ask your administrator for access to the port.";
}

} // namespace serial_backend

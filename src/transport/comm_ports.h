#pragma once
// The computer's serial ports, each with a readable description, for the
// port list of the window and `quenbsl-cli ports`.

#include "base/fixed_text.h"

#include <cstdint>
#include <string>

struct CommPortInfo {
    FixedText<64> portName;      // what is opened and remembered, e.g. /dev/ttyUSB0
    FixedText<64> displayName;   // the text shown in the list
    FixedText<64> location;      // USB product text; empty for probed ports
    std::int32_t portNumber = 0; // the number that ends the device name
    // USB adapters: the vendor and product IDs and the serial number the
    // adapter reports (0 and empty for other ports).
    std::uint16_t usbVendorId = 0;
    std::uint16_t usbProductId = 0;
    FixedText<64> usbSerialNumber;
    bool mayOpen = true; // false when this user lacks the permission to open it
};

inline constexpr int kPortListMissing = -10;
inline constexpr int kPortListNoRoom = -11;

// Where the system describes its devices; tests point these at fixture trees.
struct PortRoots {
    std::string sysfs = "/sys"; // /sys/class/tty/<name>/device ...
    std::string dev = "/dev";   // device nodes and /dev/serial/by-id links
};

// Fills `list` (capacity in `*count`, entries filled out). With `findAll` the
// usual device names are also probed by opening them. Returns -10 for a missing
// list or count, -11 for a capacity of 0, else the number of ports the system's
// device list reported (or 1 when there was no device list to ask).
int CommPortEnum(CommPortInfo* list, std::uint32_t* count, bool findAll);
int CommPortEnum(CommPortInfo* list, std::uint32_t* count, bool findAll, const PortRoots& roots);

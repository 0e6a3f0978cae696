#pragma once
// The operating-system side of the port list, one file per platform
// (ports_linux.cpp, ports_win32.cpp).

#include "transport/comm_ports.h"

#include <string>
#include <vector>

namespace port_discovery {

// Fills up to `capacity` entries from the system's device list; returns the
// number filled, or -1 when there is no device list to ask.
int ListPorts(CommPortInfo* list, std::uint32_t capacity, const PortRoots& roots);

// A port name worth probing, with its number.
struct Candidate {
    std::string portName;
    std::int32_t portNumber;
};
// The usual port names, in the order they are probed.
std::vector<Candidate> ProbeCandidates(const PortRoots& roots);

// Whether a port of that name exists: it opens, or it is in use or not ours to open.
bool PortExists(const std::string& portName);

// Whether this user may open the port (false only when permission is lacking).
bool MayOpen(const std::string& portName);

// The name shown before a port's description (the short device name on Linux).
std::string ShortName(const std::string& portName);

} // namespace port_discovery

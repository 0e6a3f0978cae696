#pragma once
// The ports the window offers: the computer's serial ports, and for working
// with the simulator the ports named in QUENBSL_PORTS (paths separated by
// ':'), which a pseudo-terminal never appears among.

#include "transport/comm_ports.h"

#include <functional>
#include <vector>

inline constexpr std::uint32_t kPortListSize = 16;

using PortLister = std::function<std::vector<CommPortInfo>(bool findAll)>;

// CommPortEnum with room for 16 ports, then the QUENBSL_PORTS entries while
// there is room. Empty when there are none.
std::vector<CommPortInfo> ListWindowPorts(bool findAll);

// An entry for a port the system does not describe: its path is both names.
CommPortInfo NamedPort(const std::string& path);

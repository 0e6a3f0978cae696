/*
 * Builds the ports the window lists: the ports CommPortEnum reports, then the paths from
 * QUENBSL_PORTS, capped at kPortListSize.
 */
#include "window/port_list.h"

#include <cstdlib>
#include <sstream>
#include <string>

CommPortInfo NamedPort(const std::string& path) {
    CommPortInfo port;
    port.portName.assign(path);
    port.displayName.assign(path);
    return port;
}

std::vector<CommPortInfo> ListWindowPorts(bool findAll) {
    std::vector<CommPortInfo> ports(kPortListSize);
    std::uint32_t count = kPortListSize;
    // A result of zero or less from the enumeration gives no system ports at all.
    if (CommPortEnum(ports.data(), &count, findAll) <= 0) {
        count = 0;
    }
    ports.resize(count);
    if (const char* extra = std::getenv("QUENBSL_PORTS"); extra != nullptr) {
        std::istringstream paths(extra);
        for (std::string path; std::getline(paths, path, ':');) {
            // Empty segments are skipped, so "a::b" adds a and b, and entries beyond kPortListSize
            // in total are dropped.
            if (!path.empty() && ports.size() < kPortListSize) {
                ports.push_back(NamedPort(path));
            }
        }
    }
    return ports;
}

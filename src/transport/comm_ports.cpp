#include "transport/comm_ports.h"

#include "transport/port_discovery.h"

#include <algorithm>

namespace {

// The same device may be listed under a stable alias and probed under its own name.
bool Listed(const CommPortInfo* list, std::uint32_t count, const std::string& portName) {
    const std::string device = port_discovery::ShortName(portName);
    return std::any_of(list, list + count, [&](const CommPortInfo& entry) {
        return port_discovery::ShortName(std::string(entry.portName.view())) == device;
    });
}

// The maker's adapters get names a user recognises.
void NameMakersAdapter(CommPortInfo& entry) {
    const std::string shortName = port_discovery::ShortName(std::string(entry.portName.view()));
    const std::string_view display = entry.displayName.view();
    if (display.find("Quenta USB") != std::string_view::npos && !entry.location.empty()) {
        entry.displayName.assign(shortName + " " + std::string(entry.location.view()));
    } else if (display.find("MaxStream PKG-U") != std::string_view::npos ||
               display.find("Digi PKG-U") != std::string_view::npos) {
        entry.displayName.assign(shortName + " Quenta USB Rx1");
    }
}

} // namespace

int CommPortEnum(CommPortInfo* list, std::uint32_t* count, bool findAll) {
    return CommPortEnum(list, count, findAll, PortRoots{});
}

int CommPortEnum(CommPortInfo* list, std::uint32_t* count, bool findAll, const PortRoots& roots) {
    if (list == nullptr || count == nullptr) {
        return kPortListMissing;
    }
    const std::uint32_t capacity = *count;
    if (capacity == 0) {
        return kPortListNoRoom;
    }
    std::fill(list, list + capacity, CommPortInfo{});

    const int listed = port_discovery::ListPorts(list, capacity, roots);
    *count = listed > 0 ? static_cast<std::uint32_t>(listed) : 0;
    if (listed < 0) {
        findAll = true; // no device list: probing is all there is
    }
    if (findAll) {
        for (const port_discovery::Candidate& candidate : port_discovery::ProbeCandidates(roots)) {
            if (*count >= capacity) {
                break;
            }
            if (Listed(list, *count, candidate.portName) ||
                !port_discovery::PortExists(candidate.portName)) {
                continue;
            }
            CommPortInfo& entry = list[(*count)++];
            entry.portName.assign(candidate.portName);
            entry.portNumber = candidate.portNumber;
            entry.displayName.assign(port_discovery::ShortName(candidate.portName) +
                                     " Communications Port");
        }
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        NameMakersAdapter(list[i]);
    }
    return listed < 0 ? 1 : listed;
}

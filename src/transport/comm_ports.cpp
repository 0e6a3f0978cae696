#include "transport/comm_ports.h"

#include "transport/port_discovery.h"

#include <algorithm>
#include <filesystem>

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

// A probed name is shown as the user would type it; a link to a
// pseudo-terminal (a simulator, say) says so, rather than naming the pty's
// bare number.
std::string ProbedDescription(const std::string& portName) {
    const std::string own =
        std::filesystem::path(portName).filename().string() + " Communications Port";
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(portName, error);
    if (!error && target.parent_path().filename() == "pts") {
        return own + " (pseudo-terminal " + target.string() + ")";
    }
    return own;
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
            entry.displayName.assign(ProbedDescription(candidate.portName));
            entry.mayOpen = port_discovery::MayOpen(candidate.portName);
        }
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        NameMakersAdapter(list[i]);
    }
    return listed < 0 ? 1 : listed;
}

// Port discovery on Windows: the device-setup interface lists the present
// devices of the "Ports" class with their "PortName", description and location.

#include "transport/port_discovery.h"

#include "transport/serial_backend.h"

// windows.h first: setupapi.h relies on its types.
#include <windows.h>

#include <setupapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace port_discovery {
namespace {

// "COM" followed by a digit: the device is a serial port.
bool IsComName(const char* name) {
    return std::strlen(name) > 3 && std::strncmp(name, "COM", 3) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[3])) != 0;
}

bool ReadProperty(HDEVINFO devices, SP_DEVINFO_DATA* device, DWORD property, char* text,
                  DWORD size) {
    return SetupDiGetDeviceRegistryPropertyA(devices, device, property, nullptr,
                                             reinterpret_cast<BYTE*>(text), size, nullptr) != 0;
}

// "USB Serial Port (COM5)" shows as "USB Serial Port": the port's name is not repeated.
void StripPortSuffix(char* description) {
    if (char* suffix = std::strstr(description, "(COM"); suffix != nullptr) {
        *(suffix == description ? suffix : suffix - 1) = '\0';
    }
}

} // namespace

int ListPorts(CommPortInfo* list, std::uint32_t capacity, const PortRoots&) {
    GUID classes[1];
    DWORD classCount = 0;
    if (!SetupDiClassGuidsFromNameA("Ports", classes, 1, &classCount) || classCount == 0) {
        return 0;
    }
    HDEVINFO devices = SetupDiGetClassDevsA(&classes[0], nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::uint32_t count = 0;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; count < capacity && SetupDiEnumDeviceInfo(devices, index, &device);
         ++index) {
        HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        char portName[33] = {};
        DWORD size = 32;
        const bool named =
            RegQueryValueExA(key, "PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(portName),
                             &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (!named || !IsComName(portName)) {
            continue;
        }
        CommPortInfo& entry = list[count++];
        entry.portNumber = std::atoi(portName + 3);
        entry.portName.assign(portName);
        char description[66] = {};
        if (ReadProperty(devices, &device, SPDRP_DEVICEDESC, description, 65)) {
            StripPortSuffix(description);
            entry.displayName.assign(std::string(portName) + " " + description);
            char location[66] = {};
            ReadProperty(devices, &device, SPDRP_LOCATION_INFORMATION, location, 65);
            entry.location.assign(location);
        } else {
            entry.displayName.assign(std::string(portName) + " Communications Port");
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return static_cast<int>(count);
}

std::vector<Candidate> ProbeCandidates(const PortRoots&) {
    std::vector<Candidate> candidates;
    for (int n = 1; n <= 16; ++n) {
        candidates.push_back({"COM" + std::to_string(n), n});
    }
    return candidates;
}

bool PortExists(const std::string& portName) {
    PortHandle probe; // closed again when it goes
    const int error = serial_backend::Open(portName.c_str(), probe);
    // In use (access denied, sharing violation), not functioning or slow to
    // answer: it is there all the same.
    return error == 0 || error == ERROR_ACCESS_DENIED || error == ERROR_GEN_FAILURE ||
           error == ERROR_SHARING_VIOLATION || error == ERROR_SEM_TIMEOUT;
}

std::string ShortName(const std::string& portName) {
    return portName;
}

} // namespace port_discovery

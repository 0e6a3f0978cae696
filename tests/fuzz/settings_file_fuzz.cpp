// The settings-file readers over any text. The first byte picks the
// instrument type whose reader runs; what a reader accepts must survive a
// round trip: composed, read back and composed again it gives the same text.

#include "device/catalogue.h"
#include "profile/instrument_settings_file.h"
#include "profile/logger_settings_file.h"
#include "profile/sensor_settings_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// What one family does with a text: read it, and compose what was read.
struct Logger {
    DeviceType type;
    const char* typeName;
    DeviceInfo info;
    int read(std::string_view text) {
        info = DeviceInfo{};
        info.typeName.assign(typeName);
        std::uint32_t held = 0;
        const int result = ReadLoggerSettings(text, type, &info, &held);
        info.haveMask = held;
        return result;
    }
    int compose(std::string* file) const { return AppendLoggerSettings(info, file); }
};

struct Instrument {
    DeviceType type;
    InstrumentInfo info;
    int read(std::string_view text) {
        info = InstrumentInfo{};
        return ReadInstrumentSettings(text, type, &info);
    }
    int compose(std::string* file) const { return AppendInstrumentSettings(info, type, file); }
};

// The characters a sensor answers to.
bool IsSdi12Address(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct Sensor {
    Sdi12Context sdi;
    int read(std::string_view text) {
        sdi.address = '0';
        sdi.calibration.clear();
        const int result = ReadSensorSettings(text, &sdi);
        FuzzCheck(result < 0 || IsSdi12Address(sdi.address), "a sensor address no sensor has");
        return result;
    }
    int compose(std::string* file) const { return AppendSensorSettings(sdi, file); }
};

[[noreturn]] void Fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "settings round trip: %s\n--- first\n%s\n--- second\n%s\n", what,
                 first.c_str(), second.c_str());
    std::abort();
}

template <typename Family>
void RoundTrip(Family family, std::string_view text) {
    if (family.read(text) < 0) {
        return;
    }
    std::string first;
    if (family.compose(&first) < 0) {
        return; // a value that cannot be written is refused, not written wrong
    }
    if (family.read(first) < 0) {
        Fail("the composed text does not read back", first, "");
    }
    std::string second;
    if (family.compose(&second) < 0 || second != first) {
        Fail("the text changed on the way", first, second);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int pick = data[0] % 16;
    if (pick == 0) {
        RoundTrip(Logger{DeviceType::KV30, "Kv30", {}}, text);
    } else if (pick == 1) {
        RoundTrip(Logger{DeviceType::KV3B, "Kv3b", {}}, text);
    } else if (pick == 2) {
        RoundTrip(Logger{DeviceType::FH, "FieldHub", {}}, text);
    } else if (pick == 3) {
        RoundTrip(Sensor{}, text);
    } else {
        // 4 to 15: every instrument type, the loggers' own among them.
        RoundTrip(Instrument{static_cast<DeviceType>(pick), {}}, text);
    }
    return 0;
}

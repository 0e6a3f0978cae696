#pragma once
// Puts the process in another time zone (the TZ variable) for as long as it
// lives, and the old zone back afterwards. Zones are given the POSIX way with
// a name of three letters and the offset west of UTC ("IST-5:30"), the form
// both the GNU and the Windows C runtimes read.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const char* zone) {
        if (const char* saved = std::getenv("TZ"); saved != nullptr) {
            saved_ = saved;
        }
        Set(zone);
    }
    ~TimeZoneOverride() { Set(saved_ ? saved_->c_str() : nullptr); }
    TimeZoneOverride(const TimeZoneOverride&) = delete;
    TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

private:
    // Null removes the variable: the system's own zone.
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr) {
            ::setenv("TZ", zone, 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
#endif
    }

    std::optional<std::string> saved_;
};

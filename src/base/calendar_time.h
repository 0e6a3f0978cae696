#pragma once
// Broken-down local and UTC time of a calendar time, thread-safe on every
// platform: the C library's localtime and gmtime share one static result.

#include <ctime>

// Fills `out` with `t` as local time; false when the time cannot be converted.
inline bool LocalCalendarTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Fills `out` with `t` as UTC; false when the time cannot be converted.
inline bool UtcCalendarTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return gmtime_s(&out, &t) == 0;
#else
    return gmtime_r(&t, &out) != nullptr;
#endif
}

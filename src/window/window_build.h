#pragma once
// What a build of the window serves: the type whose image it carries (the
// TCD's, or the digital sensor's), and whether Start updates a digital sensor
// through the comm device instead of the instrument itself.

#include "device/catalogue.h"

struct WindowBuild {
    DeviceType buildType = DeviceType::TCD;
    bool digitalSensorBuild = false;
};

inline constexpr WindowBuild kStandardBuild{DeviceType::TCD, false};
inline constexpr WindowBuild kSensorBuild{DeviceType::TERRO_TE, true};

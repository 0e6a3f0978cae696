#pragma once
// What a build of the window serves: the instrument type whose name and
// image it carries, and whether Start updates a digital sensor through the
// comm device instead of the instrument itself.

#include "device/catalogue.h"

struct WindowBuild {
    DeviceType buildType = DeviceType::TCD;
    bool digitalSensorBuild = false;
};

inline constexpr WindowBuild kStandardBuild{DeviceType::TCD, false};
inline constexpr WindowBuild kSensorBuild{DeviceType::TCD, true};

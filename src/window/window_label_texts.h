#pragma once
// The texts of the window's labels, and every text each label can show in a
// build: the window reserves room for the longest, and the fit test measures
// each against its label. Free of any window toolkit, so another window of
// the same program can share them.

#include "window/window_build.h"

#include <string>
#include <string_view>
#include <vector>

// "This utility updates " + name + " firmware to"
std::string UpdatesText(std::string_view name);
// "Connect to " + name + " with Comm Port"
std::string CommLabelText(std::string_view name);
// What the digital sensor build names in commLabel and lblConnect: the comm
// device the sensor is reached through.
inline constexpr std::string_view kSensorCommLabelName = "TCD and Digital Sensor";
inline constexpr std::string_view kCommDeviceName = "TCD";
// The About item: the About box's title with its mnemonic.
std::string AboutItemText(std::string_view name);

// The labels whose texts change, by object name, and what each can show.
struct LabelTexts {
    std::string label; // the control's name: "userText1", "statusText", ...
    std::vector<std::string> texts;
};

// How a window was started: the build and whether firmware files may be
// opened (-rep or -factory) and the factory items shown (-factory).
struct WindowMode {
    WindowBuild build;
    bool repMode = false;
    bool factoryMode = false;
};

// Every text of every changing label in `mode`: the names of the build (both
// sensor types in the factory mode of the sensor build), of every type in
// the catalogue once files may be opened, every status line of both update
// sequences and each state of the connect line. `imageName` is the build's
// own image.
std::vector<LabelTexts> WindowLabelTexts(const WindowMode& mode, std::string_view imageName);

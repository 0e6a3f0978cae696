/*
 * Gathers, for each named window label, every text that label can show in a given mode. Instrument
 * names come from the build, from factory mode and from rep mode. Each name is expanded into the
 * update, connect, comm and status phrasings, while AddOnce keeps each label's list free of
 * repeats in first-seen order. Rep mode also adds every device type's code word with
 * kLongestFileVersion and its comm label. A few fixed labels close the list.
 */
#include "window/window_label_texts.h"

#include "update/update_texts.h"

#include "device/catalogue.h"
#include "sdi12/sdi12_context.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

// A firmware file's version as the window shows it in userText2.
constexpr std::string_view kLongestFileVersion = " 99.99";

std::string SensorName(std::uint8_t type) {
    // The buffer starts zeroed, so the name is terminated even if SDISensorTypeName writes fewer
    // characters.
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(type, name.data());
    return name.data();
}

// A linear search, which is enough for a few dozen texts; an existing text keeps its first
// position.
void AddOnce(std::vector<std::string>& texts, std::string text) {
    for (const std::string& known : texts) {
        if (known == text) {
            return;
        }
    }
    texts.push_back(std::move(text));
}

// The instrument names the window can show in `mode`.
std::vector<std::string> InstrumentNames(const WindowMode& mode) {
    std::vector<std::string> names;
    // A sensor build names the 4TR sensor, adding the TXTM in factory mode, while any other build
    // names its own type.
    if (mode.build.digitalSensorBuild) {
        AddOnce(names, SensorName(kSensor4TR));
        if (mode.factoryMode) {
            AddOnce(names, SensorName(kSensorTXTM));
        }
    } else {
        AddOnce(names, DeviceTypeName(mode.build.buildType));
    }
    if (mode.repMode) {
        // Rep mode adds every device type from value 1 up to End, skipping value 0.
        for (int type = 1; type < static_cast<int>(DeviceType::End); ++type) {
            AddOnce(names, DeviceTypeName(static_cast<DeviceType>(type)));
        }
    }
    return names;
}

std::vector<std::string> StatusLines(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        // Three status lines carry the instrument's name, so each name gets its own copy of them.
        AddOnce(lines, StatusConnecting(name));
        AddOnce(lines, StatusSavingSettings(name));
        AddOnce(lines, StatusRestarting(name));
    }
    for (std::string line :
         {StatusCheckingBattery(), StatusStartingLoader(), StatusErasing(), StatusUploading(),
          StatusCheckingFirmware(), StatusRestoring(), StatusErasingData(),
          StatusCheckingCommDeviceBattery(), StatusSavingSensorSettings(),
          StatusSuccess(std::numeric_limits<std::uint32_t>::max())}) {
        AddOnce(lines, std::move(line));
    }
    return lines;
}

} // namespace

std::string UpdatesText(std::string_view name) {
    return "This utility updates " + std::string(name) + " firmware to";
}

std::string CommLabelText(std::string_view name) {
    return "Connect to " + std::string(name) + " with Comm Port";
}

std::string AboutItemText(std::string_view name) {
    return "&About " + std::string(name) + " Firmware Updater";
}

std::vector<LabelTexts> WindowLabelTexts(const WindowMode& mode, std::string_view imageName) {
    const std::vector<std::string> names = InstrumentNames(mode);
    LabelTexts updates{"userText1", {}};
    LabelTexts image{"userText2", {std::string(imageName)}};
    LabelTexts connect{"lblConnect", {}};
    LabelTexts comm{"commLabel", {}};
    // In the sensor build the connect label also names the comm device, and the comm label uses
    // the sensor's comm name.
    if (mode.build.digitalSensorBuild) {
        AddOnce(connect.texts, ConnectLabelIdle(kCommDeviceName));
        AddOnce(comm.texts, CommLabelText(kSensorCommLabelName));
    }
    for (const std::string& name : names) {
        AddOnce(updates.texts, UpdatesText(name));
        AddOnce(connect.texts, ConnectLabelIdle(name));
        AddOnce(connect.texts, ConnectLabelRunning(name));
        AddOnce(connect.texts, ConnectLabelDone(name));
    }
    if (mode.repMode) {
        // A file switches the window to its type: its code word and version
        // in userText2, its name in commLabel.
        for (int type = 1; type < static_cast<int>(DeviceType::End); ++type) {
            const auto each = static_cast<DeviceType>(type);
            // Each type's code word is followed by kLongestFileVersion, the version as userText2
            // shows a file's.
            AddOnce(image.texts, DeviceTypeCode(each) + std::string(kLongestFileVersion));
            AddOnce(comm.texts, CommLabelText(DeviceTypeName(each)));
        }
    } else if (!mode.build.digitalSensorBuild) {
        // In a standard build without rep mode, names holds only the build type's name, so the
        // comm label has one text.
        AddOnce(comm.texts, CommLabelText(names.front()));
    }
    // The last three labels hold fixed texts, whatever the mode.
    return {updates,
            image,
            connect,
            comm,
            {"statusText", StatusLines(names)},
            {"newSN", {"New Serial Number"}},
            {"Label1", {"Status:"}}};
}

/*
 * Builds the updater's Help, About and firmware-file messages by joining fixed text with the
 * caption, type name, version or file name passed in. Join concatenates the pieces in order.
 * FileErrorText picks its wording from the loader's result code, with a generic message and the
 * number for any other result.
 */
#include "window/window_texts.h"

namespace {

// The two loader results with a message of their own; every other result gets the generic text.
constexpr int kNotFirmware = -100;
constexpr int kNoMemory = -60;

constexpr std::string_view kProductLine = "Quenta Instrument Firmware Updater";
// Ends the Help text, after the troubleshooting paragraph.
constexpr std::string_view kContactBlock = "Quenta Devices, Inc\n"
                                           "1420 Harbor Light Road\n"
                                           "Port Avery, WA 98000, USA\n"
                                           "Telephone: +1 360 555 0142\n"
                                           "Fax: +1 360 555 0143\n"
                                           "E-mail: support@quenta-devices.example\n"
                                           "Web: www.quenta-devices.example\n";
constexpr std::string_view kClosingLine = "Copyright Quenta Devices, Inc. All rights reserved.";

// Each part is appended in order, and an empty list gives an empty string; temporaries such as
// std::to_string's result live until the full call ends.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

} // namespace

// The data-loss paragraph appears only when updateErasesData is true; the caption appears once,
// and the name appears throughout the steps and warnings.
std::string HelpText(std::string_view caption, std::string_view name, bool updateErasesData) {
    std::string text =
        Join({"The ", caption, " replaces the firmware that operates your ", name, ".\n",
              "Following the simple steps will help ensure a successful "
              "update.\n\n"});
    if (updateErasesData) {
        text += Join({"WARNING: Updating the firmware in your ", name,
                      " will erase any stored measurement data.\n",
                      "Please download any measurement data stored in your", name,
                      " that you want to save.\n\n"});
    }
    text += Join(
        {"Before beginning these steps, please make sure your instrument is powered on.\n\n",
         "Step 1. Connect your ",
         name,
         " to an available serial communication port ",
         "on your computer.\n\n",
         "Step 2. Select the correct serial port from the Comm Port control.\n\n",
         "Step 3. Click the \"Start\" button. The updater shows progress in the Status area.\n\n",
         "WARNING: Do not disconnect your ",
         name,
         " from the computer while the updater is running.\n",
         "An incomplete firmware update could leave your ",
         name,
         " unusable.\n\n",
         "WARNING: Do not quit the ",
         name,
         " Firmware Updater while the updater is running.\n",
         "An incomplete firmware update could leave your ",
         name,
         " unusable.\n\n",
         "Step 4. Once the update is complete, you can disconnect your ",
         name,
         " from the computer.\n",
         "Please verify your ",
         name,
         " configuration is correct. ",
         "Enjoy using the updated firmware version.\n\n",
         "If you have trouble with this ",
         name,
         " Firmware Updater, Please contact Quenta or\n",
         "an authorized Quenta Distributor for help:\n\n",
         kContactBlock});
    return text;
}

// Example: name "TCD" gives "About TCD Firmware Updater".
std::string AboutTitle(std::string_view name) {
    return Join({"About ", name, " Firmware Updater"});
}

// The engine version is the caller's file version; the protocol version is kProtocolVersion.
std::string AboutText(std::string_view fileVersion) {
    return Join({kProductLine, "\n\n", "QuenBSL Engine version ", fileVersion,
                 "\nCommunication Protocol version ", kProtocolVersion, "\n\n", kClosingLine});
}

// Example: -100 gives the invalid-file text, -60 the out-of-memory text, and -5 the generic text
// ending "Error -5".
std::string FileErrorText(std::string_view caption, std::string_view shortName, int result) {
    if (result == kNotFirmware) {
        return Join({"The file \"", shortName, "\" is not a valid firmware file.\n",
                     "Please choose a new firmware file to open."});
    }
    if (result == kNoMemory) {
        return Join({"The ", caption, " ran out of memory opening \"", shortName, "\".\n",
                     "Please restart this application and try again."});
    }
    return Join({"The ", caption, " could not opening \"", shortName, "\".\n",
                 "Please try again.\nError ", std::to_string(result)});
}

std::string FileNameErrorText(std::string_view caption, std::string_view shortName,
                              std::string_view typeName) {
    // The type name is inserted in quotes.
    return Join({"The ", caption, " could not detirmine the instrument type\nfrom the ",
                 "file name \"", shortName, "\".\n\n",
                 "Instrument type set to the default (for this build): \"", typeName, "\"."});
}

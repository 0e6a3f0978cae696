#pragma once
// The steps of an update run, in the order a whole instrument update passes
// through them. The engine tells its front ends each step as it enters it, so
// that no front end has to guess the step from a status text.

#include <cstdint>
#include <string_view>

enum class UpdateStep : std::uint8_t {
    Identify,  // connecting and identifying
    Checks,    // type, version and battery
    Save,      // reading and saving the settings
    Loader,    // entering the firmware loader
    Erase,     // erasing the flash (bytes erased of the flash)
    Write,     // writing the firmware (bytes written of the image)
    Vectors,   // writing the vector table
    Restart,   // waiting for the new firmware to start
    Check,     // checking the new firmware
    Restore,   // restoring the settings
    Clock,     // setting the clock
    DataErase, // erasing the old data
    Done,
};

// The step's name in JSON and in the error log: "identify", "data-erase".
std::string_view UpdateStepName(UpdateStep step);

// Where a run left the instrument, for the words after a failure.
enum class InstrumentState : std::uint8_t {
    OldFirmware, // nothing was erased
    InLoader,    // in its loader, its flash erased or partly written
    NewFirmware, // programmed and restarted
};

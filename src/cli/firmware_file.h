#pragma once
// Loading a TI-Text firmware file for the image and flash commands.

#include "device/catalogue.h"
#include "loader/bsl_context.h"

#include <string>

// Loads `path` into `context`; on failure prints to stderr what to do about
// it and returns false.
bool LoadFirmwareFile(BSLContext* context, const std::string& path);

// Whether BSLCreate installed the firmware image built into the program; when
// it did not, prints to stderr what to do about it and returns false.
bool EmbeddedImageInstalled(const BSLContext& context);

// Whether the context's image fits the memory that the loader of `identity`'s
// type writes; when it does not, prints to stderr which part of `source` does
// not fit and where it could go, and returns false.
bool ImageFitsInstrument(const BSLContext& context, const DeviceIdentity& identity,
                         const std::string& source);

#pragma once
// Loading a TI-Text firmware file for the image and flash commands.

#include "loader/bsl_context.h"

#include <string>

// Loads `path` into `context`; on failure prints to stderr what to do about
// it and returns false.
bool LoadFirmwareFile(BSLContext* context, const std::string& path);

// Whether BSLCreate installed the firmware image built into the program; when
// it did not, prints to stderr what to do about it and returns false.
bool EmbeddedImageInstalled(const BSLContext& context);

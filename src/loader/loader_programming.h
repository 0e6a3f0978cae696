#pragma once
// Replacing an instrument's firmware through an open loader connection: erase
// the information memory and the main flash, send the image text, then the
// interrupt vectors. Each command is attempted up to `tries` times.

#include "device/catalogue.h"
#include "loader/bsl_context.h"

#include <cstdint>

// A main-flash segment: what one erase command clears, and the unit the erase
// progress reports count.
inline constexpr std::uint32_t kBSLFlashSegmentBytes = 512;

// Erases `count` information-memory segments of `size` bytes from `start`.
int BSLEraseINFO(BSLContext* context, std::uint32_t start, std::uint32_t count, std::uint32_t size,
                 bool fiveDigits);

// The main-flash address erased after `address`: 512 bytes on, past
// 0xFA00..0xFFFF (the loader's area and the vectors) to 0x10000.
std::uint32_t BSLNextEraseAddress(std::uint32_t address);

// Erases the 512-byte main-flash segments from `from` up to `to` (exclusive),
// never 0xFA00..0xFFFF; -11 when `from` lies there, -40 when stopped.
int BSLEraseFlash(BSLContext* context, std::uint32_t from, std::uint32_t to, bool fiveDigits);

// Sends the image text: "@" per segment (4 or 5 address digits), "W" blocks of
// at most 512 characters. -10 without an image, -40 when stopped.
int BSLSendFirmware(BSLContext* context, bool fiveDigits);

// Programs the 16 interrupt vectors.
int BSLSendVectors(BSLContext* context);

// The steps of a reflash, in their order.
enum class BSLStep { EraseInfo, EraseFlash, Write, Vectors };

// Runs the four steps with the layout of `identity` (information segments,
// main-flash range, address width) on a connected context. Returns the last
// step's positive result, or the first failure with its step in `failedStep`.
// An image that does not fit the layout (BSLCheckImage) is refused with -102
// before anything is erased.
int BSLProgram(BSLContext* context, const DeviceIdentity& identity, BSLStep* failedStep);

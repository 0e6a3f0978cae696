#pragma once
// The window's own texts: Help, About and the firmware file messages. Exact
// as the users know them, their old spellings included.

#include <cstdint>
#include <string>
#include <string_view>

// The communication protocol the updater speaks.
inline constexpr std::string_view kProtocolVersion = "1.6.4";

std::string HelpText(std::string_view caption, std::string_view name, bool updateErasesData);
std::string AboutTitle(std::string_view name);
std::string AboutText(std::string_view fileVersion);

// BSLLoadTIFile's failure `result` for the file `shortName`.
std::string FileErrorText(std::string_view caption, std::string_view shortName, int result);
// A file whose name names no instrument type; `typeName` is the build's.
std::string FileNameErrorText(std::string_view caption, std::string_view shortName,
                              std::string_view typeName);

inline constexpr std::string_view kTitleHelp = "Help";
inline constexpr std::string_view kTitleFileError = "File Error";
inline constexpr std::string_view kTitleFileNameError = "File Name Error";

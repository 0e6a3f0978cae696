#pragma once
// UTF-8 (the updater's texts) to and from UTF-16 (the Win32 API's).

#include <string>
#include <string_view>

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

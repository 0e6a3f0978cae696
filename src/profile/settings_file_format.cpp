// Writing key="value" lines.

#include "profile/settings_file_format.h"

#include "profile/settings_text.h"

#include <string>

bool AppendSettingsLine(std::string* file, std::string_view key, std::string_view value) {
    // A refused value appends nothing, so the file never holds a partial line; a number or five
    // bytes never hold a line end, so those callers ignore the result.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    file->append(key).append("=\"").append(value).append("\"\r\n");
    return true;
}

void AppendSettingsNumber(std::string* file, std::string_view key, std::int64_t value) {
    AppendSettingsLine(file, key, std::to_string(value));
}

void AppendSettingsFive(std::string* file, std::string_view key, const std::uint8_t* values) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += std::to_string(values[i]);
    }
    AppendSettingsLine(file, key, text);
}

bool SettingsHasTag(std::string_view text, std::string_view tag) {
    // Only the value of the type key is compared, exactly; a missing key gives false.
    const auto value = SettingsValue(text, "type");
    return value && *value == tag;
}

/*
 * Reads and writes the window's three saved options in one per-user registry key. Each read or
 * write opens the key through a scoped Key object, which creates the key when it is absent and
 * closes it when it goes out of scope. If the key cannot be opened, the flags read as false, the
 * port reads as nullopt, and a write does nothing.
 */
#include "ui_win32/registry_store.h"

#include "ui_win32/wide_text.h"

#include <windows.h>

namespace {

constexpr const wchar_t* kKey = L"Software\\Quenta Devices, Inc\\QuenBSL";

// The key, open for as long as this lives.
class Key {
public:
    Key() {
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            // A null handle marks the key as unusable; flag and text test it and return their
            // defaults.
            key_ = nullptr;
        }
    }
    ~Key() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    [[nodiscard]] bool flag(const wchar_t* name) const {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        // Only a nonzero DWORD counts as on; a missing value, a value of another type, or 0 all
        // read as false.
        return key_ != nullptr &&
               ::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                  &size) == ERROR_SUCCESS &&
               type == REG_DWORD && value != 0;
    }
    [[nodiscard]] std::optional<std::string> text(const wchar_t* name) const {
        // The first query passes no buffer and only learns the type and the size in bytes.
        DWORD size = 0;
        DWORD type = 0;
        if (key_ == nullptr ||
            ::RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        // The byte count is turned into characters plus one, so a string stored without its
        // terminator still ends in a null; for example, 10 bytes gives 6 wide characters.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                               &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // Cuts at the first null, which drops the terminator and any padding the extra character
        // added.
        value.resize(::wcsnlen(value.c_str(), value.size()));
        return Narrow(value);
    }
    void setFlag(const wchar_t* name, bool on) const {
        const DWORD value = on ? 1 : 0;
        ::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof value);
    }
    // The terminator is stored too: the byte count is (characters + 1) * 2, so "COM3" takes 10
    // bytes.
    void setText(const wchar_t* name, const std::string& text) const {
        const std::wstring value = Wide(text);
        ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    [[nodiscard]] bool open() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

} // namespace

WindowSettings RegistrySettingsStore::read() const {
    const Key key;
    WindowSettings settings;
    settings.findAllComms = key.flag(L"FindAllComms");
    settings.verboseLog = key.flag(L"VerboseLog");
    settings.commPort = key.text(L"CommPort");
    return settings;
}

void RegistrySettingsStore::write(const WindowSettings& settings) {
    const Key key;
    if (!key.open()) {
        return; // nothing to report: the next start takes the defaults
    }
    key.setFlag(L"FindAllComms", settings.findAllComms);
    key.setFlag(L"VerboseLog", settings.verboseLog);
    // No port is written as an empty string, so the next read returns a present but empty value
    // rather than nullopt.
    key.setText(L"CommPort", settings.commPort.value_or(""));
}

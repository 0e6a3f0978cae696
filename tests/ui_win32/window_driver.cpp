/*
 * Drives the updater as a separate Windows process from the tests. It launches the program from
 * the build's bin folder and waits for its visible top-level window of the program's class.
 * Controls are then read and clicked by dialog id, menu items are queried through a registered
 * message, and message boxes are found by title and answered. Commands are posted rather than
 * sent, so a modal box the program opens does not block the test. The destructor kills a process
 * still running. Free functions read, write and delete the program's stored options in the current
 * user's registry key.
 */
#include "window_driver.h"

#include <commctrl.h>

namespace {

// All stored options live under this key of HKEY_CURRENT_USER.
constexpr const wchar_t* kOptionsKey = L"Software\\Quenta Devices, Inc\\QuenBSL";

// Carried through EnumWindows' LPARAM. found stays nullptr until a window matches.
struct Search {
    DWORD process;
    const wchar_t* windowClass;
    std::wstring title; // empty: any
    HWND found;
};

// Returning TRUE moves on to the next window, and returning FALSE stops the enumeration at the
// first match. A class name longer than 63 characters is cut off and cannot match.
BOOL CALLBACK Match(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (owner != search.process || std::wstring(name) != search.windowClass) {
        return TRUE;
    }
    // An empty title matches a window of the right process and class whatever its caption.
    if (!search.title.empty()) {
        wchar_t title[256] = {};
        ::GetWindowTextW(window, title, 256);
        if (search.title != title) {
            return TRUE;
        }
    }
    search.found = window;
    return FALSE;
}

// Returns nullptr when no top-level window of that process, class and title exists.
HWND FindTopLevel(DWORD process, const wchar_t* windowClass, const std::wstring& title) {
    Search search{process, windowClass, title, nullptr};
    ::EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Reads at most 4095 characters; longer texts come back cut off.
std::string WindowText(HWND window) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, 4096);
    return Narrow(text);
}

} // namespace

// With a length of -1 the first call counts the terminating null, so the last resize drops it. For
// example, "COM3" gives a size of 5 and a result of length 4.
std::wstring Wide(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Mirrors Wide: the size counts the null, which is then trimmed.
std::string Narrow(const std::wstring& text) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

std::wstring ProgramsFolder() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L"\\/")); // the tests' folder
    folder.resize(folder.find_last_of(L"\\/")); // the build
    return folder + L"\\bin\\";
}

WindowDriver::WindowDriver(const std::wstring& program, const std::wstring& arguments) {
    // The path is quoted so that spaces in it do not split the command line.
    std::wstring line = L"\"" + ProgramsFolder() + program + L"\"";
    if (!arguments.empty()) {
        line += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line buffer, so it gets the string's own mutable
    // data.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process_) == 0) {
        return;
    }
    // The window must be visible as well as found. Up to 30 s are allowed for the program to
    // start.
    waitFor(
        [this] {
            window_ = FindTopLevel(process_.dwProcessId, QUEN_WINDOW_CLASS, L"");
            return window_ != nullptr && ::IsWindowVisible(window_) != 0;
        },
        std::chrono::seconds(30));
}

WindowDriver::~WindowDriver() {
    // A process that is still running is terminated with exit code 99 and given up to 5 s to go
    // before its handles are closed.
    if (process_.hProcess != nullptr) {
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.hProcess, 99);
            ::WaitForSingleObject(process_.hProcess, 5000);
        }
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
}

std::string WindowDriver::text(int id) const {
    return WindowText(::GetDlgItem(window_, id));
}

std::string WindowDriver::caption() const {
    return WindowText(window_);
}

bool WindowDriver::enabled(int id) const {
    return ::IsWindowEnabled(::GetDlgItem(window_, id)) != 0;
}

bool WindowDriver::visible(int id) const {
    return ::IsWindowVisible(::GetDlgItem(window_, id)) != 0;
}

// Asks the progress bar control for its current position.
int WindowDriver::bar() const {
    return static_cast<int>(::SendMessageW(::GetDlgItem(window_, IDC_STATUSBAR), PBM_GETPOS, 0, 0));
}

// Estimates which labels cannot show their whole text. Each one is measured with an 8-point font
// at the window's DPI, bold for the three bold labels. A label counts as clipped when the wrapped
// text needs more height or width than its client area.
std::vector<std::string> WindowDriver::clippedLabels() const {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    UINT dpi = 96;
    // GetDpiForWindow is looked up at run time, so the driver still loads on systems without it
    // and falls back to 96.
    if (const auto dpiForWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")))) {
        dpi = dpiForWindow(window_) != 0 ? dpiForWindow(window_) : dpi;
    }
    const HDC dc = ::GetDC(nullptr);
    std::vector<std::string> clipped;
    for (const int id : {IDC_USERTEXT1, IDC_USERTEXT2, IDC_LBLCONNECT, IDC_COMMLABEL, IDC_LABEL1,
                         IDC_STATUSTEXT, IDC_NEWSN}) {
        const bool bold = id == IDC_USERTEXT2 || id == IDC_LBLCONNECT || id == IDC_LABEL1;
        // A negative height asks for character height. At 96 DPI, MulDiv(8, 96, 72) gives 11, so
        // the height is -11.
        const HFONT font = ::CreateFontW(
            -::MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
            DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
        const HGDIOBJ previous = ::SelectObject(dc, font);
        const HWND label = ::GetDlgItem(window_, id);
        RECT room{};
        ::GetClientRect(label, &room);
        const std::wstring words = Wide(text(id));
        // DT_CALCRECT with DT_WORDBREAK keeps the label's width and grows the bottom to the height
        // the wrapped text needs.
        RECT needed{0, 0, room.right, 0};
        ::DrawTextW(dc, words.c_str(), static_cast<int>(words.size()), &needed,
                    DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        if (needed.bottom > room.bottom || needed.right > room.right) {
            clipped.push_back(text(id));
        }
        ::SelectObject(dc, previous);
        ::DeleteObject(font);
    }
    ::ReleaseDC(nullptr, dc);
    return clipped;
}

std::optional<WindowDriver::MenuState> WindowDriver::menuItem(int command) const {
    // The message is registered once and reused on later calls.
    static const UINT message = ::RegisterWindowMessageW(QUEN_MENU_STATE_MESSAGE);
    DWORD_PTR state = 0;
    // Waits at most 5 s for the window to answer. A timeout, or an item the window reports as not
    // shown, gives nullopt.
    if (::SendMessageTimeoutW(window_, message, static_cast<WPARAM>(command), 0, SMTO_BLOCK, 5000,
                              &state) == 0 ||
        (state & QUEN_ITEM_SHOWN) == 0) {
        return std::nullopt;
    }
    return MenuState{(state & QUEN_ITEM_ENABLED) != 0, (state & QUEN_ITEM_CHECKED) != 0};
}

// Posted rather than sent, so a modal box opened by the click does not block the test thread.
void WindowDriver::click(int id) const {
    ::PostMessageW(::GetDlgItem(window_, id), BM_CLICK, 0, 0);
}

void WindowDriver::command(int id) const {
    ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// WM_CLOSE acts like the title bar's close button, while systemClose goes through the system menu
// command.
void WindowDriver::closeBox() const {
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

void WindowDriver::systemClose() const {
    ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HWND WindowDriver::waitForBox(const std::string& title, std::chrono::seconds limit) const {
    HWND box = nullptr;
    waitFor(
        [&] {
            // Message boxes use the standard dialog class #32770. The title must match exactly.
            box = FindTopLevel(process_.dwProcessId, L"#32770", Wide(title));
            return box != nullptr;
        },
        limit);
    return box;
}

std::string WindowDriver::boxText(HWND box) {
    return WindowText(::GetDlgItem(box, 0xFFFF));
}

// Posts BN_CLICKED with the button's handle, as a real press of that button would send.
void WindowDriver::answer(HWND box, int button) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

std::optional<DWORD> WindowDriver::waitForExit(std::chrono::seconds limit) {
    const auto ms =
        static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    // Gives nullopt when the program was never started or is still running after the limit.
    if (process_.hProcess == nullptr ||
        ::WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

// Deletes the whole key, so the next start sees no stored options.
void DeleteWindowOptions() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kOptionsKey);
}

void StoreRememberedPort(const std::string& port) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return;
    }
    const std::wstring value = Wide(port);
    ::RegSetValueExW(key, L"CommPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

std::optional<DWORD> StoredFlag(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD accepts only a DWORD value. A missing value, or one of another type, gives
    // nullopt.
    if (::RegGetValueW(HKEY_CURRENT_USER, kOptionsKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                       &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> StoredText(const wchar_t* name) {
    wchar_t value[256] = {};
    // The size is in bytes. A value longer than the buffer makes the call fail and gives nullopt.
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, kOptionsKey, name, RRF_RT_REG_SZ, nullptr, value,
                       &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Narrow(value);
}

#pragma once
// Drives a window program (quenbsl.exe, quenbsl-sensor.exe) as a separate
// process, by window messages only: starts it, finds its window, reads the
// controls' texts and states, presses buttons and menu commands, and finds
// its message boxes by their captions and answers them.

#include "ui_win32/window_ids.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

class WindowDriver {
public:
    // Starts `program` (a file of the programs' folder) with `arguments`
    // and waits for its window; window() is null when it did not come.
    WindowDriver(const std::wstring& program, const std::wstring& arguments);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    [[nodiscard]] HWND window() const { return window_; }
    [[nodiscard]] std::string text(int id) const;
    [[nodiscard]] std::string caption() const;
    [[nodiscard]] bool enabled(int id) const;
    [[nodiscard]] bool visible(int id) const;
    [[nodiscard]] int bar() const;
    // The labels whose text, wrapped at the label's width in the window's
    // font ("MS Sans Serif" 8 point at the window's dpi), needs more height
    // than the label has: the ones that cut their text off.
    [[nodiscard]] std::vector<std::string> clippedLabels() const;

    // The state of a menu item as the program's menu has it (asked with
    // QUEN_MENU_STATE_MESSAGE); none when the item is not in the menu.
    struct MenuState {
        bool enabled;
        bool checked;
    };
    [[nodiscard]] std::optional<MenuState> menuItem(int command) const;

    void click(int id) const;   // BM_CLICK, posted
    void command(int id) const; // WM_COMMAND as a menu sends it, posted
    void closeBox() const;      // WM_CLOSE, posted
    void systemClose() const;   // WM_SYSCOMMAND SC_CLOSE (Alt+F4, the title bar's box)
    // The program's message box titled `title`; null when none came in time.
    [[nodiscard]] HWND waitForBox(const std::string& title,
                                  std::chrono::seconds limit = std::chrono::seconds(20)) const;
    [[nodiscard]] static std::string boxText(HWND box);
    static void answer(HWND box, int button); // IDOK or IDCANCEL

    // Waits until `done` holds; false when `limit` passed first.
    template <typename Done>
    static bool waitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            ::Sleep(50);
        }
        return true;
    }
    // Waits for the program to end; its exit code, or none when it did not.
    std::optional<DWORD> waitForExit(std::chrono::seconds limit = std::chrono::seconds(20));

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// The programs' folder: bin/ beside the tests' folder of the build.
std::wstring ProgramsFolder();
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// The window's options in HKCU\Software\Quenta Devices, Inc\QuenBSL.
void DeleteWindowOptions();
void StoreRememberedPort(const std::string& port);
std::optional<DWORD> StoredFlag(const wchar_t* name);
std::optional<std::string> StoredText(const wchar_t* name);

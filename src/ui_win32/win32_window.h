#pragma once
// The updater's window with the Win32 API: a fixed-size dialog-like window
// (client 313 x 262 at 96 dpi, scaled for the monitor's dpi) with the
// picture, the labels, the port list, the status line, the bar, the serial
// number field, Start and Close, the menus and the three one-shot timers. It
// only draws: every decision is the window logic's, which it tells about each
// event. Labels keep their whole text: one that needs more room wraps, and
// the rows below it (and the window) grow downwards.

#include "ui_win32/registry_store.h"

#include "window/window_logic.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

// The dpi of the monitor `window` is on (96 where the system cannot tell).
UINT WindowDpi(HWND window);

class Win32Window : public WindowView {
public:
    Win32Window(HINSTANCE instance, const WindowBuild& build, LogicEnvironment env);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, runs the start-up and shows it centred; false when
    // the window could not be made.
    bool create(const std::vector<std::string>& arguments, int show);
    // The message loop with the menus' accelerators and the dialog keys
    // (Enter, Esc, Tab); returns when the window has closed.
    int run();

    // WindowView.
    void setText(Control control, std::string_view text) override;
    void setEnabled(Control control, bool enabled) override;
    void setVisible(Control control, bool visible) override;
    void setChecked(Control control, bool checked) override;
    void setPorts(const std::vector<std::string>& items, int selected) override;
    void setBar(int position) override;
    void setDefaultButton(Control button) override;
    void focus(Control control) override;
    [[nodiscard]] std::string serialNumber() const override;
    void startTimer(WindowTimer timer) override;
    void setBusyCursor(bool busy) override;
    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void playSound(NoticeKind kind) override;
    std::string chooseFirmwareFile() override;
    void closeWindow() override;
    void post(std::function<void()> call) override;

private:
    // A menu item as the logic leaves it; a hidden item is left out of its menu.
    struct MenuItem {
        Control control;
        int id; // 0 for a separator
        std::wstring text;
        HMENU* menu;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(int id, int code);
    void requestClose();
    // The answer to QUEN_MENU_STATE_MESSAGE about `command`.
    [[nodiscard]] LRESULT menuItemState(UINT command) const;

    // Controls and layout (win32_window_layout.cpp).
    void createControls();
    void makeFonts();
    void applyFonts();
    void layout();
    void centre();
    [[nodiscard]] int scaled(int units) const;
    [[nodiscard]] int textHeight(Control label, int width) const;
    void collectLabelTexts();
    [[nodiscard]] HWND control(Control control) const;

    // Menus (win32_window_menus.cpp).
    void createMenus();
    void rebuildMenus();
    MenuItem* menuItem(Control control);
    [[nodiscard]] bool menuEnabled(Control control);

    HINSTANCE instance_;
    HWND window_ = nullptr;     // none once the window is destroyed
    HWND postTarget_ = nullptr; // set once, before any run: where post() sends calls
    std::array<HWND, static_cast<std::size_t>(Control::About1) + 1> controls_{};
    HACCEL accelerators_ = nullptr;
    HMENU menuBar_ = nullptr;
    HMENU fileMenu_ = nullptr;
    HMENU settingsMenu_ = nullptr;
    HMENU helpMenu_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HICON picture_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    UINT dpi_ = 96;
    int defaultButton_ = 0;
    bool busyCursor_ = false;
    std::vector<MenuItem> menuItems_;
    std::map<Control, std::vector<std::wstring>> labelTexts_; // what each label can show
    RegistrySettingsStore store_;
    WindowBuild build_;
    LogicEnvironment env_;
    std::unique_ptr<WindowLogic> logic_;
};

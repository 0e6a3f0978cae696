// The window's controls and their places. Places are in 96-dpi units of the
// client area (313 x 262) and scaled for the monitor's dpi. Each label gets
// the height of the longest text it can show in this start's mode (the Qt
// window's rule): one that needs more lines than its place has grows
// downwards at the start, and so do the rows below it and the window. No
// text is ever cut off, and nothing moves while a run changes the texts.

#include "ui_win32/win32_window.h"

#include "ui_win32/wide_text.h"
#include "ui_win32/window_ids.h"

#include "window/window_label_texts.h"

#include <algorithm>
#include <commctrl.h>

namespace {

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 262;
constexpr int kPictureSize = 48;
constexpr int kSerialNumberMax = 15;
constexpr int kDropDownHeight = 160; // the open list below the port box
constexpr int kPointSize = 8;

enum class Kind { Picture, Label, BoldLabel, PortList, Bar, Field, Button };

struct Place {
    Control control; // Caption stands for the "Status:" label, which nothing changes
    int id;
    Kind kind;
    const wchar_t* text;
    int x, y, width, height;
};

// Top to bottom; controls on the same y share a row.
constexpr Place kPlaces[] = {
    {Control::Caption, IDC_IMAGE1, Kind::Picture, L"", 8, 8, kPictureSize, kPictureSize},
    {Control::userText1, IDC_USERTEXT1, Kind::Label, L"This utility updates instrument firmware to",
     64, 12, 241, 13},
    {Control::userText2, IDC_USERTEXT2, Kind::BoldLabel, L"Instrument x.yy", 64, 32, 241, 13},
    {Control::lblConnect, IDC_LBLCONNECT, Kind::BoldLabel,
     L"Connect instrument to computer comm port.", 8, 66, 297, 13},
    {Control::commLabel, IDC_COMMLABEL, Kind::Label, L"Use computer comm port:", 8, 86, 297, 13},
    {Control::cbCommPort, IDC_CBCOMMPORT, Kind::PortList, L"", 8, 102, 297, 21},
    {Control::Caption, IDC_LABEL1, Kind::BoldLabel, L"Status:", 8, 134, 42, 13},
    {Control::statusText, IDC_STATUSTEXT, Kind::Label, L"", 56, 134, 249, 13},
    {Control::Caption, IDC_STATUSBAR, Kind::Bar, L"", 8, 152, 297, 16},
    {Control::newSN, IDC_NEWSN, Kind::Label, L"New Serial Number", 8, 185, 100, 13},
    {Control::newSNstr, IDC_NEWSNSTR, Kind::Field, L"", 112, 181, 120, 21},
    {Control::btnStart, IDC_BTNSTART, Kind::Button, L"Start", 150, 229, 75, 25},
    {Control::btnClose, IDC_BTNCLOSE, Kind::Button, L"Close", 230, 229, 75, 25},
};

bool Wraps(Kind kind) {
    return kind == Kind::Label || kind == Kind::BoldLabel;
}

// The labels' names, as the label texts know them.
std::string_view ControlName(Control control) {
    switch (control) {
    case Control::userText1:
        return "userText1";
    case Control::userText2:
        return "userText2";
    case Control::lblConnect:
        return "lblConnect";
    case Control::commLabel:
        return "commLabel";
    case Control::statusText:
        return "statusText";
    case Control::newSN:
        return "newSN";
    default:
        return "";
    }
}

using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Functions of newer systems, looked up so the program starts on older ones.
template <typename Function>
Function SystemFunction(const char* name) {
    const HMODULE user = ::GetModuleHandleW(L"user32.dll");
    return user == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user, name)));
}

} // namespace

UINT WindowDpi(HWND window) {
    if (const auto dpiForWindow = SystemFunction<DpiForWindow>("GetDpiForWindow")) {
        if (const UINT dpi = dpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96U;
}

int Win32Window::scaled(int units) const {
    return ::MulDiv(units, static_cast<int>(dpi_), 96);
}

HWND Win32Window::control(Control which) const {
    return controls_[static_cast<std::size_t>(which)];
}

void Win32Window::makeFonts() {
    for (HFONT* font : {&font_, &boldFont_}) {
        if (*font != nullptr) {
            ::DeleteObject(*font);
        }
        *font = ::CreateFontW(-::MulDiv(kPointSize, static_cast<int>(dpi_), 72), 0, 0, 0,
                              font == &boldFont_ ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    }
    if (picture_ != nullptr) {
        ::DestroyIcon(picture_);
    }
    picture_ = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                               scaled(kPictureSize), scaled(kPictureSize),
                                               LR_DEFAULTCOLOR));
}

void Win32Window::createControls() {
    for (const Place& place : kPlaces) {
        const wchar_t* windowClass = WC_STATICW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        switch (place.kind) {
        case Kind::Picture:
            style |= SS_ICON | SS_CENTERIMAGE | SS_REALSIZECONTROL;
            break;
        case Kind::Label:
        case Kind::BoldLabel:
            style |= SS_LEFT | SS_NOPREFIX;
            break;
        case Kind::PortList:
            windowClass = WC_COMBOBOXW;
            style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            break;
        case Kind::Bar:
            windowClass = PROGRESS_CLASSW;
            style |= PBS_SMOOTH;
            break;
        case Kind::Field:
            windowClass = WC_EDITW;
            style |= ES_AUTOHSCROLL | WS_TABSTOP;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::Button:
            windowClass = WC_BUTTONW;
            style |= (place.id == IDC_BTNSTART ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
            break;
        }
        const HWND child = ::CreateWindowExW(
            exStyle, windowClass, place.text, style, 0, 0, 10, 10, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance_, nullptr);
        if (place.control != Control::Caption) {
            controls_[static_cast<std::size_t>(place.control)] = child;
        }
    }
    defaultButton_ = IDC_BTNSTART;
    const HWND bar = ::GetDlgItem(window_, IDC_STATUSBAR);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(control(Control::newSNstr), EM_LIMITTEXT, kSerialNumberMax, 0);
    for (const Control hidden : {Control::statusText, Control::newSN, Control::newSNstr}) {
        ::ShowWindow(control(hidden), SW_HIDE);
    }
    // The port list's hint.
    const HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                                       0, 0, window_, nullptr, instance_, nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(Control::cbCommPort));
    std::wstring hint = L"Pick your comm port from this list.";
    tool.lpszText = hint.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    applyFonts();
}

void Win32Window::applyFonts() {
    for (const Place& place : kPlaces) {
        const HWND child = ::GetDlgItem(window_, place.id);
        const bool bold = place.kind == Kind::BoldLabel || place.kind == Kind::PortList;
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(bold ? boldFont_ : font_), TRUE);
        if (place.kind == Kind::Picture) {
            ::SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(picture_), 0);
        }
    }
}

// The height `label` needs for the longest of its texts (the one it shows
// and every one it can show), each wrapped at `width` pixels.
int Win32Window::textHeight(Control label, int width) const {
    const HWND child = control(label);
    std::vector<std::wstring> texts;
    std::wstring shown(static_cast<std::size_t>(::GetWindowTextLengthW(child)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(
        ::GetWindowTextW(child, shown.data(), static_cast<int>(shown.size()))));
    texts.push_back(shown);
    if (const auto found = labelTexts_.find(label); found != labelTexts_.end()) {
        texts.insert(texts.end(), found->second.begin(), found->second.end());
    }
    const HDC dc = ::GetDC(child);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    int height = 0;
    for (const std::wstring& text : texts) {
        RECT box{0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        height = std::max(height, static_cast<int>(box.bottom - box.top));
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(child, dc);
    return height;
}

// Every text each label can show in this start's mode, for the room it keeps.
void Win32Window::collectLabelTexts() {
    const WindowMode mode{build_, logic_->choices().repMode, logic_->choices().factoryMode};
    labelTexts_.clear();
    for (const LabelTexts& each :
         WindowLabelTexts(mode, logic_->state().loader.imageName.c_str())) {
        for (const Place& place : kPlaces) {
            if (place.control != Control::Caption && Wraps(place.kind) &&
                each.label == ControlName(place.control)) {
                for (const std::string& text : each.texts) {
                    labelTexts_[place.control].push_back(Wide(text));
                }
            }
        }
    }
}

void Win32Window::layout() {
    if (window_ == nullptr || control(Control::btnStart) == nullptr) {
        return;
    }
    int grown = 0; // how far the rows so far have pushed the next one down
    int row = -1;
    int rowGrowth = 0;
    for (const Place& place : kPlaces) {
        if (place.y != row) {
            grown += rowGrowth;
            rowGrowth = 0;
            row = place.y;
        }
        const int width = scaled(place.width);
        int height = scaled(place.height);
        if (Wraps(place.kind) && place.control != Control::Caption) {
            const int needed = textHeight(place.control, width);
            if (needed > height) {
                rowGrowth = std::max(rowGrowth, needed - height);
                height = needed;
            }
        }
        if (place.kind == Kind::PortList) {
            height += scaled(kDropDownHeight);
        }
        ::SetWindowPos(::GetDlgItem(window_, place.id), nullptr, scaled(place.x),
                       scaled(place.y) + grown, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    grown += rowGrowth;
    // The window around a client area of the scaled size, taller by what grew.
    RECT frame{0, 0, scaled(kClientWidth), scaled(kClientHeight) + grown};
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    if (const auto adjust = SystemFunction<AdjustForDpi>("AdjustWindowRectExForDpi")) {
        adjust(&frame, style, TRUE, exStyle, dpi_);
    } else {
        ::AdjustWindowRectEx(&frame, style, TRUE, exStyle);
    }
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wrapped onto a second line took from the client area.
    RECT client{};
    ::GetClientRect(window_, &client);
    const int missing = scaled(kClientHeight) + grown - client.bottom;
    if (missing > 0) {
        ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left,
                       frame.bottom - frame.top + missing,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Centred on the work area of the monitor the window is on.
void Win32Window::centre() {
    RECT self{};
    ::GetWindowRect(window_, &self);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/*
 * Runs the updater's window on the Win32 API and passes each user event to WindowLogic, which
 * answers through the WindowView calls further down. create registers the class, builds the menus
 * and the window, then the fonts and controls. Only after that does it make the logic and run its
 * start-up, so the logic finds every control in place. Messages reach handle through Procedure,
 * which finds the object in the window's user data. Calls posted from other code arrive as
 * kCallMessage on the window's thread. Every close request goes through requestClose, so the logic
 * can refuse it.
 */
#include "ui_win32/win32_window.h"

#include "ui_win32/message_boxes_win32.h"
#include "ui_win32/wide_text.h"
#include "ui_win32/window_ids.h"

#include "sdi12/sdi12_context.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {

// A call of the run carried into the window's thread; lParam owns it.
constexpr UINT kCallMessage = WM_APP + 1;

// Ids start at 1, so no timer uses id 0; handle maps them back by subtracting 1 and accepts only 1
// to 3.
constexpr UINT_PTR TimerId(WindowTimer timer) {
    return static_cast<UINT_PTR>(timer) + 1;
}

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;

} // namespace

Win32Window::Win32Window(HINSTANCE instance, const WindowBuild& build, LogicEnvironment env)
    : instance_(instance), build_(build), env_(std::move(env)) {
    // The logic loads and saves its options through this window's registry store, so the
    // environment has to point at it before logic_ is made.
    env_.settings = &store_;
}

Win32Window::~Win32Window() {
    logic_.reset(); // a run still going is stopped before the window's parts go
    // The window is destroyed before the fonts and icons below are freed, so no control still
    // holds them.
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    for (HFONT font : {font_, boldFont_}) {
        if (font != nullptr) {
            ::DeleteObject(font);
        }
    }
    for (HICON icon : {picture_, bigIcon_, smallIcon_}) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
    // A menu that never got its window goes here; one that did went with it.
    if (menuBar_ != nullptr && ::IsMenu(menuBar_) != 0 && postTarget_ == nullptr) {
        ::DestroyMenu(menuBar_);
    }
}

bool Win32Window::create(const std::vector<std::string>& arguments, int show) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32Window::Procedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = QUEN_WINDOW_CLASS;
    windowClass.hIcon = static_cast<HICON>(::LoadImageW(
        instance_, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
        ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(
        instance_, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
        ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    ::RegisterClassExW(&windowClass);
    accelerators_ = ::LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDA_WINDOW));
    createMenus();
    // Passing this as the creation parameter lets Procedure bind the object at WM_NCCREATE, before
    // the messages that follow need it.
    window_ = ::CreateWindowExW(kExStyle, QUEN_WINDOW_CLASS, L"", kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 400, 300, nullptr, menuBar_, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    // This is set only after creation succeeds; the destructor reads it to tell whether the menu
    // bar was destroyed along with a window.
    postTarget_ = window_;
    dpi_ = WindowDpi(window_);
    makeFonts();
    createControls();
    logic_ = std::make_unique<WindowLogic>(*this, build_, env_);
    // The label texts depend on the mode and image name that the start-up chose, so they are
    // collected after formShow; layout then sizes each label for the longest of them.
    logic_->formShow(arguments);
    collectLabelTexts();
    layout();
    centre();
    ::ShowWindow(window_, show);
    ::UpdateWindow(window_);
    return true;
}

int Win32Window::run() {
    MSG message{};
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either one ends the loop; a quit
    // carries PostQuitMessage's 0 in wParam.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // window_ is null after WM_DESTROY, so messages still queued at that point skip the
        // accelerators and dialog keys.
        if (window_ != nullptr && (::TranslateAcceleratorW(window_, accelerators_, &message) != 0 ||
                                   ::IsDialogMessageW(window_, &message) != 0)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Win32Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter; messages that arrive before it find no object
    // and take the default path.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message is registered once per process. A failed registration gives 0, which the check
    // excludes so that it matches no message.
    static const UINT menuStateMessage = ::RegisterWindowMessageW(QUEN_MENU_STATE_MESSAGE);
    if (message == menuStateMessage && menuStateMessage != 0) {
        return menuItemState(static_cast<UINT>(wParam));
    }
    switch (message) {
    case kCallMessage: {
        // The unique_ptr takes over the function that post allocated, so the function is freed
        // once it has run.
        const std::unique_ptr<std::function<void()>> call(
            reinterpret_cast<std::function<void()>*>(lParam));
        (*call)();
        return 0;
    }
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        ::KillTimer(window_, wParam); // one shot
        // Ids outside 1..3 are not the logic's timers and are only killed.
        if (logic_ != nullptr && wParam >= 1 && wParam <= 3) {
            logic_->timerFired(static_cast<WindowTimer>(wParam - 1));
        }
        return 0;
    case WM_SYSCOMMAND:
        // The title bar's box, Alt+F4 and the system menu's Close go through
        // the close guard; everything else takes the default path.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            requestClose();
            return 0;
        }
        break;
    case WM_CLOSE:
        requestClose();
        return 0;
    case WM_DESTROY:
        if (logic_ != nullptr) {
            // The logic hears of the close while the window still exists. Clearing the user data
            // afterwards sends any later message down the default path in Procedure.
            logic_->formClose();
        }
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        if (busyCursor_) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case DM_GETDEFID:
        // Tells the dialog manager which button is the default, as chosen by setDefaultButton, so
        // Enter arrives as that button's command.
        return MAKELRESULT(defaultButton_, DC_HASDEFID);
    case WM_DPICHANGED: {
        // The new dpi is in the high word. Fonts and then control sizes are redone; the move keeps
        // the size that layout just set and takes only the suggested position.
        dpi_ = HIWORD(wParam);
        makeFonts();
        applyFonts();
        layout();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Window::onCommand(int id, int code) {
    if (logic_ == nullptr) {
        return;
    }
    switch (id) {
    case IDC_BTNSTART:
    // Start runs only while it is enabled, and an IDOK counts only while Start is the default
    // button.
    case IDOK: // Enter with Start as the default button
        if (::IsWindowEnabled(control(Control::btnStart)) != 0 &&
            (id == IDC_BTNSTART || defaultButton_ == IDC_BTNSTART)) {
            logic_->btnStartClick();
        }
        break;
    case IDC_BTNCLOSE: // also Esc
        // While Close is disabled, the command is ignored.
        if (::IsWindowEnabled(control(Control::btnClose)) != 0) {
            requestClose();
        }
        break;
    case IDC_CBCOMMPORT:
        // The list is refilled when it drops down, and a change reports the selected index;
        // CB_GETCURSEL gives -1 when nothing is selected.
        if (code == CBN_DROPDOWN) {
            logic_->cbCommPortDropDown();
        } else if (code == CBN_SELCHANGE) {
            logic_->cbCommPortChange(
                static_cast<int>(::SendMessageW(control(Control::cbCommPort), CB_GETCURSEL, 0, 0)));
        }
        break;
    case IDM_OPENFIRMWAREFILE:
        logic_->openFirmwareFile1Click();
        break;
    case IDM_UPDATEFIRMWARE:
        // The menu command starts a run only while the logic leaves that item enabled.
        if (menuEnabled(Control::UpdateFirmware1)) {
            logic_->btnStartClick();
        }
        break;
    case IDM_EXIT:
        requestClose();
        break;
    case IDM_VERBOSEERRORFILE:
        logic_->verboseErrorFile1Click();
        break;
    case IDM_FORCEFINDALLCOMMPORTS:
        logic_->forceFindAllCommPorts1Click();
        break;
    case IDM_DONTERASEDATA:
        logic_->dontEraseData1Click();
        break;
    case IDM_PROMPTFORSERIALNUMBER:
        logic_->promptforSerialNumber1Click();
        break;
    case IDM_4TR:
        logic_->chooseSensorType(kSensor4TR);
        break;
    case IDM_TXTM:
        logic_->chooseSensorType(kSensorTXTM);
        break;
    case IDM_HELP:
        logic_->help2Click();
        break;
    case IDM_ABOUT:
        logic_->about1Click();
        break;
    default:
        break;
    }
}

LRESULT Win32Window::menuItemState(UINT command) const {
    const UINT state = ::GetMenuState(menuBar_, command, MF_BYCOMMAND);
    // GetMenuState gives -1 for a command that is not in the menu bar, and the answer for that is
    // 0, meaning not shown.
    if (state == static_cast<UINT>(-1)) {
        return 0;
    }
    // Example: a checked, enabled item answers SHOWN | ENABLED | CHECKED, and a greyed, unchecked
    // one answers only SHOWN.
    return QUEN_ITEM_SHOWN | ((state & (MF_GRAYED | MF_DISABLED)) == 0 ? QUEN_ITEM_ENABLED : 0) |
           ((state & MF_CHECKED) != 0 ? QUEN_ITEM_CHECKED : 0);
}

void Win32Window::requestClose() {
    // Only when the logic agrees is the window destroyed; that leads to WM_DESTROY, the quit
    // message, and the end of run.
    if (window_ != nullptr && logic_ != nullptr && logic_->closeRequested()) {
        ::DestroyWindow(window_);
    }
}

// --- What the logic shows ---

void Win32Window::setText(Control which, std::string_view text) {
    // Caption is the window's title bar, not a control, and needs no layout.
    if (which == Control::Caption) {
        ::SetWindowTextW(window_, Wide(text).c_str());
        return;
    }
    // Menu items keep their text in menuItems_, and the menus are rebuilt from that list.
    if (MenuItem* item = menuItem(which); item != nullptr) {
        item->text = Wide(text);
        rebuildMenus();
        return;
    }
    ::SetWindowTextW(control(which), Wide(text).c_str());
    layout();
}

void Win32Window::setEnabled(Control which, bool enabled) {
    if (MenuItem* item = menuItem(which); item != nullptr) {
        // The state is kept in the item as well, so a later rebuild of the menus keeps it.
        item->enabled = enabled;
        ::EnableMenuItem(menuBar_, static_cast<UINT>(item->id),
                         MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        return;
    }
    ::EnableWindow(control(which), enabled ? TRUE : FALSE);
}

void Win32Window::setVisible(Control which, bool visible) {
    if (MenuItem* item = menuItem(which); item != nullptr) {
        item->visible = visible;
        rebuildMenus();
        return;
    }
    ::ShowWindow(control(which), visible ? SW_SHOW : SW_HIDE);
    layout();
}

// Only menu items carry a check; for any other control this does nothing.
void Win32Window::setChecked(Control which, bool checked) {
    if (MenuItem* item = menuItem(which); item != nullptr) {
        item->checked = checked;
        ::CheckMenuItem(menuBar_, static_cast<UINT>(item->id),
                        MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

// Every entry is replaced; a selected value of -1 leaves no entry selected.
void Win32Window::setPorts(const std::vector<std::string>& items, int selected) {
    const HWND list = control(Control::cbCommPort);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    }
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void Win32Window::setBar(int position) {
    ::SendMessageW(::GetDlgItem(window_, IDC_STATUSBAR), PBM_SETPOS, static_cast<WPARAM>(position),
                   0);
}

void Win32Window::setDefaultButton(Control button) {
    // Any button other than Close makes Start the default.
    defaultButton_ = button == Control::btnClose ? IDC_BTNCLOSE : IDC_BTNSTART;
    for (const Control each : {Control::btnStart, Control::btnClose}) {
        ::SendMessageW(control(each), BM_SETSTYLE,
                       each == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void Win32Window::focus(Control which) {
    ::SetFocus(control(which));
}

std::string Win32Window::serialNumber() const {
    const HWND field = control(Control::newSNstr);
    // One extra character makes room for the null that GetWindowTextW writes; the string is then
    // cut to the count actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void Win32Window::startTimer(WindowTimer timer) {
    ::SetTimer(window_, TimerId(timer), TimerIntervalMs(timer), nullptr);
}

void Win32Window::setBusyCursor(bool busy) {
    // The flag makes WM_SETCURSOR keep the wait cursor as the mouse moves, and setting the cursor
    // here shows it without waiting for a move.
    busyCursor_ = busy;
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32Window::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    ShowNoticeBox(window_, text, title, kind);
}

bool Win32Window::ask(std::string_view text, std::string_view title) {
    return AskOkCancel(window_, text, title);
}

void Win32Window::playSound(NoticeKind kind) {
    PlayKindSound(kind);
}

std::string Win32Window::chooseFirmwareFile() {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetCurrentDirectoryW(MAX_PATH, folder.data()));
    // 32768 characters is room for the longest extended-length path; the dialog writes the chosen
    // path into this buffer.
    std::wstring path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    // The filter is pairs of display text and pattern, each ending in a null; the literal's own
    // terminator after the last \0 ends the list.
    dialog.lpstrFilter = L"Firmware File (*.txt)\0*.txt\0Any File (*.*)\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.c_str();
    dialog.lpstrTitle = L"Please select a firmware file";
    dialog.lpstrDefExt = L"txt";
    dialog.Flags =
        OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
    // Cancel or a failure returns an empty path to the logic.
    if (::GetOpenFileNameW(&dialog) == 0) {
        return {};
    }
    path.resize(::wcsnlen(path.c_str(), path.size()));
    return Narrow(path);
}

void Win32Window::closeWindow() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

// The call is wrapped on the heap and run later by handle on the window's thread.
void Win32Window::post(std::function<void()> call) {
    auto* carried = new std::function<void()>(std::move(call));
    // postTarget_ stays set after the window is destroyed, so a post made after that fails here
    // and the call is freed.
    if (::PostMessageW(postTarget_, kCallMessage, 0, reinterpret_cast<LPARAM>(carried)) == 0) {
        delete carried; // the window is gone; so is what the call was for
    }
}

/*
 * Shows the window's modal message boxes. Each call plays the kind's system sound, then opens the
 * standard box with the kind's icon, brought to the foreground and kept topmost. While a box
 * opens, a thread-local CBT hook moves it onto the centre of its owner when it is first activated.
 * Show saves the owner and hook before each box and restores them afterwards, so a box opened from
 * inside another box's message loop leaves the outer one's state as it found it.
 */
#include "ui_win32/message_boxes_win32.h"

#include "ui_win32/wide_text.h"

namespace {

// Plain maps to 0, so its box shows no icon.
UINT IconOf(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Warning:
        return MB_ICONEXCLAMATION;
    case NoticeKind::Error:
        return MB_ICONHAND;
    case NoticeKind::Information:
        return MB_ICONASTERISK;
    case NoticeKind::Confirmation:
        return MB_ICONQUESTION;
    case NoticeKind::Plain:
        break;
    }
    return 0;
}

// A plain box sounds like a warning.
UINT SoundOf(NoticeKind kind) {
    const UINT icon = IconOf(kind);
    // Example: Plain gets 0 from IconOf, so MessageBeep receives MB_ICONEXCLAMATION, while Error
    // keeps MB_ICONHAND for both the sound and the icon.
    return icon == 0 ? MB_ICONEXCLAMATION : icon;
}

// The box centred on its owner: the standard box centres itself on the
// screen, so a CBT hook moves it as it is activated.
thread_local HWND centreOn = nullptr;
thread_local HHOOK centring = nullptr;

LRESULT CALLBACK CentreBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && centreOn != nullptr) {
        const auto box = reinterpret_cast<HWND>(wParam);
        RECT owner{};
        RECT self{};
        if (::GetWindowRect(centreOn, &owner) && ::GetWindowRect(box, &self)) {
            // Centre from the summed edges: an owner spanning x 100..500 and a box 200 wide give x
            // = (100 + 500 - 200) / 2 = 200.
            const int width = self.right - self.left;
            const int height = self.bottom - self.top;
            ::SetWindowPos(box, nullptr, (owner.left + owner.right - width) / 2,
                           (owner.top + owner.bottom - height) / 2, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        centreOn = nullptr; // the box's own dialogs are left alone
    }
    return ::CallNextHookEx(centring, code, wParam, lParam);
}

int Show(HWND owner, std::string_view text, std::string_view title, UINT style) {
    const HWND previousOwner = centreOn;
    const HHOOK previousHook = centring;
    centreOn = owner;
    // If the hook cannot be set, centring stays null and the box still opens, just where the
    // system puts it.
    centring = ::SetWindowsHookExW(WH_CBT, &CentreBox, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                                     style | MB_SETFOREGROUND | MB_TOPMOST);
    if (centring != nullptr) {
        ::UnhookWindowsHookEx(centring);
    }
    // Restoring instead of clearing keeps a nested box from dropping the owner and hook of the box
    // it was opened from.
    centreOn = previousOwner;
    centring = previousHook;
    return answer;
}

} // namespace

void PlayKindSound(NoticeKind kind) {
    ::MessageBeep(SoundOf(kind));
}

void ShowNoticeBox(HWND owner, std::string_view text, std::string_view title, NoticeKind kind) {
    PlayKindSound(kind);
    Show(owner, text, title, MB_OK | IconOf(kind));
}

bool AskOkCancel(HWND owner, std::string_view text, std::string_view title) {
    PlayKindSound(NoticeKind::Warning);
    return Show(owner, text, title, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

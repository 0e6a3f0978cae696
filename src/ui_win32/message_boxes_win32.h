#pragma once
// The window's modal boxes: the standard message box with the kind's icon,
// after the kind's system sound, centred on the window and kept in front.

#include "update/front_end.h"

#include <string_view>
#include <windows.h>

// A notice with one OK button.
void ShowNoticeBox(HWND owner, std::string_view text, std::string_view title, NoticeKind kind);
// A question with OK and Cancel and the exclamation icon; true for OK.
bool AskOkCancel(HWND owner, std::string_view text, std::string_view title);
// The kind's system sound (MessageBeep).
void PlayKindSound(NoticeKind kind);

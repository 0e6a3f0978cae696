#pragma once
// What the window logic asks of a toolkit: a window with the controls and menu
// items named below, three one-shot timers, modal boxes with their sounds, a
// file dialog and a way into the window's thread. The Qt window and the Win32
// window implement it; tests implement it with a recorder. Every call but
// post() comes in the window's thread.

#include "update/front_end.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The controls and menu items, by the names the users' manuals know.
enum class Control {
    Caption, // the window's title
    userText1,
    userText2,
    lblConnect,
    commLabel,
    cbCommPort,
    statusText,
    newSN,
    newSNstr,
    btnClose,
    btnStart,
    OpenFirmwareFile1,
    UpdateFirmware1,
    Exit1,
    VerboseErrorFile1,
    ForceFindAllCommPorts1,
    DontEraseData1,
    PromptforSerialNumber1,
    N3, // the separator before the sensor type items
    Set1,
    N4TR1,
    TXTM1,
    Help2,
    About1,
};

// The one-shot timers and their roles: the data erase warning after
// start-up, the run started after Start returned to the event loop, the
// start-up failure reported once the window is up.
enum class WindowTimer { EraseWarn, Start, ConstructorErrors };

inline constexpr unsigned TimerIntervalMs(WindowTimer timer) {
    return timer == WindowTimer::EraseWarn ? 500U : 100U;
}

class WindowView {
public:
    virtual ~WindowView() = default;

    virtual void setText(Control control, std::string_view text) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual void setVisible(Control control, bool visible) = 0;
    virtual void setChecked(Control control, bool checked) = 0;
    // The port list's items, `selected` chosen (-1: none).
    virtual void setPorts(const std::vector<std::string>& items, int selected) = 0;
    virtual void setBar(int position) = 0;
    // Enter presses this button (btnStart or btnClose).
    virtual void setDefaultButton(Control button) = 0;
    virtual void focus(Control control) = 0;
    // The text typed into newSNstr.
    [[nodiscard]] virtual std::string serialNumber() const = 0;
    // Arms `timer` once, TimerIntervalMs(timer) from now.
    virtual void startTimer(WindowTimer timer) = 0;
    // The hourglass over the window while a run goes on.
    virtual void setBusyCursor(bool busy) = 0;
    // A modal notice with one OK button, after the kind's sound.
    virtual void notice(std::string_view text, std::string_view title, NoticeKind kind) = 0;
    // A question with OK and Cancel and the exclamation icon; true for OK.
    virtual bool ask(std::string_view text, std::string_view title) = 0;
    // The kind's system sound alone (the asterisk after a success).
    virtual void playSound(NoticeKind kind) = 0;
    // The firmware file dialog; empty when the user cancelled.
    virtual std::string chooseFirmwareFile() = 0;
    // Closes the window; the guard has already agreed.
    virtual void closeWindow() = 0;
    // Runs `call` in the window's thread soon; callable from any thread.
    virtual void post(std::function<void()> call) = 0;
};

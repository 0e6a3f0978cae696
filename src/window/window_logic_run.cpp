// Runs: Start arms the 100 ms timer, the timer takes the run's snapshot and
// starts the update layer's run in a worker thread, and the run's end gives
// the controls back. Also the timers' one-time notices of start-up.

#include "window/window_logic.h"

#include "update/run_control.h"
#include "update/run_snapshot.h"
#include "update/update_instrument.h"
#include "update/update_sensor.h"

namespace {

constexpr const char* kWindowModule = "QuenBSL frmMain";

// The sequence Start runs in this build.
const UpdateSequence& BuildSequence(const WindowBuild& build) {
    return build.digitalSensorBuild ? kSensorUpdate : kInstrumentUpdate;
}

} // namespace

WindowLogic::~WindowLogic() {
    if (worker_.joinable()) {
        // The window is going with a run still on: the run is asked to stop,
        // and nothing it still shows waits for the window.
        state_.hooks.keepRunning = false;
        ErrorLogPrint(&errorLog_, kLogError, kWindowModule,
                      "Window closed during an update; the update was asked to stop");
        channel_.close();
        worker_.join();
    }
    channel_.close();
    formClose();
}

void WindowLogic::btnStartClick() {
    if (runLocked() || choices_.commPortName.empty()) {
        return;
    }
    startArmed_ = true;
    view_.setEnabled(Control::btnStart, false);
    view_.setEnabled(Control::btnClose, false);
    view_.setEnabled(Control::UpdateFirmware1, false);
    setRunItemsEnabled(false);
    // The press returns to the event loop and the window repaints first.
    view_.startTimer(WindowTimer::Start);
}

// What the run took at its start stays as it was until the run has ended:
// the image (no file is opened), the options it reads, the sensor type and
// the serial number. The log's verbosity and the port search stay live.
void WindowLogic::setRunItemsEnabled(bool enabled) {
    view_.setEnabled(Control::OpenFirmwareFile1, enabled && choices_.repMode);
    for (const Control item : {Control::DontEraseData1, Control::PromptforSerialNumber1,
                               Control::N4TR1, Control::TXTM1, Control::newSNstr}) {
        view_.setEnabled(item, enabled);
    }
}

void WindowLogic::timerFired(WindowTimer timer) {
    switch (timer) {
    case WindowTimer::Start:
        timerStartTimer();
        break;
    case WindowTimer::EraseWarn:
        ShowEraseWarning(state_);
        break;
    case WindowTimer::ConstructorErrors:
        if (ReportStartupError(state_)) {
            view_.closeWindow();
        }
        break;
    }
}

// The options, names and port as they are at Start: the run reads only its
// own copy.
void WindowLogic::takeSnapshot() {
    choices_.newSerialNumber = choices_.replaceSerialNumber ? view_.serialNumber() : std::string();
    TakeRunSnapshot(state_, choices_);
}

void WindowLogic::timerStartTimer() {
    startArmed_ = false;
    if (running()) {
        return;
    }
    view_.setEnabled(Control::cbCommPort, false);
    // Set here and not only in the run, so that a close request that comes
    // before the worker gets going is refused too.
    state_.busy = true;
    takeSnapshot();
    view_.setBusyCursor(true);
    const UpdateSequence& sequence = BuildSequence(build_);
    worker_ = std::thread([this, &sequence] {
        const RunResult run = RunUpdateSequence(state_, sequence);
        if (!run.where.empty()) {
            // What the boxes said, and where it left the instrument, for
            // whoever reads the log later.
            ErrorLogPrint(&errorLog_, kLogError, kWindowModule, "Update ended in step %s: %s",
                          std::string(UpdateStepName(run.lastStep)).c_str(), run.where.c_str());
        }
        channel_.later([this, succeeded = run.result > 0] { runEnded(succeeded); });
    });
}

void WindowLogic::runEnded(bool succeeded) {
    if (closed_ || !worker_.joinable()) {
        return;
    }
    worker_.join();
    if (succeeded) {
        view_.playSound(NoticeKind::Information);
    }
    if (env_.runFinished) {
        env_.runFinished(succeeded);
    }
}

void WindowLogic::giveControlsBack() {
    view_.setEnabled(Control::btnStart, true);
    view_.setEnabled(Control::btnClose, true);
    // Enter now closes the window.
    view_.setDefaultButton(Control::btnClose);
    view_.setEnabled(Control::UpdateFirmware1, true);
    setRunItemsEnabled(true);
    // A number typed for this run is never applied to the next.
    choices_.replaceSerialNumber = false;
    choices_.newSerialNumber.clear();
    view_.setChecked(Control::PromptforSerialNumber1, false);
    view_.setVisible(Control::newSN, false);
    view_.setVisible(Control::newSNstr, false);
    view_.setText(Control::newSNstr, "");
    view_.setEnabled(Control::cbCommPort, true);
    view_.setBusyCursor(false);
}

RunPresenter WindowLogic::presenter() {
    RunPresenter shown;
    shown.notice = [this](std::string_view text, std::string_view title, NoticeKind kind) {
        view_.notice(text, title, kind);
    };
    shown.ask = [this](std::string_view text, std::string_view title) {
        return view_.ask(text, title);
    };
    shown.setStatus = [this](std::string_view text) {
        view_.setText(Control::statusText, text);
        view_.setVisible(Control::statusText, true);
    };
    shown.hideStatus = [this] { view_.setVisible(Control::statusText, false); };
    shown.setProgress = [this](int position) { view_.setBar(position); };
    shown.setConnectLabel = [this](std::string_view text) {
        view_.setText(Control::lblConnect, text);
    };
    shown.controlsBack = [this] { giveControlsBack(); };
    return shown;
}

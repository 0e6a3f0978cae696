// Runs: Start arms the 100 ms timer, the timer hands the run a snapshot of
// the user's choices and starts the update layer's run in a worker thread,
// and the run's end gives the controls back. A window that goes away during a
// run asks it to stop and sees it to its end. Also the two one-time notices
// of start-up.

#include "ui/main_window.h"

#include "ui/port_combo_box.h"

#include "update/update_instrument.h"
#include "update/update_sensor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr const char* kWindowModule = "QuenBSL frmMain";

// The sequence Start runs in this build.
const UpdateSequence& BuildSequence(const WindowBuild& build) {
    return build.digitalSensorBuild ? kSensorUpdate : kInstrumentUpdate;
}

} // namespace

void MainWindow::btnStartClick() {
    if (state_.busy || timerStart_.isActive() || !btnStart_->isEnabled() ||
        choices_.commPortName.empty()) {
        return;
    }
    btnStart_->setEnabled(false);
    btnClose_->setEnabled(false);
    updateFirmware1_->setEnabled(false);
    setRunOptionsEnabled(false);
    // The press returns to the event loop and the window repaints first.
    timerStart_.start();
}

// What the run takes at its start stays as it was until the run has ended:
// the image (no file is opened), the options it reads, the sensor type and
// the serial number. The log's verbosity and the search of the port list are
// not the run's and stay live.
void MainWindow::setRunOptionsEnabled(bool enabled) {
    for (QAction* item : {dontEraseData1_, promptforSerialNumber1_, n4TR1_, txtm1_}) {
        item->setEnabled(enabled);
    }
    openFirmwareFile1_->setEnabled(enabled && choices_.repMode);
    newSNstr_->setEnabled(enabled);
}

void MainWindow::timerStartTimer() {
    // The last run has given the controls back and is about to end: its
    // last request is served before the next run starts.
    if (worker_.joinable()) {
        requests_.serveUntilRunEnded();
    }
    cbCommPort_->setEnabled(false);
    choices_.newSerialNumber = newSNstr_->text().toStdString();
    TakeRunSnapshot(state_, choices_);
    // Set here and not only in the run, so that a close request that comes
    // before the worker gets going is refused too.
    state_.busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UpdateSequence& sequence = BuildSequence(build_);
    requests_.runStarted();
    requestTimer_.start();
    worker_ = std::thread([this, &sequence] {
        const RunResult run = RunUpdate(state_, sequence);
        requests_.post([this, succeeded = run.result > 0] { runEnded(succeeded); }, false);
        requests_.runEnded();
    });
}

void MainWindow::runEnded(bool succeeded) {
    requestTimer_.stop();
    joinWorker();
    if (closing_) {
        return;
    }
    if (succeeded) {
        QApplication::beep();
    }
    emit runFinished();
}

// The window goes away while a run goes on (the program ends, or a test lets
// go of it): the run is asked to stop, and its requests are served until it
// has ended, so that its thread never waits for a window that is gone.
void MainWindow::seeRunToItsEnd() {
    timerStart_.stop();
    if (!worker_.joinable()) {
        return;
    }
    closing_ = true;
    state_.hooks.keepRunning = false;
    ErrorLogPrint(&errorLog_, kLogError, kWindowModule,
                  "Window closed during an update; the update was asked to stop");
    requests_.serveUntilRunEnded();
    requestTimer_.stop();
    joinWorker();
}

void MainWindow::joinWorker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void MainWindow::giveControlsBack() {
    QApplication::restoreOverrideCursor();
    if (closing_) {
        return;
    }
    btnStart_->setEnabled(true);
    btnClose_->setEnabled(true);
    // Enter now closes the window.
    makeDefault(btnClose_);
    updateFirmware1_->setEnabled(true);
    setRunOptionsEnabled(true);
    // A number typed for this run is never applied to the next.
    choices_.replaceSerialNumber = false;
    choices_.newSerialNumber.clear();
    promptforSerialNumber1_->setChecked(false);
    newSN_->hide();
    newSNstr_->hide();
    newSNstr_->clear();
    cbCommPort_->setEnabled(true);
}

void MainWindow::timerEraseWarnTimer() {
    ShowEraseWarning(state_);
}

void MainWindow::timerConstructorErrorsTimer() {
    if (ReportStartupError(state_)) {
        close();
    }
}

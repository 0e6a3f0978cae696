// Runs: Start arms the 100 ms timer, the timer starts the update layer's run
// in a worker thread, and the run's end gives the controls back. Also the
// two one-time notices of start-up.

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

// The sequence Start runs in this build.
const UpdateSequence& BuildSequence(const WindowBuild& build) {
    return build.digitalSensorBuild ? kSensorUpdate : kInstrumentUpdate;
}

} // namespace

void MainWindow::btnStartClick() {
    if (state_.busy || timerStart_.isActive() || !btnStart_->isEnabled()) {
        return;
    }
    btnStart_->setEnabled(false);
    btnClose_->setEnabled(false);
    updateFirmware1_->setEnabled(false);
    // The image a run sends is never replaced under it, and the options the
    // run reads from its own thread stay as they were when it started.
    for (QAction* item : {openFirmwareFile1_, dontEraseData1_, promptforSerialNumber1_}) {
        item->setEnabled(false);
    }
    // The press returns to the event loop and the window repaints first.
    timerStart_.start();
}

void MainWindow::timerStartTimer() {
    joinWorker();
    cbCommPort_->setEnabled(false);
    // Set here and not only in the run, so that a close request that comes
    // before the worker gets going is refused too.
    state_.busy = true;
    state_.newSerialNumber = newSNstr_->text().toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UpdateSequence& sequence = BuildSequence(build_);
    worker_ = std::thread([this, &sequence] {
        const RunResult run = RunUpdate(state_, sequence);
        QMetaObject::invokeMethod(
            this,
            [this, succeeded = run.result > 0] {
                joinWorker();
                if (succeeded) {
                    QApplication::beep();
                }
                emit runFinished();
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::joinWorker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void MainWindow::giveControlsBack() {
    btnStart_->setEnabled(true);
    btnClose_->setEnabled(true);
    // Enter now closes the window.
    makeDefault(btnClose_);
    updateFirmware1_->setEnabled(true);
    openFirmwareFile1_->setEnabled(state_.repMode);
    dontEraseData1_->setEnabled(true);
    promptforSerialNumber1_->setEnabled(true);
    promptforSerialNumber1_->setChecked(false);
    newSN_->hide();
    newSNstr_->hide();
    newSNstr_->clear();
    cbCommPort_->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void MainWindow::timerEraseWarnTimer() {
    ShowEraseWarning(state_);
}

void MainWindow::timerConstructorErrorsTimer() {
    if (ReportStartupError(state_)) {
        close();
    }
}

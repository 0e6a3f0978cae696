// Start-up, the port list, the option menus and the close of the window.

#include "ui/main_window.h"

#include "ui/port_combo_box.h"
#include "window/window_label_texts.h"
#include "window/window_texts.h"

#include "loader/embedded_firmware.h"
#include "sdi12/sdi12_context.h"
#include "update/run_control.h"
#include "update/update_sensor.h"
#include "update/update_texts.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kNoPorts = "No Comm Ports Found";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string SensorTypeName(std::uint8_t type) {
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(type, name.data());
    return name.data();
}

} // namespace

void MainWindow::formShow(const QStringList& arguments) {
    const WindowSettings settings = ReadWindowSettings(env_.settingsPath);
    findAllComms_ = settings.findAllComms;
    verboseLog_ = settings.verboseLog;
    forceFindAllCommPorts1_->setChecked(findAllComms_);
    verboseErrorFile1_->setChecked(verboseLog_);
    createObjects();
    readCommandLine(arguments);
    fillPortList();
    selectRememberedPort(settings.commPort);
    showInstrumentTexts();
    TakeRunSnapshot(state_, choices_); // the start-up notices name the same
    if (EraseWarningDue(state_, build_.buildType)) {
        timerEraseWarn_.start();
    }
    if (state_.loader.status < 0) {
        timerConstructorErrors_.start();
    }
}

// The log in the data folder, named from the caption, then the contexts with
// the build's image and the names of its instrument.
void MainWindow::createObjects() {
    state_.dataFolder = env_.dataFolder.empty() ? WindowDataFolder() : env_.dataFolder;
    errorsFilePath_ = (std::filesystem::path(state_.dataFolder) /
                       (CaptionFor(DeviceTypeName(build_.buildType)) + ".errors.txt"))
                          .string();
    if (build_.digitalSensorBuild) {
        state_.sensorType = kSensor4TR;
        errorsFilePath_ = (std::filesystem::path(state_.dataFolder) /
                           (CaptionFor(SensorTypeName(kSensor4TR)) + ".errors.txt"))
                              .string();
    }
    ErrorLogCreate(&errorLog_, errorsFilePath_.c_str(), verboseLog_ ? kLogDetail : kLogError,
                   false);
    // Each program carries its own image, whichever the loader's build switch names.
    UpdateStateCreate(state_, &errorLog_, build_.buildType,
                      build_.digitalSensorBuild ? &EmbeddedSensorFirmwareImage()
                                                : &EmbeddedInstrumentFirmwareImage());
    state_.hooks.frontEnd = &frontEnd_;
    state_.hooks.sleep = env_.sleep;
    choices_ = ChoicesOf(state_);
    if (build_.digitalSensorBuild) {
        // The window is named after the sensor type it starts with.
        chooseSensorType(kSensor4TR);
        choices_.caption = CaptionFor(choices_.instrumentName);
    }
    nameWindow();
}

void MainWindow::nameWindow() {
    setWindowTitle(Text(choices_.caption));
    about1_->setText(Text(AboutItemText(choices_.instrumentName)));
}

// Arguments are compared exactly: "-Factory" is not "-factory".
void MainWindow::readCommandLine(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-factory")) {
            choices_.factoryMode = true;
            choices_.repMode = true;
        } else if (arguments[i] == QLatin1String("-rep")) {
            choices_.repMode = true;
        }
    }
    openFirmwareFile1_->setEnabled(choices_.repMode);
    if (choices_.factoryMode) {
        promptforSerialNumber1_->setVisible(true);
        dontEraseData1_->setVisible(true);
        if (build_.digitalSensorBuild) {
            for (QAction* item : {n3_, set1_, n4TR1_, txtm1_}) {
                item->setVisible(true);
            }
        }
    }
}

void MainWindow::fillPortList() {
    portList_ = env_.ports(findAllComms_);
    cbCommPort_->clear();
    for (const CommPortInfo& port : portList_) {
        cbCommPort_->addItem(QString::fromUtf8(port.displayName.c_str()));
    }
}

void MainWindow::selectRememberedPort(const std::optional<std::string>& remembered) {
    commPortIndex_ = 0;
    if (remembered) {
        for (std::size_t i = 0; i < portList_.size(); ++i) {
            if (portList_[i].portName == *remembered) {
                commPortIndex_ = static_cast<int>(i);
                break;
            }
        }
    }
    if (portList_.empty()) {
        cbCommPort_->addItem(QString::fromUtf8(kNoPorts));
        choices_.commPortName.clear();
        choices_.portDisplayName.clear();
        // Nothing to update through until a port is chosen.
        btnStart_->setEnabled(false);
        updateFirmware1_->setEnabled(false);
    } else {
        const CommPortInfo& port = portList_[static_cast<std::size_t>(commPortIndex_)];
        choices_.commPortName = port.portName.c_str();
        choices_.portDisplayName = port.displayName.c_str();
    }
    cbCommPort_->setCurrentIndex(commPortIndex_);
}

void MainWindow::showInstrumentTexts() {
    userText2_->setText(QString::fromUtf8(state_.loader.imageName.c_str()));
    userText1_->setText(Text(UpdatesText(choices_.instrumentName)));
    if (build_.digitalSensorBuild) {
        commLabel_->setText(Text(CommLabelText(kSensorCommLabelName)));
        lblConnect_->setText(Text(ConnectLabelIdle(kCommDeviceName)));
    } else {
        commLabel_->setText(Text(CommLabelText(choices_.instrumentName)));
        lblConnect_->setText(Text(ConnectLabelIdle(choices_.instrumentName)));
    }
}

// Enumerated again at every opening, so a port plugged in since is offered.
void MainWindow::cbCommPortDropDown() {
    portList_ = env_.ports(findAllComms_);
    cbCommPort_->clear();
    for (const CommPortInfo& port : portList_) {
        cbCommPort_->addItem(QString::fromUtf8(port.displayName.c_str()));
    }
    if (commPortIndex_ < cbCommPort_->count()) {
        cbCommPort_->setCurrentIndex(commPortIndex_);
    } else if (cbCommPort_->count() > 0) {
        cbCommPort_->setCurrentIndex(0);
    }
    if (portList_.empty()) {
        cbCommPort_->addItem(QString::fromUtf8(kNoPorts));
    }
}

void MainWindow::cbCommPortChange(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= portList_.size()) {
        return; // "No Comm Ports Found" names no port
    }
    commPortIndex_ = index;
    const CommPortInfo& port = portList_[static_cast<std::size_t>(index)];
    choices_.commPortName = port.portName.c_str();
    choices_.portDisplayName = port.displayName.c_str();
    if (!choices_.commPortName.empty() && !state_.busy) {
        btnStart_->setEnabled(true);
        updateFirmware1_->setEnabled(true);
    }
}

// The level is atomic: a running update's thread picks it up at its next line.
void MainWindow::verboseErrorFile1Click(bool checked) {
    verboseLog_ = checked;
    ErrorLogSetLevel(&errorLog_, checked ? kLogDetail : kLogError);
}

void MainWindow::promptforSerialNumber1Click(bool checked) {
    choices_.replaceSerialNumber = checked;
    newSN_->setVisible(checked);
    newSNstr_->setVisible(checked);
    if (checked) {
        newSNstr_->setFocus();
    }
}

// The caption, and the messages that quote it, keep the type the window
// started with. A run already going on keeps the type it started with.
void MainWindow::chooseSensorType(std::uint8_t code) {
    n4TR1_->setChecked(false);
    txtm1_->setChecked(false);
    ChooseSensorType(choices_, code);
    n4TR1_->setChecked(choices_.sensorType == kSensor4TR);
    txtm1_->setChecked(choices_.sensorType == kSensorTXTM);
    userText1_->setText(Text(UpdatesText(choices_.instrumentName)));
}

void MainWindow::formClose() {
    if (closed_) {
        return;
    }
    closed_ = true;
    WindowSettings settings;
    settings.findAllComms = findAllComms_;
    settings.verboseLog = verboseLog_;
    settings.commPort = choices_.commPortName;
    WriteWindowSettings(env_.settingsPath, settings);
    // A log that nothing was written to is not left behind.
    if (ErrorLogSize(&errorLog_) == 0) {
        std::error_code ignored;
        std::filesystem::remove(errorsFilePath_, ignored);
    }
    UpdateStateFree(state_);
    ErrorLogFree(&errorLog_, 0);
}

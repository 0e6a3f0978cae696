// Start-up, the port list, the option items and the close of the window.

#include "window/window_logic.h"

#include "window/window_label_texts.h"
#include "window/window_texts.h"

#include "loader/embedded_firmware.h"
#include "sdi12/sdi12_context.h"
#include "update/run_control.h"
#include "update/run_snapshot.h"
#include "update/update_texts.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace {

// Shown as the combo box's only entry when the port list is empty; it names no port, and
// cbCommPortChange rejects its index because portList_ has no entries then.
constexpr const char* kNoPorts = "No Comm Ports Found";

// SDISensorTypeName fills a zero-initialised buffer of kSdiTypeNameSize characters, and the
// returned string is its text up to the first null.
std::string SensorTypeName(std::uint8_t type) {
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(type, name.data());
    return name.data();
}

// One entry per port, in the list's order, so a combo box index is also a portList_ index; an
// empty list gets the single kNoPorts entry instead.
std::vector<std::string> DisplayNames(const std::vector<CommPortInfo>& ports) {
    std::vector<std::string> names;
    for (const CommPortInfo& port : ports) {
        names.emplace_back(port.displayName.c_str());
    }
    if (names.empty()) {
        names.emplace_back(kNoPorts);
    }
    return names;
}

} // namespace

// channel_ is built from presenter(), whose callbacks capture this and reach view_; view_ is
// declared before channel_, so it is already initialised when presenter() runs.
WindowLogic::WindowLogic(WindowView& view, const WindowBuild& build, LogicEnvironment env)
    : view_(view), build_(build), env_(std::move(env)), channel_(view, presenter()) {}

// The order matters: the settings come first so verboseLog_ sets the log's level in createObjects;
// createObjects replaces choices_, so readCommandLine must follow it; listPorts needs
// findAllComms_; and the remembered port can only be looked up once the list exists.
void WindowLogic::formShow(const std::vector<std::string>& arguments) {
    const WindowSettings settings = env_.settings->read();
    findAllComms_ = settings.findAllComms;
    verboseLog_ = settings.verboseLog;
    view_.setChecked(Control::ForceFindAllCommPorts1, findAllComms_);
    view_.setChecked(Control::VerboseErrorFile1, verboseLog_);
    createObjects();
    readCommandLine(arguments);
    listPorts();
    selectRememberedPort(settings.commPort);
    showInstrumentTexts();
    // The erase warning and the start-up error are not shown here but when their timers fire.
    if (EraseWarningDue(state_, build_.buildType)) {
        view_.startTimer(WindowTimer::EraseWarn);
    }
    // A negative loader status left by createObjects is reported from the ConstructorErrors timer,
    // which closes the window when ReportStartupError returns true.
    if (state_.loader.status < 0) {
        view_.startTimer(WindowTimer::ConstructorErrors);
    }
}

// The log in the data folder, named from the caption, then the contexts with
// the build's image and the names of its instrument.
void WindowLogic::createObjects() {
    // The data folder is stored in the state before the log's path is built from it.
    state_.dataFolder = env_.dataFolder;
    // In the digital sensor build, the log and the caption are named after the 4TR sensor type,
    // not after the build type.
    const std::string name =
        build_.digitalSensorBuild ? SensorTypeName(kSensor4TR) : DeviceTypeName(build_.buildType);
    errorsFilePath_ =
        (std::filesystem::path(state_.dataFolder) / (CaptionFor(name) + ".errors.txt")).string();
    // The level comes from the persisted verbose option: detail when it is on, errors only
    // otherwise.
    ErrorLogCreate(&errorLog_, errorsFilePath_.c_str(), verboseLog_ ? kLogDetail : kLogError,
                   false);
    // Each program carries its own image, whichever the loader's build switch names.
    UpdateStateCreate(state_, &errorLog_, build_.buildType,
                      build_.digitalSensorBuild ? &EmbeddedSensorFirmwareImage()
                                                : &EmbeddedInstrumentFirmwareImage());
    // The run reports to the window only through the channel.
    state_.hooks.frontEnd = &channel_;
    state_.hooks.sleep = env_.sleep;
    // This replaces every choice with those the state was created with, including repMode and
    // factoryMode.
    choices_ = ChoicesOf(state_);
    // The window is named after the type it starts with: the build's, or in
    // the digital sensor build the sensor type chosen first.
    choices_.caption = CaptionFor(name);
    if (build_.digitalSensorBuild) {
        nameSensorType(kSensor4TR);
    }
    // The run's state starts with these choices, before any port is known; selectRememberedPort
    // takes the snapshot again.
    TakeRunSnapshot(state_, choices_);
    view_.setText(Control::Caption, choices_.caption);
    view_.setText(Control::About1, AboutItemText(choices_.instrumentName));
}

// Arguments are compared exactly: "-Factory" is not "-factory".
void WindowLogic::readCommandLine(const std::vector<std::string>& arguments) {
    // Unknown arguments are ignored, and repeats change nothing; "-factory" also sets repMode.
    for (const std::string& argument : arguments) {
        if (argument == "-factory") {
            choices_.factoryMode = true;
            choices_.repMode = true;
        } else if (argument == "-rep") {
            choices_.repMode = true;
        }
    }
    view_.setEnabled(Control::OpenFirmwareFile1, choices_.repMode);
    view_.setVisible(Control::PromptforSerialNumber1, choices_.factoryMode);
    view_.setVisible(Control::DontEraseData1, choices_.factoryMode);
    const bool sensorItems = choices_.factoryMode && build_.digitalSensorBuild;
    // The sensor type items are shown only in factory mode of the sensor build, and Set1 stays
    // disabled even then.
    for (const Control item : {Control::N3, Control::Set1, Control::N4TR1, Control::TXTM1}) {
        view_.setVisible(item, sensorItems);
    }
    view_.setEnabled(Control::Set1, false);
}

void WindowLogic::listPorts() {
    // The new list replaces the old one, so an index into it holds only until the next listing.
    portList_ = env_.ports(findAllComms_);
}

void WindowLogic::selectRememberedPort(const std::optional<std::string>& remembered) {
    // Example: remembered port "COM3" and a list of COM1 and COM3 give index 1. With nothing
    // remembered, or a port that has gone, the index is 0.
    commPortIndex_ = 0;
    if (remembered) {
        for (std::size_t i = 0; i < portList_.size(); ++i) {
            if (portList_[i].portName == *remembered) {
                commPortIndex_ = static_cast<int>(i);
                break;
            }
        }
    }
    view_.setPorts(DisplayNames(portList_), commPortIndex_);
    // With no port, the choices name none, so btnStartClick refuses as well as Start being
    // disabled.
    if (portList_.empty()) {
        choices_.commPortName.clear();
        choices_.portDisplayName.clear();
        view_.setEnabled(Control::btnStart, false);
        view_.setEnabled(Control::UpdateFirmware1, false);
    } else {
        const CommPortInfo& port = portList_[static_cast<std::size_t>(commPortIndex_)];
        choices_.commPortName = port.portName.c_str();
        choices_.portDisplayName = port.displayName.c_str();
    }
    TakeRunSnapshot(state_, choices_);
}

// In the sensor build, the comm labels name the comm device, not the sensor type.
void WindowLogic::showInstrumentTexts() {
    view_.setText(Control::userText2, state_.loader.imageName.c_str());
    view_.setText(Control::userText1, UpdatesText(choices_.instrumentName));
    if (build_.digitalSensorBuild) {
        view_.setText(Control::commLabel, CommLabelText(kSensorCommLabelName));
        view_.setText(Control::lblConnect, ConnectLabelIdle(kCommDeviceName));
    } else {
        view_.setText(Control::commLabel, CommLabelText(choices_.instrumentName));
        view_.setText(Control::lblConnect, ConnectLabelIdle(choices_.instrumentName));
    }
}

// Enumerated again at every opening, so a port plugged in since is offered.
void WindowLogic::cbCommPortDropDown() {
    // commPortIndex_ and the choices keep the old port until cbCommPortChange. Example: index 2
    // with only two ports now listed shows entry 0.
    listPorts();
    int selected = portList_.empty() ? 0 : commPortIndex_;
    if (static_cast<std::size_t>(selected) >= portList_.size()) {
        selected = 0;
    }
    view_.setPorts(DisplayNames(portList_), selected);
}

void WindowLogic::cbCommPortChange(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= portList_.size()) {
        return; // "No Comm Ports Found" names no port
    }
    commPortIndex_ = index;
    const CommPortInfo& port = portList_[static_cast<std::size_t>(index)];
    choices_.commPortName = port.portName.c_str();
    choices_.portDisplayName = port.displayName.c_str();
    // During a run, or once Start is armed, the port is recorded but nothing else happens;
    // timerStartTimer takes a fresh snapshot, so the next run still uses it.
    if (!choices_.commPortName.empty() && !runLocked()) {
        TakeRunSnapshot(state_, choices_);
        view_.setEnabled(Control::btnStart, true);
        view_.setEnabled(Control::UpdateFirmware1, true);
    }
}

void WindowLogic::verboseErrorFile1Click() {
    // The verbosity is the log's, not the run's: it changes at once.
    verboseLog_ = !verboseLog_;
    view_.setChecked(Control::VerboseErrorFile1, verboseLog_);
    // The new level applies to the log at once, even while a run writes to it.
    ErrorLogSetLevel(&errorLog_, verboseLog_ ? kLogDetail : kLogError);
}

// Only the flag changes here; the new search applies at the next listing, and formClose persists
// it.
void WindowLogic::forceFindAllCommPorts1Click() {
    findAllComms_ = !findAllComms_;
    view_.setChecked(Control::ForceFindAllCommPorts1, findAllComms_);
}

// The options below change the next run's choices only: a running update
// has its own copy (the items are disabled meanwhile all the same).
void WindowLogic::promptforSerialNumber1Click() {
    // Outside factory mode the item is hidden and the click does nothing.
    if (!choices_.factoryMode) {
        return;
    }
    choices_.replaceSerialNumber = !choices_.replaceSerialNumber;
    view_.setChecked(Control::PromptforSerialNumber1, choices_.replaceSerialNumber);
    view_.setVisible(Control::newSN, choices_.replaceSerialNumber);
    view_.setVisible(Control::newSNstr, choices_.replaceSerialNumber);
    if (choices_.replaceSerialNumber) {
        view_.focus(Control::newSNstr);
    }
}

void WindowLogic::dontEraseData1Click() {
    if (!choices_.factoryMode) {
        return;
    }
    choices_.dontEraseData = !choices_.dontEraseData;
    view_.setChecked(Control::DontEraseData1, choices_.dontEraseData);
}

void WindowLogic::chooseSensorType(std::uint8_t code) {
    if (!build_.digitalSensorBuild) {
        return;
    }
    nameSensorType(code);
    // Only userText1 follows the sensor type; the comm labels keep naming the comm device.
    view_.setText(Control::userText1, UpdatesText(choices_.instrumentName));
}

// The caption, and the messages that quote it, keep the type the window
// started with.
void WindowLogic::nameSensorType(std::uint8_t code) {
    // Both marks are set from the sensorType that results, so at most one is checked.
    ChooseSensorType(choices_, code);
    view_.setChecked(Control::N4TR1, choices_.sensorType == kSensor4TR);
    view_.setChecked(Control::TXTM1, choices_.sensorType == kSensorTXTM);
}

// Answers from the logic's own flags rather than the view's; every other control reports
// unchecked.
bool WindowLogic::checked(Control item) const {
    switch (item) {
    case Control::VerboseErrorFile1:
        return verboseLog_;
    case Control::ForceFindAllCommPorts1:
        return findAllComms_;
    case Control::PromptforSerialNumber1:
        return choices_.replaceSerialNumber;
    case Control::DontEraseData1:
        return choices_.dontEraseData;
    case Control::N4TR1:
        return choices_.sensorType == kSensor4TR;
    case Control::TXTM1:
        return choices_.sensorType == kSensorTXTM;
    default:
        return false;
    }
}

bool WindowLogic::closeRequested() {
    return QuitGuard(state_);
}

// closed_ makes repeat calls return at once, whether they come from the destructor or the view.
void WindowLogic::formClose() {
    if (closed_) {
        return;
    }
    closed_ = true;
    WindowSettings settings;
    settings.findAllComms = findAllComms_;
    settings.verboseLog = verboseLog_;
    settings.commPort = choices_.commPortName;
    // The settings are written before the state is freed; the remembered port is empty when none
    // was chosen.
    env_.settings->write(settings);
    // A log that nothing was written to is not left behind.
    if (ErrorLogSize(&errorLog_) == 0) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing, and the failure is
        // ignored.
        std::filesystem::remove(errorsFilePath_, ignored);
    }
    UpdateStateFree(state_);
    ErrorLogFree(&errorLog_, 0);
}

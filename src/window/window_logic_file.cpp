// Firmware files (the window switching to the file's instrument type), Help
// and About.

#include "window/window_logic.h"

#include "window/window_texts.h"

#include "loader/ti_text.h"
#include "update/run_control.h"
#include "update/update_texts.h"

#include <filesystem>

void WindowLogic::openFirmwareFile1Click() {
    // The image a running update sends is never replaced under it.
    if (runLocked() || !state_.repMode) {
        return;
    }
    const std::string path = view_.chooseFirmwareFile();
    if (path.empty()) {
        return;
    }
    const std::string shortName = std::filesystem::path(path).filename().string();
    const int result = BSLLoadTIFile(&state_.loader, path.c_str());
    if (result < 0) {
        view_.notice(FileErrorText(caption_, shortName, result), kTitleFileError,
                     NoticeKind::Error);
        return;
    }
    if (state_.loader.imageType == 0) {
        state_.loader.imageType = static_cast<std::uint8_t>(build_.buildType);
        view_.notice(FileNameErrorText(caption_, shortName, DeviceTypeName(build_.buildType)),
                     kTitleFileNameError, NoticeKind::Warning);
        // Only the bar's steps follow the file; the names and the version
        // expected stay those of the type the window shows.
        const std::uint32_t expected = state_.expectedVersion;
        UpdateStateImageChanged(state_);
        state_.expectedVersion = expected;
    } else {
        switchToImageType();
    }
    view_.playSound(NoticeKind::Information);
    if (!commPortName_.empty()) {
        view_.setEnabled(Control::btnStart, true);
        view_.setEnabled(Control::UpdateFirmware1, true);
    }
}

void WindowLogic::switchToImageType() {
    const std::string name = DeviceTypeName(static_cast<DeviceType>(state_.loader.imageType));
    view_.setText(Control::userText2, state_.loader.imageName.c_str());
    view_.setText(Control::userText1, "This utility updates " + name + " firmware to");
    view_.setText(Control::commLabel, "Connect to " + name + " with Comm Port");
    instrumentName_ = name;
    state_.instrumentName = name;
    view_.setText(Control::lblConnect, ConnectLabelIdle(name));
    UpdateStateImageChanged(state_);
    state_.settingsFilePath = SettingsFilePathFor(state_);
}

void WindowLogic::help2Click() {
    view_.notice(HelpText(caption_, instrumentName_, UpdateErasesData(build_.buildType)),
                 kTitleHelp, NoticeKind::Plain);
}

void WindowLogic::about1Click() {
    view_.notice(AboutText(env_.fileVersion), AboutTitle(instrumentName_), NoticeKind::Information);
}

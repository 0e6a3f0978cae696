// Firmware files (the window switching to the file's instrument type), Help
// and About.

#include "window/window_logic.h"

#include "window/window_label_texts.h"
#include "window/window_texts.h"

#include "loader/ti_text.h"
#include "update/run_control.h"
#include "update/run_snapshot.h"
#include "update/update_texts.h"

#include <filesystem>

void WindowLogic::openFirmwareFile1Click() {
    // The image a running update sends is never replaced under it.
    if (runLocked() || !choices_.repMode) {
        return;
    }
    const std::string path = view_.chooseFirmwareFile();
    if (path.empty()) {
        return;
    }
    const std::string shortName = std::filesystem::path(path).filename().string();
    const int result = BSLLoadTIFile(&state_.loader, path.c_str());
    if (result < 0) {
        view_.notice(FileErrorText(choices_.caption, shortName, result), kTitleFileError,
                     NoticeKind::Error);
        return;
    }
    if (state_.loader.imageType == 0) {
        state_.loader.imageType = static_cast<std::uint8_t>(build_.buildType);
        view_.notice(
            FileNameErrorText(choices_.caption, shortName, DeviceTypeName(build_.buildType)),
            kTitleFileNameError, NoticeKind::Warning);
        // Only the bar's steps follow the file; the names and the version
        // expected stay those of the type the window shows (the choices').
        UpdateStateImageChanged(state_);
        TakeRunSnapshot(state_, choices_);
    } else {
        switchToImageType();
    }
    view_.playSound(NoticeKind::Information);
    if (!choices_.commPortName.empty()) {
        view_.setEnabled(Control::btnStart, true);
        view_.setEnabled(Control::UpdateFirmware1, true);
    }
}

void WindowLogic::switchToImageType() {
    const std::string name = DeviceTypeName(static_cast<DeviceType>(state_.loader.imageType));
    view_.setText(Control::userText2, state_.loader.imageName.c_str());
    view_.setText(Control::userText1, UpdatesText(name));
    view_.setText(Control::commLabel, CommLabelText(name));
    choices_.instrumentName = name;
    view_.setText(Control::lblConnect, ConnectLabelIdle(name));
    UpdateStateImageChanged(state_);
    choices_.expectedVersion = state_.expectedVersion;
    // No run goes on: the run's state follows the new choice at once.
    TakeRunSnapshot(state_, choices_);
    state_.settingsFilePath = SettingsFilePathFor(state_);
}

void WindowLogic::help2Click() {
    view_.notice(
        HelpText(choices_.caption, choices_.instrumentName, UpdateErasesData(build_.buildType)),
        kTitleHelp, NoticeKind::Plain);
}

void WindowLogic::about1Click() {
    view_.notice(AboutText(env_.fileVersion), AboutTitle(choices_.instrumentName),
                 NoticeKind::Information);
}

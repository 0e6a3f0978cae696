// Firmware files (the window switching to the file's instrument type), Help
// and About.

#include "ui/main_window.h"

#include "window/window_label_texts.h"
#include "window/window_texts.h"

#include "loader/ti_text.h"
#include "update/run_control.h"
#include "update/update_texts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString MainWindow::chooseFirmwareFile() {
    if (env_.chooseFirmwareFile) {
        return env_.chooseFirmwareFile(this);
    }
    QFileDialog dialog(this, QStringLiteral("Please select a firmware file"), QDir::currentPath(),
                       QStringLiteral("Firmware File (*.txt);;Any File (*.*)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

void MainWindow::openFirmwareFile1Click() {
    // The image a running update sends is never replaced under it.
    if (state_.busy || worker_.joinable() || !choices_.repMode) {
        return;
    }
    const QString path = chooseFirmwareFile();
    if (path.isEmpty()) {
        return;
    }
    const std::string shortName = QFileInfo(path).fileName().toStdString();
    const int result = BSLLoadTIFile(&state_.loader, QFile::encodeName(path).constData());
    if (result < 0) {
        showNotice(Text(FileErrorText(choices_.caption, shortName, result)),
                   Text(std::string(kTitleFileError)), NoticeKind::Error);
        return;
    }
    if (state_.loader.imageType == 0) {
        state_.loader.imageType = static_cast<std::uint8_t>(build_.buildType);
        showNotice(
            Text(FileNameErrorText(choices_.caption, shortName, DeviceTypeName(build_.buildType))),
            Text(std::string(kTitleFileNameError)), NoticeKind::Warning);
        // Only the bar's steps follow the file; the names and the version
        // expected stay those of the type the window shows.
        UpdateStateImageChanged(state_);
    } else {
        switchToImageType();
    }
    QApplication::beep();
    // Start and "Update Firmware" need a port as well as an image.
    if (!choices_.commPortName.empty()) {
        btnStart_->setEnabled(true);
        updateFirmware1_->setEnabled(true);
    }
}

void MainWindow::switchToImageType() {
    const std::string name = DeviceTypeName(static_cast<DeviceType>(state_.loader.imageType));
    userText2_->setText(QString::fromUtf8(state_.loader.imageName.c_str()));
    userText1_->setText(Text(UpdatesText(name)));
    commLabel_->setText(Text(CommLabelText(name)));
    choices_.instrumentName = name;
    lblConnect_->setText(Text(ConnectLabelIdle(name)));
    UpdateStateImageChanged(state_);
    choices_.expectedVersion = state_.expectedVersion;
    // No run goes on: the run's state follows the new choice at once.
    TakeRunSnapshot(state_, choices_);
    state_.settingsFilePath = SettingsFilePathFor(state_);
}

void MainWindow::help2Click() {
    showNotice(Text(HelpText(choices_.caption, choices_.instrumentName,
                             UpdateErasesData(build_.buildType))),
               Text(std::string(kTitleHelp)), NoticeKind::Plain);
}

void MainWindow::about1Click() {
    showNotice(Text(AboutText(QUEN_VERSION)), Text(AboutTitle(choices_.instrumentName)),
               NoticeKind::Information);
}

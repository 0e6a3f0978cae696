#pragma once
// The updater's one window (frmMain): the start-up texts, the port list, the
// option menus, Start and Close, the status line and the bar. Start runs the
// update layer's sequence in a worker thread on a snapshot of the user's
// choices; the window only shows what the run reports (through
// WindowFrontEnd) and keeps the user from closing it meanwhile.

#include "ui/message_boxes.h"
#include "ui/run_requests.h"
#include "window/port_list.h"
#include "window/window_build.h"
#include "ui/window_front_end.h"
#include "ui/window_settings.h"

#include "update/app_state.h"
#include "update/run_snapshot.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <thread>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class PortComboBox;

// What the window takes from its surroundings; tests put their own here.
struct WindowEnvironment {
    MessageBoxes* boxes = nullptr; // required
    PortLister ports = &ListWindowPorts;
    QString settingsPath;   // an INI file; empty: the user's settings store
    std::string dataFolder; // empty: WindowDataFolder()
    // The firmware file dialog; an empty answer is a cancel. Null: the real dialog.
    std::function<QString(QWidget*)> chooseFirmwareFile;
    // The run's long waits (restart, reconnection); null: real sleeps.
    std::function<void(std::uint32_t ms)> sleep;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const WindowBuild& build, const QStringList& arguments, WindowEnvironment env,
               QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The run's own state: what the last (or the running) run was given and
    // found. Read it from tests only while no run goes on.
    [[nodiscard]] const UpdateState& state() const { return state_; }
    // What the user has chosen; the next Start hands a copy to the run.
    [[nodiscard]] const RunChoices& choices() const { return choices_; }
    [[nodiscard]] bool running() const { return state_.busy; }

    // What the run shows, in the window's thread (WindowFrontEnd calls these).
    void showNotice(const QString& text, const QString& title, NoticeKind kind);
    bool askQuestion(const QString& text, const QString& title);
    void showStatus(const QString& text);
    void hideStatus();
    void setBar(int position);
    void setConnectLabel(const QString& text);
    void giveControlsBack();

signals:
    // After a run has ended and its thread is gone.
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Building the window (main_window.cpp).
    void buildControls();
    void buildMenus();
    void buildShortcuts();
    void makeDefault(QPushButton* button);

    // The window's size and place (window_fit.cpp): the fixed size, taller
    // where a label needs more lines for the longest text it can show.
    void fixSize();
    void reserveLines(int clientWidth);
    void centreOnScreen();

    // Start-up, port list, options, close (main_window_start.cpp).
    void formShow(const QStringList& arguments);
    void readCommandLine(const QStringList& arguments);
    void createObjects();
    void nameWindow();
    void fillPortList();
    void selectRememberedPort(const std::optional<std::string>& remembered);
    void showInstrumentTexts();
    void cbCommPortDropDown();
    void cbCommPortChange(int index);
    void verboseErrorFile1Click(bool checked);
    void promptforSerialNumber1Click(bool checked);
    void chooseSensorType(std::uint8_t code);
    void formClose();

    // Runs (main_window_run.cpp).
    void btnStartClick();
    void setRunOptionsEnabled(bool enabled);
    void timerStartTimer();
    void runEnded(bool succeeded);
    void seeRunToItsEnd();
    void joinWorker();
    void timerEraseWarnTimer();
    void timerConstructorErrorsTimer();

    // Firmware files, Help and About (main_window_file.cpp).
    void openFirmwareFile1Click();
    QString chooseFirmwareFile();
    void switchToImageType();
    void help2Click();
    void about1Click();

    WindowBuild build_;
    WindowEnvironment env_;
    ErrorLog errorLog_;
    // Written by the window only while no run's thread exists; the run reads
    // it without a lock.
    UpdateState state_;
    RunChoices choices_;
    RunRequests requests_;
    WindowFrontEnd frontEnd_{*this, requests_};
    std::thread worker_;
    QTimer requestTimer_;  // serves the run's requests while it goes on
    bool closing_ = false; // the window goes away: the run is asked to stop
    bool shownOnce_ = false;
    bool closed_ = false;

    bool findAllComms_ = false;
    bool verboseLog_ = false;
    std::vector<CommPortInfo> portList_;
    int commPortIndex_ = 0;
    std::string errorsFilePath_;

    QLabel* image1_ = nullptr;
    QLabel* userText1_ = nullptr;
    QLabel* userText2_ = nullptr;
    QLabel* lblConnect_ = nullptr;
    QLabel* commLabel_ = nullptr;
    PortComboBox* cbCommPort_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* statusText_ = nullptr;
    QProgressBar* statusBar_ = nullptr;
    QLabel* newSN_ = nullptr;
    QLineEdit* newSNstr_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QPushButton* defaultButton_ = nullptr;

    QAction* openFirmwareFile1_ = nullptr;
    QAction* updateFirmware1_ = nullptr;
    QAction* exit1_ = nullptr;
    QAction* verboseErrorFile1_ = nullptr;
    QAction* forceFindAllCommPorts1_ = nullptr;
    QAction* dontEraseData1_ = nullptr;
    QAction* promptforSerialNumber1_ = nullptr;
    QAction* n3_ = nullptr;
    QAction* set1_ = nullptr;
    QAction* n4TR1_ = nullptr;
    QAction* txtm1_ = nullptr;
    QAction* help2_ = nullptr;
    QAction* about1_ = nullptr;

    QTimer timerEraseWarn_;
    QTimer timerStart_;
    QTimer timerConstructorErrors_;
};

#pragma once
// The updater's one window (frmMain) with Qt Widgets: the picture, the
// labels, the port list, the option menus, Start and Close, the status line
// and the bar. It only draws: the window layer's WindowLogic decides what it
// shows and does on each event (start-up, ports, options, files, the run in
// its worker thread on a snapshot of the user's choices, the close guard).

#include "ui/message_boxes.h"
#include "ui/run_requests.h"
#include "ui/window_settings.h"

#include "window/window_logic.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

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

class MainWindow : public QMainWindow, public WindowView {
    Q_OBJECT
public:
    MainWindow(const WindowBuild& build, const QStringList& arguments, WindowEnvironment env,
               QWidget* parent = nullptr);
    // A run still going is asked to stop; nothing it shows waits for the window.
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The run's own state: what the last (or the running) run was given and
    // found. Read it from tests only while no run goes on.
    [[nodiscard]] const UpdateState& state() const { return logic_->state(); }
    // What the user has chosen; the next Start hands a copy to the run.
    [[nodiscard]] const RunChoices& choices() const { return logic_->choices(); }
    [[nodiscard]] bool running() const { return logic_->running(); }

    // WindowView: what the logic shows, in the window's thread.
    void setText(Control control, std::string_view text) override;
    void setEnabled(Control control, bool enabled) override;
    void setVisible(Control control, bool visible) override;
    void setChecked(Control control, bool checked) override;
    void setPorts(const std::vector<std::string>& items, int selected) override;
    void setBar(int position) override;
    void setDefaultButton(Control button) override;
    void focus(Control control) override;
    [[nodiscard]] std::string serialNumber() const override;
    void startTimer(WindowTimer timer) override;
    void setBusyCursor(bool busy) override;
    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void playSound(NoticeKind kind) override;
    std::string chooseFirmwareFile() override;
    void closeWindow() override;
    void post(std::function<void()> call) override;

signals:
    // After a run has ended and its thread is gone.
    void runFinished();

private slots:
    // Runs the run's calls queued so far.
    void serveRequests();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Building the window (main_window.cpp).
    void buildControls();
    void buildMenus();
    void buildShortcuts();
    void makeDefault(QPushButton* button);
    [[nodiscard]] QWidget* widget(Control control) const;
    [[nodiscard]] QAction* action(Control control) const;

    // The window's size and place (window_fit.cpp): the fixed size, taller
    // where a label needs more lines for the longest text it can show.
    void fixSize();
    void reserveLines(int clientWidth);
    void centreOnScreen();

    WindowBuild build_;
    WindowEnvironment env_;
    QtSettingsStore store_;
    // The run's calls, handed over under a lock of ours and served in the
    // window's thread.
    RunRequests requests_;
    bool busyCursor_ = false;
    bool shownOnce_ = false;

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

    // Last: made once the controls exist, gone before them.
    std::unique_ptr<WindowLogic> logic_;
};

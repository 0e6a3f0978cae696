#pragma once
// The updater's window without a toolkit: what the window decides, as opposed
// to how it is drawn. Start-up for the command line ("-rep", "-factory"), the
// items shown and enabled in each state, the texts of every label for the
// build and the chosen instrument type, the port list and the remembered
// port, the persisted options and when they are written, firmware files, the
// run (a snapshot of the options taken at Start, executed in a worker thread,
// shown through the window's thread), the close guard and the timers. A view
// (Qt, Win32, a test recorder) renders it through WindowView and passes its
// events to the handlers below, named after the controls.

#include "window/port_list.h"
#include "window/run_channel.h"
#include "window/settings_store.h"
#include "window/window_build.h"
#include "window/window_view.h"

#include "update/app_state.h"
#include "update/run_choices.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the window takes from its surroundings; tests put their own here.
struct LogicEnvironment {
    SettingsStore* settings = nullptr; // required
    PortLister ports = &ListWindowPorts;
    std::string dataFolder; // the folder of the error log and the settings file
    // The run's long waits (restart, reconnection); null: real sleeps.
    std::function<void(std::uint32_t ms)> sleep;
    // The program's file version as its version resource gives it (About).
    std::string fileVersion;
    // Told in the window's thread when a run has ended and its thread is gone.
    std::function<void(bool succeeded)> runFinished;
};

class WindowLogic {
public:
    WindowLogic(WindowView& view, const WindowBuild& build, LogicEnvironment env);
    // Stops a run that is still going, then formClose().
    ~WindowLogic();
    WindowLogic(const WindowLogic&) = delete;
    WindowLogic& operator=(const WindowLogic&) = delete;

    // Start-up: `arguments` without the program's name.
    void formShow(const std::vector<std::string>& arguments);

    // The view's events.
    void cbCommPortDropDown();
    void cbCommPortChange(int index);
    void btnStartClick(); // also "&Update Firmware"
    void timerFired(WindowTimer timer);
    void verboseErrorFile1Click();
    void forceFindAllCommPorts1Click();
    void promptforSerialNumber1Click();
    void dontEraseData1Click();
    void chooseSensorType(std::uint8_t code); // 4TR, TX-TM
    void openFirmwareFile1Click();
    void help2Click();
    void about1Click();
    // The close guard of every close path (Close, "&Exit", the title bar's
    // box, Alt+F4): true when the window may close now; during a run the
    // user is told not to quit and false comes back.
    bool closeRequested();
    // The window is going: the options written, an empty log deleted, the
    // contexts freed. Runs once; the destructor calls it too.
    void formClose();

    [[nodiscard]] const UpdateState& state() const { return state_; }
    // The user's choices as the window shows them (the next run's).
    [[nodiscard]] const RunChoices& choices() const { return choices_; }
    [[nodiscard]] bool running() const { return state_.busy || worker_.joinable(); }
    [[nodiscard]] const std::string& errorsFilePath() const { return errorsFilePath_; }
    [[nodiscard]] bool checked(Control item) const;

private:
    // From Start until the run has ended, nothing the run reads may change.
    [[nodiscard]] bool runLocked() const { return startArmed_ || running(); }

    // Start-up (window_logic_start.cpp).
    void readCommandLine(const std::vector<std::string>& arguments);
    void createObjects();
    void listPorts();
    void selectRememberedPort(const std::optional<std::string>& remembered);
    void showInstrumentTexts();
    void nameSensorType(std::uint8_t code);

    // Runs (window_logic_run.cpp).
    void timerStartTimer();
    void takeSnapshot();
    void runEnded(bool succeeded);
    void giveControlsBack();
    void setRunItemsEnabled(bool enabled);
    RunPresenter presenter();

    // Firmware files (window_logic_file.cpp).
    void switchToImageType();

    WindowView& view_;
    WindowBuild build_;
    LogicEnvironment env_;
    ErrorLog errorLog_;
    UpdateState state_;
    RunChannel channel_;
    std::thread worker_;
    bool closed_ = false;
    bool startArmed_ = false;

    // What the window shows and the user chooses; the run's state takes a
    // copy at Start, so nothing the user does during a run reaches it.
    RunChoices choices_;
    bool findAllComms_ = false;
    bool verboseLog_ = false;
    std::vector<CommPortInfo> portList_;
    int commPortIndex_ = 0;
    std::string errorsFilePath_;
};

#pragma once
// The window under test: the offscreen platform, a settings file and a data
// folder of its own, the ports the test offers, message boxes that record
// every text and answer questions from a script, and the run's long waits
// lasting only until the simulated instrument is back.

#include "ui/main_window.h"

#include "sim/sim_host.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "update/recording_front_end.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

// One application for the whole test program, on the offscreen platform. It
// lives until the process ends: Qt's own devices must not be torn down by the
// exit handlers after the platform is gone.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The window's boxes recorded by the update tests' recorder, which also
// answers the questions from its script (OK once it runs out).
class ScriptedBoxes : public MessageBoxes {
public:
    void notice(QWidget*, const QString& text, const QString& title, NoticeKind kind) override {
        record.notice(text.toStdString(), title.toStdString(), kind);
    }
    bool ask(QWidget*, const QString& text, const QString& title) override {
        return record.ask(text.toStdString(), title.toStdString());
    }
    [[nodiscard]] const std::vector<RecordingFrontEnd::Box>& shown() const { return record.boxes; }
    [[nodiscard]] std::vector<std::string> titles() const { return record.titles(); }

    RecordingFrontEnd record;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() { TestApplication(); }

    // The window of `build` started with `arguments` (the program name first).
    MainWindow& open(QStringList arguments = {}, const WindowBuild& build = kStandardBuild) {
        arguments.prepend(QStringLiteral("quenbsl"));
        WindowEnvironment environment;
        environment.boxes = &boxes;
        environment.ports = [this](bool findAll) {
            lastFindAll = findAll;
            return ports;
        };
        environment.settingsPath = settingsPath();
        environment.dataFolder = data.path().string();
        environment.chooseFirmwareFile = [this](QWidget*) { return chosenFile; };
        environment.sleep = [this](std::uint32_t ms) { waitForInstrument(ms); };
        window = std::make_unique<MainWindow>(build, arguments, environment);
        return *window;
    }
    // Shown and made the active window, as after a start from the desktop.
    void showActive() {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Closes the window as the user would and lets it go (the settings are written).
    void closeWindow() {
        window->close();
        window.reset();
    }

    // A simulated instrument whose port is the only one offered.
    void plugIn(SimConfig config) {
        sensorBehind = !config.sensorType.empty();
        sim = std::make_unique<Simulator>(std::move(config));
        ASSERT_EQ(sim->start(), 0);
        ports = {NamedPort(sim->portPath())};
    }

    // Start pressed, and the run waited for.
    bool runThroughStart() {
        QSignalSpy finished(window.get(), &MainWindow::runFinished);
        control<QPushButton>("btnStart")->click();
        return finished.wait(120000);
    }

    template <typename T>
    T* control(const char* name) const {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    [[nodiscard]] std::string text(const char* label) const {
        return control<QLabel>(label)->text().toStdString();
    }
    [[nodiscard]] QString settingsPath() const {
        return QString::fromStdString(data.file("settings.ini"));
    }
    [[nodiscard]] QVariant stored(const char* name) const {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        return settings.value(name);
    }
    void store(const char* name, const QVariant& value) const {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(name, value);
    }

    TempDir data;
    ScriptedBoxes boxes;
    std::vector<CommPortInfo> ports;
    bool lastFindAll = false;
    QString chosenFile;
    std::unique_ptr<Simulator> sim;
    bool sensorBehind = false; // a digital sensor behind the simulated comm device
    std::unique_ptr<MainWindow> window;

private:
    // The run's restart waits last only until the simulated instrument is
    // back; a simulated sensor (which does not go off the line) takes 400 ms.
    void waitForInstrument(std::uint32_t ms) const {
        if (sensorBehind) {
            if (ms >= 1000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            return;
        }
        for (int polls = 0; polls < 100 && sim && sim->mode() == SimMode::Off; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

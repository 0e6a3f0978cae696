#pragma once
// The window logic under test: a recording view, options in memory, a data
// folder of its own and the ports the test offers.

#include "recording_view.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>

class LogicTest : public ::testing::Test {
protected:
    WindowLogic& open(std::vector<std::string> arguments = {},
                      const WindowBuild& build = kStandardBuild) {
        LogicEnvironment environment;
        environment.settings = &store;
        environment.ports = [this](bool findAll) {
            lastFindAll = findAll;
            return ports;
        };
        environment.dataFolder = data.path().string();
        environment.fileVersion = "1.2.3.4";
        environment.sleep = sleep;
        environment.runFinished = [this](bool succeeded) {
            ++runsFinished;
            lastRunSucceeded = succeeded;
        };
        logic = std::make_unique<WindowLogic>(view, build, environment);
        logic->formShow(arguments);
        return *logic;
    }
    // The window closed as the user closes it: the guard first.
    bool closeWindow() {
        if (!logic->closeRequested()) {
            return false;
        }
        logic.reset();
        return true;
    }
    // A port the system does not describe: its path is both names.
    static CommPortInfo Port(const std::string& name) { return NamedPort(name); }

    TempDir data;
    MemorySettingsStore store;
    RecordingView view;
    std::vector<CommPortInfo> ports;
    bool lastFindAll = false;
    std::function<void(std::uint32_t)> sleep;
    int runsFinished = 0;
    bool lastRunSucceeded = false;
    std::unique_ptr<WindowLogic> logic;
};

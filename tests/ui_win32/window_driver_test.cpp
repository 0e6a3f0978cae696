// quenbsl.exe and quenbsl-sensor.exe driven by window messages, as separate
// processes: start-up for each command line, the options in the registry
// written at close and read at the next start, About with the program's
// file version, a whole update through Start against the simulator with the
// close refused meanwhile, and a failed run with its box.
//
// Needs a display and, for the runs, the simulator on COM ports:
// QUEN_WINDOW_PORT (a TCD on 1.03 that takes 1.04) and
// QUEN_WINDOW_NO_LOADER_PORT (one whose loader never answers); both must be
// among the ports the window offers (QUENBSL_PORTS). tools/test-windows.sh
// sets all this up under wine.

#include "window_driver.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <regex>

namespace {

// An unset variable reads as the empty string, which OnSimulatedPort takes as "no simulated port"
// and answers with null.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

class WindowProgram : public ::testing::Test {
protected:
    // Each test starts from the program's defaults. Otherwise a flag or remembered port written at
    // an earlier test's close would be read at this test's start, and the first StoredFlag check
    // of the options test would find a value.
    void SetUp() override { DeleteWindowOptions(); }

    // quenbsl.exe with the simulated TCD on the port `variable` names as its
    // remembered port; null when there is no such port or no window.
    static std::unique_ptr<WindowDriver> OnSimulatedPort(const char* variable) {
        const std::string port = Environment(variable);
        if (port.empty()) {
            return nullptr;
        }
        // The port is stored before the start because the program reads its options only when it
        // starts, as the options test shows.
        StoreRememberedPort(port);
        auto program = std::make_unique<WindowDriver>(L"quenbsl.exe", L"");
        // The driver that found no window is destroyed here, so its destructor runs before the
        // caller sees null.
        return program->window() != nullptr ? std::move(program) : nullptr;
    }

    // Closes the window as its title bar's box does and waits for the end.
    static void closeAndWait(WindowDriver& program) {
        // This takes the same path as Alt+F4 or the title bar's box, not the posted WM_CLOSE of
        // closeBox.
        program.systemClose();
        const std::optional<DWORD> code = program.waitForExit();
        // In a void helper an ASSERT returns only from the helper, so the calling test goes on
        // after a failed close.
        ASSERT_TRUE(code.has_value()) << "the window did not close";
        EXPECT_EQ(*code, 0U);
    }
};

struct StartCase {
    const char* name;
    const wchar_t* arguments;
    // This is compared with the item's enabled state, not with whether the item exists.
    bool fileItem;     // "&Open Firmware File..." enabled
    // It decides whether both items are present at all; their states are not checked.
    bool factoryItems; // "&Replace Serial Number" and "&Don't Erase Data" in the menu
};

class StartUp : public WindowProgram, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheBuildsTextsAndTheItemsOfItsCommandLine) {
    // Every case runs the TCD build, so only the command line differs between runs.
    WindowDriver program(L"quenbsl.exe", GetParam().arguments);
    ASSERT_NE(program.window(), nullptr) << "no window";
    EXPECT_EQ(program.caption(), "TCD Firmware Updater");
    EXPECT_EQ(program.text(IDC_USERTEXT1), "This utility updates TCD firmware to");
    EXPECT_EQ(program.text(IDC_USERTEXT2), "TCD 1.04");
    EXPECT_EQ(program.text(IDC_LBLCONNECT), "Connect TCD to computer comm port.");
    EXPECT_EQ(program.text(IDC_COMMLABEL), "Connect to TCD with Comm Port");
    EXPECT_EQ(program.text(IDC_LABEL1), "Status:");
    // The status line and the new serial number's field stay hidden until a run shows them.
    EXPECT_FALSE(program.visible(IDC_STATUSTEXT));
    EXPECT_FALSE(program.visible(IDC_NEWSNSTR));
    EXPECT_TRUE(program.enabled(IDC_BTNSTART));
    EXPECT_TRUE(program.enabled(IDC_BTNCLOSE));
    const auto open = program.menuItem(IDM_OPENFIRMWAREFILE);
    // This is an ASSERT because `open` is dereferenced next; none means the menu gave no state for
    // the item.
    ASSERT_TRUE(open.has_value()) << "the menu cannot be read";
    EXPECT_EQ(open->enabled, GetParam().fileItem);
    EXPECT_EQ(program.menuItem(IDM_PROMPTFORSERIALNUMBER).has_value(), GetParam().factoryItems);
    EXPECT_EQ(program.menuItem(IDM_DONTERASEDATA).has_value(), GetParam().factoryItems);
    // The sensor item exists only in the sensor build, as the next test shows.
    EXPECT_FALSE(program.menuItem(IDM_4TR).has_value());
    // An empty list means every label's text fits its height in the window's font at its dpi.
    EXPECT_EQ(program.clippedLabels(), std::vector<std::string>{});
    closeAndWait(program);
}

INSTANTIATE_TEST_SUITE_P(Window, StartUp,
                         ::testing::Values(StartCase{"NoArguments", L"", false, false},
                                           StartCase{"Rep", L"-rep", true, false},
                                           StartCase{"Factory", L"-factory", true, true},
                                           StartCase{"CapitalFactory", L"-Factory", false, false}),
                         [](const ::testing::TestParamInfo<StartCase>& each) {
                             // The case's name becomes the test's name, such as
                             // StartUp.ShowsTheBuildsTextsAndTheItemsOfItsCommandLine/Factory.
                             return std::string(each.param.name);
                         });

TEST_F(WindowProgram, TheSensorBuildNamesItsSensor) {
    WindowDriver program(L"quenbsl-sensor.exe", L"-factory");
    ASSERT_NE(program.window(), nullptr) << "no window";
    EXPECT_EQ(program.caption(), "4TR Sensor Firmware Updater");
    EXPECT_EQ(program.text(IDC_COMMLABEL), "Connect to TCD and Digital Sensor with Comm Port");
    // The sensor item must exist, since it is dereferenced next; at start it is the checked
    // choice.
    const auto sensor = program.menuItem(IDM_4TR);
    ASSERT_TRUE(sensor.has_value());
    EXPECT_TRUE(sensor->checked);
    EXPECT_EQ(program.clippedLabels(), std::vector<std::string>{});
    program.command(IDM_TXTM);
    // command() only posts, so the state is polled until the window has handled it. value() throws
    // when the item is missing, which fails the test.
    ASSERT_TRUE(WindowDriver::waitFor([&] { return program.menuItem(IDM_TXTM).value().checked; }));
    // The two sensor items act as one choice: checking TXTM clears 4TR.
    EXPECT_FALSE(program.menuItem(IDM_4TR).value().checked);
    // rfind with position 0 is a starts-with test, because only the first words of the retitled
    // text are fixed.
    EXPECT_EQ(program.text(IDC_USERTEXT1).rfind("This utility updates TX", 0), 0U);
    // The longer texts of the other sensor must still fit their labels.
    EXPECT_EQ(program.clippedLabels(), std::vector<std::string>{});
    closeAndWait(program);
}

TEST_F(WindowProgram, KeepsItsOptionsInTheRegistryFromCloseToTheNextStart) {
    const std::string port = Environment("QUEN_WINDOW_PORT");
    {
        WindowDriver program(L"quenbsl.exe", L"");
        ASSERT_NE(program.window(), nullptr);
        // SetUp deleted the options and nothing is written before the close, so the flag must
        // still be absent.
        EXPECT_FALSE(StoredFlag(L"VerboseLog").has_value()); // written at close only
        program.command(IDM_VERBOSEERRORFILE);
        ASSERT_TRUE(WindowDriver::waitFor(
            [&] { return program.menuItem(IDM_VERBOSEERRORFILE).value().checked; }));
        closeAndWait(program);
    }
    // Checking the verbose item before the close stored 1. The find-all flag is stored as 0
    // although it was never touched.
    EXPECT_EQ(StoredFlag(L"VerboseLog"), 1U);
    EXPECT_EQ(StoredFlag(L"FindAllComms"), 0U);
    // The port compared is QUEN_WINDOW_PORT, so the environment must list it first among the
    // offered ports.
    EXPECT_EQ(StoredText(L"CommPort"), port); // the first port offered
    {
        WindowDriver program(L"quenbsl.exe", L"");
        ASSERT_NE(program.window(), nullptr);
        // The second start shows what the first close stored.
        EXPECT_TRUE(program.menuItem(IDM_VERBOSEERRORFILE).value().checked);
        EXPECT_FALSE(program.menuItem(IDM_FORCEFINDALLCOMMPORTS).value().checked);
        // Both flags are flipped so the next close must write the opposite of each stored value.
        program.command(IDM_FORCEFINDALLCOMMPORTS);
        program.command(IDM_VERBOSEERRORFILE);
        ASSERT_TRUE(WindowDriver::waitFor(
            [&] { return program.menuItem(IDM_FORCEFINDALLCOMMPORTS).value().checked; }));
        closeAndWait(program);
    }
    // Both stored values are now flipped from the first close's.
    EXPECT_EQ(StoredFlag(L"VerboseLog"), 0U);
    EXPECT_EQ(StoredFlag(L"FindAllComms"), 1U);
}

TEST_F(WindowProgram, AboutShowsTheProgramsFileVersion) {
    WindowDriver program(L"quenbsl.exe", L"");
    ASSERT_NE(program.window(), nullptr);
    program.command(IDM_ABOUT);
    // The box's title carries the program's caption.
    const HWND box = program.waitForBox("About TCD Firmware Updater");
    ASSERT_NE(box, nullptr);
    // QUEN_VERSION joins the literals around it, so it must be a string literal. On failure the
    // box's whole text is printed.
    EXPECT_NE(WindowDriver::boxText(box).find("\n\nQuenBSL Engine version " QUEN_VERSION
                                              "\nCommunication Protocol version 1.6.4\n\n"),
              std::string::npos)
        << WindowDriver::boxText(box);
    WindowDriver::answer(box, IDOK);
    closeAndWait(program);
}

TEST_F(WindowProgram, StartUpdatesTheInstrumentAndRefusesToCloseMeanwhile) {
    const auto program = OnSimulatedPort("QUEN_WINDOW_PORT");
    ASSERT_NE(program, nullptr) << "no window on the simulated TCD of QUEN_WINDOW_PORT";
    // The click is posted, so the changed connect label is the first sign that the run has
    // started.
    program->click(IDC_BTNSTART);
    ASSERT_TRUE(WindowDriver::waitFor(
        [&] { return program->text(IDC_LBLCONNECT) == "Do NOT disconnect TCD until finished."; }));
    // The port, Start and Close stay disabled for the whole run.
    EXPECT_FALSE(program->enabled(IDC_BTNSTART));
    EXPECT_FALSE(program->enabled(IDC_BTNCLOSE));
    EXPECT_FALSE(program->enabled(IDC_CBCOMMPORT));

    // Every close path is refused while the run goes on.
    for (const bool systemMenu : {false, true}) {
        if (systemMenu) {
            program->systemClose();
        } else {
            program->closeBox();
        }
        const HWND box = program->waitForBox("Don't Quit Now!");
        ASSERT_NE(box, nullptr) << "no refusal";
        // Only the opening sentences are fixed; rfind at 0 checks that the text starts with them.
        EXPECT_EQ(WindowDriver::boxText(box).rfind("The TCD Firmware Updater is updating your "
                                                   "TCD!\nThis process should NOT be interrupted.",
                                                   0),
                  0U)
            << WindowDriver::boxText(box);
        WindowDriver::answer(box, IDOK);
    }
    // IsWindow is nonzero only while the window exists, so neither refused close destroyed it.
    EXPECT_NE(::IsWindow(program->window()), FALSE);

    // regex_match needs the whole status to match, and any count of seconds is allowed.
    const std::regex success("Successfully updated firmware in [0-9]+ seconds\\.");
    // A whole update through the simulator is given up to 240 seconds.
    ASSERT_TRUE(WindowDriver::waitFor(
        [&] { return std::regex_match(program->text(IDC_STATUSTEXT), success); },
        std::chrono::seconds(240)))
        << program->text(IDC_STATUSTEXT);
    EXPECT_TRUE(program->visible(IDC_STATUSTEXT));
    // Close comes back after the status line, so it is waited for.
    EXPECT_TRUE(WindowDriver::waitFor([&] { return program->enabled(IDC_BTNCLOSE); }));
    EXPECT_EQ(program->bar(), 100);
    EXPECT_EQ(program->text(IDC_LBLCONNECT), "You may disconnect your TCD now.");
    EXPECT_TRUE(program->enabled(IDC_BTNSTART));
    EXPECT_TRUE(program->enabled(IDC_CBCOMMPORT));
    EXPECT_EQ(program->clippedLabels(), std::vector<std::string>{});
    closeAndWait(*program);
}

TEST_F(WindowProgram, AFailedRunShowsItsBoxAndGivesTheControlsBack) {
    const auto program = OnSimulatedPort("QUEN_WINDOW_NO_LOADER_PORT");
    ASSERT_NE(program, nullptr) << "no window on the simulated TCD of QUEN_WINDOW_NO_LOADER_PORT";
    // The run starts from the menu, not from the button, and is given 120 seconds for the loader's
    // box to come.
    program->command(IDM_UPDATEFIRMWARE);
    const HWND box = program->waitForBox("Firmware Loader Error", std::chrono::seconds(120));
    ASSERT_NE(box, nullptr) << "no box for the missing loader";
    EXPECT_FALSE(WindowDriver::boxText(box).empty());
    WindowDriver::answer(box, IDOK);
    // The controls come back only after the box is answered, so this is waited for.
    ASSERT_TRUE(WindowDriver::waitFor([&] { return program->enabled(IDC_BTNCLOSE); }));
    // The connect label, the hidden status and the empty bar are back to their look at start.
    EXPECT_EQ(program->text(IDC_LBLCONNECT), "Connect TCD to computer comm port.");
    EXPECT_FALSE(program->visible(IDC_STATUSTEXT));
    EXPECT_EQ(program->bar(), 0);
    EXPECT_TRUE(program->enabled(IDC_BTNSTART));
    closeAndWait(*program);
}

} // namespace

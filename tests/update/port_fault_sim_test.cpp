// A port that cannot be used, as the window's front end gets it: the run
// ends with the port's outcome, its one sentence is the one identify says,
// and the box shows the window's words for a port in use or missing and
// that sentence for the others.
#include "update/outcome.h"
#include "update/sequence_messages.h"
#include "update/update_instrument.h"
#include "update/update_sensor.h"
#include "update/update_sim_test.h"

#include "transport/serial_channel.h"

#include <fstream>

namespace {

struct PortFault {
    const char* name;
    SerialFault fault;
};

void PrintTo(const PortFault& c, std::ostream* out) {
    *out << c.name;
}

class PortFaults : public UpdateSimTest, public ::testing::WithParamInterface<PortFault> {
protected:
    // Points the run at a port with the fault; `holder` keeps a port in use.
    void stage(SerialFault fault, SerialChannel& holder) {
        switch (fault) {
        case SerialFault::PortInUse: {
            start(SimConfig{});
            // Held as this program holds a port it opened.
            ASSERT_EQ(QSOpen(holder, state.commPortName.c_str(), 9600), 1);
            return;
        }
        case SerialFault::NotSerialPort:
            state.commPortName = port.file("settings.txt");
            std::ofstream(state.commPortName) << "not a port";
            break;
        case SerialFault::IsFolder:
            state.commPortName = port.path().string();
            break;
        default:
            state.commPortName = port.file("ttyUSB9");
            break;
        }
        state.portDisplayName = state.commPortName;
    }

    // The sentence identify says for the fault, word for word.
    [[nodiscard]] std::string sentence(SerialFault fault) const {
        const std::string& p = state.commPortName;
        const std::string pick = " Name the port the instrument's cable or adapter is on "
                                 "(quenbsl-cli ports lists them).";
        switch (fault) {
        case SerialFault::PortInUse:
            return "Port " + p +
                   " is in use by another program. Close that program (or its terminal "
                   "session) and try again.";
        case SerialFault::NotSerialPort:
            return p + " is not a serial port." + pick;
        case SerialFault::IsFolder:
            return p + " is a folder, not a serial port." + pick;
        default:
            return "There is no port " + p +
                   ". Check that the cable or adapter is plugged in and pick the port again "
                   "(quenbsl-cli ports lists them).";
        }
    }

    // The box the window shows: its own words for a port in use or missing.
    [[nodiscard]] std::string box(SerialFault fault) const {
        const std::string quoted = "\"" + state.portDisplayName + "\"";
        if (fault == SerialFault::PortInUse) {
            return "Comm Port " + quoted +
                   " is already in use by another application.\nPlease choose a new Comm Port "
                   "to use or quit the application using this port.";
        }
        if (fault == SerialFault::PortMissing) {
            return "Comm Port " + quoted +
                   " isn't available.\nPlease choose a new Comm Port to use.";
        }
        return sentence(fault);
    }
};

TEST_P(PortFaults, EndTheRunWithThePortsOwnSentence) {
    const SerialFault fault = GetParam().fault;
    for (const UpdateSequence* sequence : {&kInstrumentUpdate, &kInstrumentFlash, &kSensorUpdate}) {
        ui.boxes.clear();
        SerialChannel holder;
        stage(fault, holder);
        const RunResult result = run(*sequence);
        EXPECT_EQ(result.result, kUpdateConnectFailed);
        EXPECT_EQ(result.outcome.layer, StatusLayer::Serial);
        EXPECT_EQ(result.outcome.code, kSerialSystemError);
        EXPECT_EQ(result.outcome.system.kind, fault);
        EXPECT_GT(result.outcome.system.number, 0);
        EXPECT_EQ(OutcomePortFault(result.outcome), fault);
        EXPECT_EQ(OutcomeSentence(result.outcome, Names(state)), sentence(fault));
        ASSERT_EQ(ui.boxes.size(), 1U);
        EXPECT_EQ(ui.boxes[0].title, "Connection Error");
        EXPECT_EQ(ui.boxes[0].text, box(fault));
        // Nothing of the port's fault is told as a cable fault.
        EXPECT_EQ(ui.boxes[0].text.find("serial cable"), std::string::npos);
        QSClose(holder);
        sim.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, PortFaults,
                         ::testing::Values(PortFault{"InUse", SerialFault::PortInUse},
                                           PortFault{"NotASerialPort", SerialFault::NotSerialPort},
                                           PortFault{"Folder", SerialFault::IsFolder},
                                           PortFault{"Missing", SerialFault::PortMissing}),
                         [](const ::testing::TestParamInfo<PortFault>& param) {
                             return param.param.name;
                         });

} // namespace

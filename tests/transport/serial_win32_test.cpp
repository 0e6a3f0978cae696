// The Win32 serial backend against simulated instruments. tools/test-windows.sh
// starts quenbsl-sim on pseudo-terminals and maps them into wine as COM ports:
//   QUEN_TEST_PORT       a TCD (also mapped under a second name, COM10 or above:
//                        QUEN_TEST_HIGH_PORT)
//   QUEN_TEST_DROP_PORT  a TCD that hangs up when it is told to boot its loader

#include "transport/serial_backend.h"
#include "transport/serial_channel.h"
#include "transport/serial_test_seam.h"

#include "support/log_capture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string PortFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

class SerialWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        port = PortFromEnvironment("QUEN_TEST_PORT");
        ASSERT_FALSE(port.empty()) << "QUEN_TEST_PORT is not set: run tools/test-windows.sh";
        channel.log = log.get();
    }
    void TearDown() override { QSClose(channel); }

    // Sends `command` and returns the answer up to the prompt.
    std::string exchange(SerialChannel& on, const std::string& command, int* waitResult) {
        QSPurge(on, 1);
        std::uint32_t written = 0;
        EXPECT_EQ(QSWrite(on, command.data(), static_cast<std::uint32_t>(command.size()), &written),
                  static_cast<int>(command.size()));
        *waitResult = QSWait(on, 2000, '>');
        char answer[kReadBufferSize];
        std::uint32_t received = 0;
        QSRead(on, answer, sizeof answer, &received);
        return {answer, received};
    }

    LogCapture log;
    std::string port;
    SerialChannel channel;
};

TEST_F(SerialWin32Test, OpenConfiguresThePortAndTheInstrumentAnswers) {
    ASSERT_EQ(QSOpen(channel, port.c_str(), 0), 1);
    EXPECT_EQ(channel.hostBaud, 9600U);
    EXPECT_TRUE(channel.readBufferOwned);
    // Lines of the serial layer carry the port's name as Windows shows it.
    EXPECT_TRUE(log.contains(" - " + port +
                             ": QSOpen successfully opened and configured comm port at 9600 baud"))
        << log.text();

    int waited = 0;
    const std::string answer = exchange(channel, "get -ver\r", &waited);
    EXPECT_EQ(waited, '>');
    EXPECT_NE(answer.find("TCD 1.03"), std::string::npos) << answer;

    // A wait without an answer ends on time: the read time-outs hold.
    EXPECT_EQ(QSWait(channel, 300, '>'), 0);

    EXPECT_EQ(QSHostBaud(channel, 9600), 0);
    EXPECT_EQ(QSHostBaud(channel, 19200), 1);
    EXPECT_EQ(channel.hostBaud, 19200U);
    EXPECT_EQ(QSHostBaud(channel, 9600), 1);
    EXPECT_EQ(exchange(channel, "get -ver\r", &waited).find("TCD 1.03") != std::string::npos, true);

    EXPECT_EQ(QSClose(channel), 1);
    EXPECT_TRUE(log.contains(port + ": QSClose closed comm port"));
    EXPECT_FALSE(channel.portHandle.isOpen());
}

TEST_F(SerialWin32Test, DtrIsRaisedOnOpenAndDroppedOnClose) {
    struct Change {
        ModemLine line;
        bool raised;
    };
    std::vector<Change> changes;
    SetModemLineRecorder(
        [](void* context, std::intptr_t, ModemLine line, bool raised) {
            static_cast<std::vector<Change>*>(context)->push_back({line, raised});
        },
        &changes);
    ASSERT_EQ(QSOpen(channel, port.c_str(), 9600), 1);
    ASSERT_EQ(QSClose(channel), 1);
    SetModemLineRecorder(nullptr, nullptr);
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_TRUE(changes[0].line == ModemLine::Dtr && changes[0].raised);
    EXPECT_TRUE(changes[1].line == ModemLine::Dtr && !changes[1].raised);
}

TEST_F(SerialWin32Test, PortsFromCom10OnAreOpenedThroughTheDeviceNamespace) {
    const std::string high = PortFromEnvironment("QUEN_TEST_HIGH_PORT");
    ASSERT_FALSE(high.empty()) << "QUEN_TEST_HIGH_PORT is not set: run tools/test-windows.sh";
    ASSERT_EQ(QSOpen(channel, high.c_str(), 9600), 1) << log.text();
    int waited = 0;
    EXPECT_NE(exchange(channel, "get -ver\r", &waited).find("TCD 1.03"), std::string::npos);
    EXPECT_TRUE(log.contains(high + ": QSOpen successfully opened"));
}

// Wine opens a COM port mapped onto a pseudo-terminal as often as it is asked,
// so a port held by another program cannot be staged here; what Windows answers
// for one (and for a device that went away) is mapped like its Linux twin.
struct Win32Fault {
    const char* name;
    int error;
    SerialFault fault;
    const char* advice;
};

class Win32Faults : public ::testing::TestWithParam<Win32Fault> {};

TEST_P(Win32Faults, GiveTheLinuxWords) {
    const Win32Fault& c = GetParam();
    // The record a refused operation leaves on its channel.
    const SystemError system{serial_backend::FaultOf(c.error), c.error};
    EXPECT_EQ(system.kind, c.fault);
    EXPECT_EQ(SerialFaultFromStatus(kSerialSystemError, system), c.fault);
    EXPECT_EQ(SerialFaultAdvice(kSerialSystemError, system, "COM3"), c.advice);
}

constexpr const char* kMissing = "There is no port COM3. Check that the cable or adapter is "
                                 "plugged in and pick the port again (quenbsl-cli ports lists "
                                 "them).";
constexpr const char* kInUse = "Port COM3 is in use by another program. Close that program (or "
                               "its terminal session) and try again.";
constexpr const char* kGone = "The connection on COM3 was lost. Check the cable and that the "
                              "instrument is powered, then try again.";

INSTANTIATE_TEST_SUITE_P(
    Errors, Win32Faults,
    ::testing::Values(Win32Fault{"FileNotFound", 2, SerialFault::PortMissing, kMissing},
                      Win32Fault{"PathNotFound", 3, SerialFault::PortMissing, kMissing},
                      Win32Fault{"AccessDenied", 5, SerialFault::PortInUse, kInUse},
                      Win32Fault{"SharingViolation", 32, SerialFault::PortInUse, kInUse},
                      Win32Fault{"GenFailure", 31, SerialFault::PortGone, kGone},
                      Win32Fault{"OperationAborted", 995, SerialFault::PortGone, kGone},
                      Win32Fault{"DeviceNotConnected", 1167, SerialFault::PortGone, kGone}),
    [](const ::testing::TestParamInfo<Win32Fault>& info) { return info.param.name; });

TEST_F(SerialWin32Test, MissingPortIsNamedAsMissing) {
    const int status = QSOpen(channel, "COM200", 9600);
    EXPECT_EQ(status, kSerialSystemError);
    EXPECT_EQ(channel.systemError.number, 2); // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(channel.systemError.kind, SerialFault::PortMissing);
    EXPECT_EQ(SerialFaultFromStatus(status, channel.systemError), SerialFault::PortMissing);
    EXPECT_EQ(SerialOpenAdvice(status, channel.systemError, "COM200"),
              "There is no port COM200. Check that the cable or adapter is plugged in and pick "
              "the port again (quenbsl-cli ports lists them).");
    EXPECT_TRUE(log.contains("COM200: QSOpen failed to open comm port (error 2)"));
    EXPECT_FALSE(channel.portHandle.isOpen());
}

TEST_F(SerialWin32Test, FarEndThatHangsUpEndsTheWaitWithPortGone) {
    const std::string drop = PortFromEnvironment("QUEN_TEST_DROP_PORT");
    ASSERT_FALSE(drop.empty()) << "QUEN_TEST_DROP_PORT is not set: run tools/test-windows.sh";
    ASSERT_EQ(QSOpen(channel, drop.c_str(), 9600), 1);
    std::uint32_t written = 0;
    ASSERT_EQ(QSWrite(channel, "boot QALT\r", 10, &written), 10);
    int status = 0;
    // The instrument hangs up on the boot command; the wait must end with the
    // line gone, never with an answer or a time-out.
    for (int i = 0; i < 50 && status == 0; ++i) {
        status = QSWait(channel, 200, '>');
    }
    EXPECT_EQ(status, kSerialClosed) << log.text();
    EXPECT_EQ(SerialFaultFromStatus(status, channel.systemError), SerialFault::PortGone);
    EXPECT_EQ(channel.systemError.kind, SerialFault::PortGone);
    // The system's own error, as logged and as kept on the channel, is one
    // that means the device went away.
    const std::string text = log.text();
    const std::string failed = "QSWait ReadFile failed (error ";
    const std::size_t at = text.find(failed);
    ASSERT_NE(at, std::string::npos) << text;
    const int error = std::atoi(text.c_str() + at + failed.size());
    EXPECT_EQ(serial_backend::FaultOf(error), SerialFault::PortGone) << text;
    EXPECT_EQ(channel.systemError.number, error);
}

} // namespace

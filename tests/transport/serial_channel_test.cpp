/*
 * Tests the serial channel calls over a pseudo-terminal whose master end the test plays, and the
 * mapping of failure statuses to SerialFault kinds and advice texts. The fixture attaches a log
 * capture before any call and closes the channel after each test, so tests can check the exact log
 * lines. QSWait reads ahead into the channel's read buffer until the terminator arrives or input
 * stops. QSRead then hands out that answer once and afterwards reads the port itself. Failures
 * return negative statuses, and for system refusals the errno and its kind stay in
 * channel.systemError.
 */
#include "transport/serial_channel.h"
#include "transport/serial_test_seam.h"

#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class SerialChannelTest : public ::testing::Test {
protected:
    // The log is attached before QSOpen so the open's own messages are captured.
    void SetUp() override { channel.log = log.get(); }
    // QSClose on a channel never opened, or already closed, just returns 0.
    void TearDown() override { QSClose(channel); }

    void open(std::uint32_t baud = 9600) {
        ASSERT_EQ(QSOpen(channel, pty.slavePath().c_str(), baud), 1);
    }

    // Waits for `terminator` and returns what QSRead then delivers.
    std::string waitAndRead(std::uint32_t ms, char terminator, int* waitResult = nullptr) {
        // QSWait returns the terminator when it was found, 0 when input stopped without it, and a
        // negative status such as kSerialClosed on failure.
        const int result = QSWait(channel, ms, terminator);
        if (waitResult != nullptr) {
            *waitResult = result;
        }
        char answer[kReadBufferSize];
        std::uint32_t received = 0;
        QSRead(channel, answer, sizeof answer, &received);
        // The string is built from the count, so NUL bytes in the answer survive.
        return {answer, received};
    }

    LogCapture log;
    PtyPair pty;
    SerialChannel channel;
};

TEST_F(SerialChannelTest, OpenAppliesRaw8N1AtTheRequestedRate) {
    // A rate of 0 falls back to 9600.
    ASSERT_EQ(QSOpen(channel, pty.slavePath().c_str(), 0), 1);
    EXPECT_EQ(channel.hostBaud, 9600U);
    // Read from the test's own open slave, so these are the settings QSOpen applied.
    termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0U);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0U);
    EXPECT_EQ(t.c_oflag & OPOST, 0U);
    // No buffer was supplied, so the channel allocated its own and will free it.
    EXPECT_TRUE(channel.readBufferOwned);
    EXPECT_TRUE(log.contains("QSOpen successfully opened and configured comm port at 9600 baud"));

    // Binary bytes pass both ways untouched.
    const std::string bytes("\r\n\0\x11\x13\xff>", 7);
    std::uint32_t written = 0;
    EXPECT_EQ(QSWrite(channel, bytes.data(), 7, &written), 7);
    EXPECT_EQ(pty.receive(), bytes);
    pty.send(bytes);
    EXPECT_EQ(waitAndRead(1000, '>'), bytes);
}

TEST_F(SerialChannelTest, ReopenClosesTheOldHandleFirst) {
    open();
    // Reopening a channel that is already open closes the first handle, as the log lines below
    // show, and takes the new rate.
    ASSERT_EQ(QSOpen(channel, pty.slavePath().c_str(), 19200), 1);
    EXPECT_TRUE(log.contains("QuenSerial: QSOpen found port \""));
    EXPECT_TRUE(log.contains("QSClose closed comm port"));
    EXPECT_EQ(channel.hostBaud, 19200U);
}

// The driver of a pty has no low-latency setting: the port opens all the
// same and the log says so at the detail level.
TEST_F(SerialChannelTest, OpenCarriesOnWhereTheDriverHasNoLowLatencySetting) {
    open();
    EXPECT_TRUE(log.contains("QSOpen found no low-latency setting in the driver"));
    // -1 records that no adapter latency could be read or set.
    EXPECT_EQ(channel.adapterLatencyMs, -1);
    // 1 means an open port was closed; on a closed channel QSClose returns 0.
    EXPECT_EQ(QSClose(channel), 1);
}

// An operating-system failure met when opening returns the one status for
// the system's refusals; the system's number travels in the channel's
// record, so 21 ("is a directory") is never read as "port closed".
TEST(SerialOpenFault, WhatIsNotASerialPortIsNamedAsSuch) {
    TempDir dir;
    const std::string plainFile = dir.file("plain.txt");
    std::ofstream(plainFile) << "not a port";
    struct Case {
        std::string port;
        SerialFault fault;
        const char* advice;
    };
    const Case cases[] = {
        {"/dev/null", SerialFault::NotSerialPort, "/dev/null is not a serial port"},
        {plainFile, SerialFault::NotSerialPort, "is not a serial port"},
        {dir.path().string(), SerialFault::IsFolder, "is a folder, not a serial port"},
        {"/dev/tty", SerialFault::NotSerialPort, "/dev/tty is not a serial port"},
        {dir.file("missing"), SerialFault::PortMissing, "There is no port"},
    };
    for (const Case& c : cases) {
        SerialChannel channel;
        const int status = QSOpen(channel, c.port.c_str(), 9600);
        ASSERT_EQ(status, kSerialSystemError) << c.port;
        EXPECT_EQ(channel.systemError.kind, c.fault) << c.port;
        // The errno is positive, while channel statuses are negative, so the two cannot be
        // confused.
        EXPECT_GT(channel.systemError.number, 0) << c.port;
        EXPECT_EQ(SerialOpenFault(status, channel.systemError), c.fault) << c.port;
        const std::string advice = SerialOpenAdvice(status, channel.systemError, c.port);
        EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
        // A failed open leaves no handle behind.
        EXPECT_FALSE(channel.portHandle.isOpen()) << c.port;
    }
    // SerialOpenFault also works on a record built by hand, without any open.
    EXPECT_EQ(SerialOpenFault(kSerialSystemError, {SerialFault::IsFolder, EISDIR}),
              SerialFault::IsFolder);
    // A closed-port status with an empty record still maps to PortGone.
    EXPECT_EQ(SerialFaultFromStatus(kSerialClosed, {}), SerialFault::PortGone);
    // The advice for the channel's own status quotes it as a bracketed negative number.
    EXPECT_NE(SerialOpenAdvice(kSerialNoBuffer, {}, "/dev/ttyS0").find("[error -60]"),
              std::string::npos);
}

TEST_F(SerialChannelTest, SecondOpenOfAPortInUseFails) {
    open();
    SerialChannel other;
    const int status = QSOpen(other, pty.slavePath().c_str(), 9600);
    EXPECT_EQ(status, kSerialSystemError);
    // The busy pty is refused with a PortInUse kind, not a generic system failure.
    EXPECT_EQ(other.systemError.kind, SerialFault::PortInUse);
    EXPECT_EQ(SerialFaultFromStatus(status, other.systemError), SerialFault::PortInUse);
    EXPECT_NE(SerialFaultAdvice(status, other.systemError, pty.slavePath()).find("in use"),
              std::string::npos);
    // The failed channel holds nothing, so closing it returns 0.
    EXPECT_EQ(QSClose(other), 0);
    // Once the first holder lets go, the port can be had.
    QSClose(channel);
    EXPECT_EQ(QSOpen(other, pty.slavePath().c_str(), 9600), 1);
    // A successful open leaves no failure of an earlier one behind.
    EXPECT_EQ(other.systemError.kind, SerialFault::None);
    EXPECT_EQ(other.systemError.number, 0);
    QSClose(other);
}

TEST_F(SerialChannelTest, MissingDeviceAndLongNames) {
    // A bare name is opened as given. The log line puts the name first and the errno in
    // parentheses.
    const int status = QSOpen(channel, "ttyQuenNoSuchPort", 9600);
    EXPECT_EQ(status, kSerialSystemError);
    EXPECT_EQ(channel.systemError.number, ENOENT);
    EXPECT_EQ(SerialFaultFromStatus(status, channel.systemError), SerialFault::PortMissing);
    EXPECT_TRUE(log.contains("ttyQuenNoSuchPort: QSOpen failed to open comm port (error 2)"));

    const std::string longName = "/dev/" + std::string(80, 'x');
    // The open fails, and portName keeps only the first 63 characters of the name.
    EXPECT_LT(QSOpen(channel, longName.c_str(), 9600), 0);
    EXPECT_EQ(channel.portName.view(), longName.substr(0, 63));
}

TEST(SerialFault, StatusesMapToWhatTheUserCanDo) {
    struct Case {
        int status;
        SystemError system;
        SerialFault fault;
        const char* advice;
    };
    // Each status, with the system record beside it, maps to one fault kind and to advice
    // containing the listed piece.
    const Case cases[] = {
        {1, {}, SerialFault::None, ""},
        {kSerialSystemError,
         {SerialFault::PortMissing, ENOENT},
         SerialFault::PortMissing,
         "plugged in"},
        {kSerialSystemError,
         {SerialFault::PortMissing, ENODEV},
         SerialFault::PortMissing,
         "plugged in"},
        {kSerialSystemError,
         {SerialFault::PortInUse, EBUSY},
         SerialFault::PortInUse,
         "another program"},
        {kSerialSystemError,
         {SerialFault::NoPermission, EACCES},
         SerialFault::NoPermission,
         "usermod -aG"},
        {kSerialSystemError,
         {SerialFault::NoPermission, EPERM},
         SerialFault::NoPermission,
         "group"},
        {kSerialClosed, {}, SerialFault::PortGone, "was lost"},
        {kSerialSystemError, {SerialFault::PortGone, EIO}, SerialFault::PortGone, "was lost"},
        {kSerialSystemError, {SerialFault::Other, EINVAL}, SerialFault::Other, "error 22]"},
        // A refusal whose kind was not kept is still a failure, with its number.
        {kSerialSystemError, {SerialFault::None, EINVAL}, SerialFault::Other, "error 22]"},
        // The channel's own statuses are never read as system numbers.
        {kSerialNoName, {}, SerialFault::Other, "[error -6]"},
        {kSerialNoBuffer, {}, SerialFault::Other, "[error -60]"},
    };
    for (const Case& c : cases) {
        // The status is streamed into the message to tell the cases apart.
        EXPECT_EQ(SerialFaultFromStatus(c.status, c.system), c.fault) << c.status;
        const std::string advice = SerialFaultAdvice(c.status, c.system, "/dev/ttyS0");
        EXPECT_NE(advice.find(c.advice), std::string::npos) << c.status << ": " << advice;
    }
}

TEST_F(SerialChannelTest, TerminatorInTheFirstBytesEndsTheWaitAtOnce) {
    open();
    pty.send("TCD 1.04\r>");
    int result = 0;
    // On success the wait's result is the terminator character itself.
    EXPECT_EQ(waitAndRead(5000, '>', &result), "TCD 1.04\r>");
    EXPECT_EQ(result, '>');
    // No empty read happened before the terminator was found.
    EXPECT_TRUE(log.contains("QSWait found '>' in 0 ms"));
}

TEST_F(SerialChannelTest, FlowingTextKeepsTheWaitGoingPastItsTime) {
    open();
    // Twelve bytes 40 ms apart keep input flowing for about half a second.
    std::thread peer([&] {
        for (int i = 0; i < 12; ++i) {
            pty.send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    int result = -1;
    // The limit is 150 ms, but each arriving byte keeps QSWait reading. It returns only once the
    // bytes stop, and the result 0 means the terminator never came.
    const std::string got = waitAndRead(150, '>', &result);
    // Joined only after the wait, so the sender runs alongside it the whole time.
    peer.join();
    EXPECT_EQ(result, 0);
    // Every byte was still collected although it kept arriving beyond 150 ms.
    EXPECT_EQ(got, std::string(12, 'x'));
    EXPECT_TRUE(log.contains("QSWait read 12 bytes, but never found '>' in"));
}

TEST_F(SerialChannelTest, ReadAheadNeverHoldsMoreThan2047Characters) {
    open();
    // More than the read-ahead can hold, with no terminator anywhere.
    pty.send(std::string(3000, 'a'));
    int result = -1;
    const std::string got = waitAndRead(300, '>', &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.contains("QSWait read 2047 bytes, but never found '>'"));
    // The read-ahead part of the answer, then whatever the port still holds.
    EXPECT_TRUE(log.contains("QSRead read 2047 bytes from gReadBuffer"));
    // Only a lower bound is fixed: how much more QSRead finds in the port depends on timing.
    EXPECT_GE(got.size(), 2047U);
    EXPECT_EQ(got, std::string(got.size(), 'a'));
}

TEST_F(SerialChannelTest, ReadAfterAWaitDeliversOnlyTheAnswerThenReadsThePort) {
    open();
    pty.send("abc>");
    // A found terminator marks the answer ready for the next QSRead.
    ASSERT_EQ(QSWait(channel, 1000, '>'), '>');
    EXPECT_TRUE(channel.answerReady);
    pty.send("xyz");
    // The sleep lets "xyz" reach the port before the read, to show the first read still returns
    // only the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[64];
    std::uint32_t received = 0;
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &received), 4);
    EXPECT_EQ(std::string(buffer, received), "abc>");
    EXPECT_FALSE(channel.answerReady);
    // With the answer handed out, the next read goes to the port.
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &received), 3);
    EXPECT_EQ(std::string(buffer, received), "xyz");
}

TEST_F(SerialChannelTest, ReadCutsTheAnswerToCapacityAndDiscardsTheRest) {
    open();
    pty.send("hello>");
    ASSERT_EQ(QSWait(channel, 1000, '>'), '>');
    char buffer[3];
    std::uint32_t received = 0;
    // The answer is cut to the three-byte buffer and the rest is thrown away, not kept for the
    // next read.
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &received), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &received), 0); // "lo>" is gone
}

TEST_F(SerialChannelTest, WaitWithoutAnswerLeavesNoStaleText) {
    open();
    pty.send("first>");
    ASSERT_EQ(waitAndRead(1000, '>'), "first>");
    pty.send("old answer>");
    // This answer is read ahead and marked ready but never collected.
    ASSERT_EQ(QSWait(channel, 1000, '>'), '>');
    // The next wait brings nothing: the earlier answer must not come back.
    EXPECT_EQ(waitAndRead(150, '>'), "");
}

TEST_F(SerialChannelTest, PurgeDiscardsPendingInput) {
    open();
    pty.send("junk");
    // The junk must be in the port's input before the purge, or it would arrive after it and come
    // in front of "ok>".
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(QSPurge(channel, 1), 0);
    pty.send("ok>");
    EXPECT_EQ(waitAndRead(1000, '>'), "ok>");
}

TEST_F(SerialChannelTest, HostBaudChangesOnlyTheRate) {
    open();
    // The same rate returns 0 and leaves the port alone, a new rate returns 1, and an unsupported
    // one fails with hostBaud unchanged.
    EXPECT_EQ(QSHostBaud(channel, 9600), 0);
    EXPECT_EQ(QSHostBaud(channel, 57600), 1);
    EXPECT_EQ(channel.hostBaud, 57600U);
    termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), B57600);
    // Only the speed changed; the 8-bit framing set at open remains.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_LT(QSHostBaud(channel, 12345), 0);
    EXPECT_TRUE(log.contains("QSHostBaud failed to apply new baud rate \"12345\""));
    EXPECT_EQ(channel.hostBaud, 57600U);

    SerialChannel unnamed;
    // A channel never given a port name is refused with kSerialNoName.
    EXPECT_EQ(QSHostBaud(unnamed, 115200), kSerialNoName);
}

TEST_F(SerialChannelTest, ClosedPortOperationsFailWithTheirTexts) {
    char buffer[8];
    std::uint32_t count = 0;
    // On a channel never opened, QSRead fails first for lack of a read buffer, while QSWait and
    // QSWrite report the closed port.
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &count), kSerialNoBuffer);
    EXPECT_EQ(QSWait(channel, 100, '>'), kSerialClosed);
    EXPECT_EQ(QSWrite(channel, "x", 1, &count), kSerialClosed);
    EXPECT_EQ(QSClose(channel), 0);
    EXPECT_TRUE(log.contains("QuenSerial: QSWait tried to operate on a closed port"));
    EXPECT_TRUE(log.contains("QuenSerial: QSWrite tried to write to a closed port"));

    char own[kReadBufferSize];
    channel.readBuffer = own; // a caller-supplied buffer outlives the port
    open();
    // A supplied buffer is marked as not owned, so close leaves it alone.
    EXPECT_FALSE(channel.readBufferOwned);
    QSClose(channel);
    // The borrowed buffer is still in place after close, so a read now reports the closed port
    // instead of the missing buffer.
    EXPECT_EQ(channel.readBuffer, own);
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &count), kSerialClosed);
    EXPECT_TRUE(log.contains("QuenSerial: QSRead tried to read from a closed port"));
}

TEST_F(SerialChannelTest, VanishedFarEndEndsWaitsAndReadsWithPortGone) {
    open();
    pty.send("partial");
    // The sleep gives the partial text time to reach the port before the far end goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This also drops the test's own hold on the slave, so the channel sees the hang-up.
    pty.hangUp();
    int result = 0;
    waitAndRead(5000, '>', &result);
    // The hang-up ends the wait with kSerialClosed even though unread bytes were pending.
    EXPECT_EQ(result, kSerialClosed);
    char buffer[8];
    std::uint32_t count = 0;
    EXPECT_EQ(QSRead(channel, buffer, sizeof buffer, &count), kSerialClosed);
    // The log keeps the ReadFile wording on this platform too, with errno 5 from the failed read.
    EXPECT_TRUE(log.contains("ReadFile failed (error 5)"));
    // The system's failure stays on the channel beside the status.
    EXPECT_EQ(channel.systemError.number, EIO);
    EXPECT_EQ(channel.systemError.kind, SerialFault::PortGone);
    EXPECT_EQ(SerialFaultFromStatus(kSerialClosed, channel.systemError), SerialFault::PortGone);
}

// Filled by the recorder callback below and guarded by its mutex.
struct ModemLog {
    std::mutex lock;
    std::vector<std::pair<ModemLine, bool>> calls;
};

// Fits the recorder's signature; the integer argument is not used here.
void RecordModemLine(void* context, std::intptr_t, ModemLine line, bool raised) {
    auto* modem = static_cast<ModemLog*>(context);
    std::lock_guard guard(modem->lock);
    modem->calls.emplace_back(line, raised);
}

TEST_F(SerialChannelTest, DtrIsRaisedOnOpenAndDroppedOnClose) {
    ModemLog modem;
    // Installed before the open so the raise on open is recorded.
    SetModemLineRecorder(&RecordModemLine, &modem);
    open();
    QSClose(channel);
    // Removed before the ModemLog on the stack goes out of scope.
    SetModemLineRecorder(nullptr, nullptr);
    // On open, RTS is raised before DTR; close drops only DTR.
    const std::vector<std::pair<ModemLine, bool>> expected = {
        {ModemLine::Rts, true}, {ModemLine::Dtr, true}, {ModemLine::Dtr, false}};
    EXPECT_EQ(modem.calls, expected);
}

} // namespace

// Loader entry against a scripted far end on a pty: which answers of the
// handshake open a connection, which end it, at which baud rates each step
// goes out, and what becomes of the port.

#include "loader/loader_entry.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <termios.h>
#include <vector>

namespace {

constexpr const char* kBoot = "boot QALT\r";
constexpr const char* kVersionRequest = "g.0095\r";

// The far end's answers to the boot command, to a lone carriage return, to
// "P" and to the version request.
struct Handshake {
    std::string boot;
    std::string prompt;
    std::string hash;
    std::string version;
};

ScriptedPeer::Script Answering(const Handshake& answers) {
    return [answers](const std::string& chunk) {
        if (chunk == "\r") {
            return answers.prompt;
        }
        if (chunk == "P") {
            return answers.hash;
        }
        if (chunk == kVersionRequest) {
            return answers.version;
        }
        return chunk.rfind("boot", 0) == 0 ? answers.boot : std::string();
    };
}

class Entry : public ::testing::Test {
protected:
    Entry() { BSLCreate(&context_, log_.get()); }
    ~Entry() override { BSLFree(&context_, 0); }

    // Attaches the slave side of the pty as a port of the context's own.
    void attach(std::uint32_t tries) {
        ASSERT_EQ(QSOpen(context_, pty_.slavePath().c_str(), 9600), 1);
        context_.connected = true;
        context_.tries = tries;
    }

    LogCapture log_{kLogDetail};
    PtyPair pty_;
    BSLContext context_;
};

struct InvocationCase {
    const char* name;
    Handshake answers;
    std::uint32_t tries;
    int result;
    std::vector<std::string> sent;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const InvocationCase& c, std::ostream* out) {
    *out << c.name;
}

class Invocation : public Entry, public ::testing::WithParamInterface<InvocationCase> {};

TEST_P(Invocation, FollowsTheAnswersOfTheHandshake) {
    const InvocationCase& c = GetParam();
    ScriptedPeer peer(pty_, Answering(c.answers));
    attach(c.tries);
    EXPECT_EQ(BSLInvocation(&context_, 9600), c.result);
    EXPECT_EQ(peer.chunks(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Invocation,
    ::testing::Values(
        InvocationCase{"Connects", {"OK\r", "$", "#"}, 1, 1, {kBoot, "\r", "P"}},
        // An active loader answers the boot command itself: no prompt, no "P".
        InvocationCase{"LoaderAlreadyActive", {"?\r", "", ""}, 3, 1, {kBoot}},
        // "ERROR" counts first, so the next attempt follows.
        InvocationCase{
            "ErrorBeforeMissing", {"ERROR QuenBSL MISSING\r", "", ""}, 2, -110, {kBoot, kBoot}},
        InvocationCase{"LoaderMissingStops", {"QuenBSL MISSING\r", "", ""}, 3, -112, {kBoot}},
        InvocationCase{"SilenceToBoot", {"", "", ""}, 1, -112, {kBoot}},
        // The prompt must come first; "#" may come anywhere.
        InvocationCase{"PromptNotFirst", {"OK\r", " $", "#"}, 1, -112, {kBoot, "\r"}},
        InvocationCase{"HashAnywhere", {"OK\r", "$", "x#"}, 1, 1, {kBoot, "\r", "P"}},
        InvocationCase{"NoHash", {"OK\r", "$", "x"}, 1, -110, {kBoot, "\r", "P"}},
        InvocationCase{"NoTries", {"OK\r", "$", "#"}, 0, -22, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Entry, InvocationSendsTheBootCommandAt9600AndTheRestAtTheLoaderBaud) {
    std::mutex mutex;
    std::vector<speed_t> speeds; // the host's speed as each chunk arrived
    ScriptedPeer peer(pty_, [&](const std::string& chunk) {
        const termios settings = pty_.settings();
        {
            std::lock_guard<std::mutex> lock(mutex);
            speeds.push_back(::cfgetospeed(&settings));
        }
        return Answering({"OK\r", "$", "#"})(chunk);
    });
    attach(1);
    EXPECT_EQ(BSLInvocation(&context_, 57600), 1);
    const std::vector<speed_t> expected{B9600, B57600, B57600};
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(speeds, expected);
    EXPECT_EQ(context_.hostBaud, 57600U);
    EXPECT_TRUE(log_.contains("QuenBSL: BSLInvocation successful (1 tries)"));
}

struct AttachCase {
    const char* name;
    Handshake answers;
    int result;
    std::vector<std::string> sent;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const AttachCase& c, std::ostream* out) {
    *out << c.name;
}

class Attach : public Entry, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(Attach, AcceptsHashOnlyAsTheFirstCharacter) {
    const AttachCase& c = GetParam();
    ScriptedPeer peer(pty_, Answering(c.answers));
    attach(1);
    EXPECT_EQ(BSLAttach(&context_), c.result);
    EXPECT_EQ(peer.chunks(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Attach,
    ::testing::Values(AttachCase{"Waiting", {"", "$", "#"}, 1, {"\r", "P"}},
                      AttachCase{"SilentPromptStillAsks", {"", "", "#"}, 1, {"\r", "P"}},
                      AttachCase{"HashNotFirst", {"", "$", " #"}, -110, {"\r", "P"}},
                      AttachCase{"AlreadyActive", {"", "?\r", ""}, 1, {"\r"}}),
    [](const auto& p) { return std::string(p.param.name); });

struct CheckCase {
    const char* name;
    const char* prompt;
    int result;
    const char* log;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class Check : public Entry, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Check, OpensThePortProbesOnceAndLeavesItOpen) {
    const CheckCase& c = GetParam();
    ScriptedPeer peer(pty_, Answering({"", c.prompt, "#"}));
    EXPECT_EQ(BSLCheck(&context_, pty_.slavePath().c_str(), 9600), c.result);
    EXPECT_TRUE(context_.connected);
    EXPECT_TRUE(context_.portHandle.isOpen());
    EXPECT_EQ(peer.chunks(), std::vector<std::string>{"\r"});
    EXPECT_TRUE(log_.contains(c.log)) << log_.text();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Check,
    ::testing::Values(
        CheckCase{"Active", "?\r", -80, "BSLCheck found the QuenBSL already active"},
        // The prompt counts anywhere in the answer.
        CheckCase{"Waiting", "x$", -81, "BSLCheck found the QuenBSL waiting for a connection"},
        CheckCase{"Silent", "", -21, "BSLCheck didn't get a response from the QuenBSL"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ConnectCase {
    const char* name;
    Handshake answers;
    int result;
    std::vector<std::string> sent;
    const char* log;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

class Connect : public Entry, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(Connect, InvokesTheLoaderFallsBackOnTheProbeAndReadsTheVersion) {
    const ConnectCase& c = GetParam();
    ScriptedPeer peer(pty_, Answering(c.answers));
    EXPECT_EQ(BSLConnect(&context_, pty_.slavePath().c_str(), 9600, true, 1), c.result);
    EXPECT_EQ(peer.chunks(), c.sent);
    EXPECT_EQ(context_.connected, c.result > 0);
    EXPECT_EQ(context_.portHandle.isOpen(), c.result > 0);
    if (c.result > 0) {
        EXPECT_EQ(context_.loaderVersion, c.result);
    }
    EXPECT_TRUE(log_.contains(c.log)) << log_.text();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Connect,
    ::testing::Values(ConnectCase{"FromRunningFirmware",
                                  {"OK\r", "$", "#", "+12+\r"},
                                  12,
                                  {kBoot, "\r", "P", kVersionRequest},
                                  "BSLConnect connected to device running QuenBSL version 12"},
                      // The firmware refuses, but the probe finds the loader active: go on.
                      ConnectCase{"ActiveLoaderFoundByTheProbe",
                                  {"ERROR\r", "?\r", "", "+7+\r"},
                                  7,
                                  {kBoot, "\r", kVersionRequest},
                                  "BSLCheck found the QuenBSL already active"},
                      // A loader that only waits for a connection is not taken by the probe.
                      ConnectCase{"WaitingLoaderEndsTheConnection",
                                  {"ERROR\r", "$", "#", "+7+\r"},
                                  -110,
                                  {kBoot, "\r"},
                                  "BSLConnect failed to connect to device (error -110)"},
                      ConnectCase{"VersionRefused",
                                  {"OK\r", "$", "#", "-\r"},
                                  -1,
                                  {kBoot, "\r", "P", kVersionRequest},
                                  "BSLConnect failed to connect to device (error -1)"},
                      // An answer without a version number is no connection either.
                      ConnectCase{"AnswerWithoutVersion",
                                  {"OK\r", "$", "#", "+abc+\r"},
                                  -1,
                                  {kBoot, "\r", "P", kVersionRequest},
                                  "BSLConnect failed to connect to device (error -1)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Entry, ConnectWithoutTriesAsksNothingAndReportsNoConnection) {
    ScriptedPeer peer(pty_, Answering({"OK\r", "$", "#"}));
    EXPECT_EQ(BSLConnect(&context_, pty_.slavePath().c_str(), 9600, false, 0), -22);
    EXPECT_FALSE(context_.connected);
    EXPECT_FALSE(context_.portHandle.isOpen());
    EXPECT_TRUE(peer.chunks().empty());
    EXPECT_TRUE(log_.contains("BSLConnect failed to connect to device (error -22)"));
}

TEST_F(Entry, ConnectWithoutAPortNameFailsWithMinus10) {
    EXPECT_EQ(BSLConnect(&context_, nullptr, 9600, false, 3), -10);
    EXPECT_EQ(BSLConnect(&context_, "", 9600, false, 3), -10);
}

TEST_F(Entry, AFailedOpenLeavesTheContextDetached) {
    attach(3);
    EXPECT_LT(BSLConnect(&context_, "/dev/no-such-port", 9600, false, 3), 0);
    EXPECT_FALSE(context_.connected);
    EXPECT_FALSE(context_.portHandle.isOpen());
    EXPECT_TRUE(log_.contains("BSLConnect received error while opening serial port (-2)"));
}

TEST_F(Entry, ALentPortIsNeverClosedByTheLoader) {
    SerialChannel owner;
    ASSERT_EQ(QSOpen(owner, pty_.slavePath().c_str(), 9600), 1);
    const auto ownerStillWrites = [&] {
        return QSWrite(owner, "x", 1, nullptr) == 1 && pty_.receive() == "x";
    };

    ASSERT_EQ(BSLHandOff(&context_, &owner, "ttyLENT", false, 3), 1);
    EXPECT_EQ(BSLDisconnect(&context_), 0);
    EXPECT_FALSE(context_.connected);
    EXPECT_TRUE(ownerStillWrites());

    // Connecting elsewhere gives the lent port back first.
    ASSERT_EQ(BSLHandOff(&context_, &owner, "ttyLENT", false, 3), 1);
    EXPECT_LT(BSLConnect(&context_, "/dev/no-such-port", 9600, false, 3), 0);
    EXPECT_FALSE(context_.connected);
    EXPECT_TRUE(ownerStillWrites());
    QSClose(owner);
}

} // namespace

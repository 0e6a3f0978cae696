// The loader context and its framed exchange, against a scripted far end on a pty.

#include "loader/bsl_context.h"
#include "loader/loader_programming.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A created context whose port is the slave side of `pty`.
class AttachedContext {
public:
    // Opens the slave side at 9600 on the context's own port and marks it connected only when
    // QSOpen succeeds.
    explicit AttachedContext(PtyPair& pty, ErrorLog* log = nullptr) {
        BSLCreate(&context_, log);
        if (QSOpen(context_, pty.slavePath().c_str(), 9600) > 0) {
            context_.connected = true;
        }
    }
    // A second argument of 0 frees the context's contents but leaves the object itself, which here
    // lives inside this wrapper.
    ~AttachedContext() { BSLFree(&context_, 0); }
    BSLContext* operator->() { return &context_; }
    BSLContext* get() { return &context_; }

private:
    BSLContext context_;
};

// Answers every chunk the same way, whatever the host sent.
ScriptedPeer::Script Always(std::string answer) {
    return [answer](const std::string&) { return answer; };
}

// `frame` is the exact byte string the peer must receive, and `fiveDigits` chooses the width of
// each word field.
struct FrameCase {
    const char* name;
    char letter;
    std::vector<std::uint32_t> words;
    bool fiveDigits;
    const char* frame;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameBytes : public ::testing::TestWithParam<FrameCase> {};

// The return value is the reply's length, 2 for "+\r".
TEST_P(FrameBytes, WordFormSendsLetterPayloadDotChecksumAndCarriageReturn) {
    const FrameCase& c = GetParam();
    PtyPair pty;
    ScriptedPeer peer(pty, Always("+\r"));
    AttachedContext context(pty);
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    EXPECT_EQ(BSLCommand(context.get(), c.letter, c.words.data(),
                         static_cast<std::uint32_t>(c.words.size()), '\r', reply, &elapsedMs,
                         c.fiveDigits),
              2);
    EXPECT_STREQ(reply, "+\r");
    ASSERT_EQ(peer.chunks().size(), 1U);
    EXPECT_EQ(peer.chunks()[0], c.frame);
}

// The checksum is the byte sum of the letter, the payload and the dot, in four hex digits. For
// "g.0095", 'g' is 0x67 and '.' is 0x2E, which add to 0x95. For "X1000.0147", 0x58 + 0x31 + three
// times 0x30 + 0x2E gives 0x147.
INSTANTIATE_TEST_SUITE_P(
    Examples, FrameBytes,
    ::testing::Values(FrameCase{"VersionRequest", 'g', {}, false, "g.0095\r"},
                      FrameCase{"EraseInfo4Digits", 'X', {0x1000}, false, "X1000.0147\r"},
                      FrameCase{"EraseFlash5Digits", 'X', {0x1100}, true, "X01100.0178\r"},
                      // Wider than the field: written in full, not cut.
                      FrameCase{"WideValue4Digits", 'X', {0x1FF00}, false, "X1FF00.01A3\r"},
                      FrameCase{"TwoWords", 'V', {0xFFFF, 0x1200}, false, "VFFFF1200.025F\r"}),
    [](const auto& p) { return std::string(p.param.name); });

// The text form sends the payload bytes unchanged, and a null payload of length 0 gives the bare
// letter. For "@1200.0131", 0x40 + 0x31 + 0x32 + 0x30 + 0x30 + 0x2E is 0x131.
TEST(BSLCommand, TextFormFramesThePayloadAsItStands) {
    PtyPair pty;
    ScriptedPeer peer(pty, Always("+\r"));
    AttachedContext context(pty);
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    EXPECT_EQ(BSLCommand(context.get(), '@', "1200", 4, '\r', reply, &elapsedMs), 2);
    EXPECT_EQ(BSLCommand(context.get(), 'g', nullptr, 0, '\r', reply, &elapsedMs), 2);
    const std::vector<std::string> expected{"@1200.0131\r", "g.0095\r"};
    EXPECT_EQ(peer.chunks(), expected);
}

// The results of the word form and the text form for the same answer from the far end.
struct AnswerCase {
    const char* name;
    const char* answer;
    int wordResult;
    int textResult;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// A lone "+" gives 1 and "+\r" gives 2, the length read. Any answer not starting with "+" gives
// -1, even one that contains a "+" later.
TEST_P(Answers, AreClassifiedByTheirFirstCharacter) {
    const AnswerCase& c = GetParam();
    PtyPair pty;
    ScriptedPeer peer(pty, Always(c.answer));
    AttachedContext context(pty);
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    const std::uint32_t address = 0x1000;
    EXPECT_EQ(BSLCommand(context.get(), 'X', &address, 1, '\r', reply, &elapsedMs, false),
              c.wordResult);
    EXPECT_EQ(BSLCommand(context.get(), 'W', "0102", 4, '\r', reply, &elapsedMs), c.textResult);
}

INSTANTIATE_TEST_SUITE_P(Loader, Answers,
                         ::testing::Values(AnswerCase{"PlusAlone", "+", 1, 1},
                                           AnswerCase{"PlusLine", "+\r", 2, 2},
                                           AnswerCase{"Minus", "-\r", -1, -1},
                                           AnswerCase{"Question", "?\r", -1, -1},
                                           AnswerCase{"Garbage", "x+\r", -1, -1},
                                           // Nothing within the wait: the word form refuses, the
                                           // text form says nothing was read.
                                           AnswerCase{"Silence", "", -1, -21}),
                         [](const auto& p) { return std::string(p.param.name); });

// The buffer has room for 64 bytes, yet only 20 are kept: the "+" and 19 letters, with the
// carriage return lost.
TEST(BSLCommand, LongAnswersAreCutToTwentyBytes) {
    PtyPair pty;
    ScriptedPeer peer(pty, Always("+" + std::string(40, 'A') + "\r"));
    AttachedContext context(pty);
    char reply[64];
    std::uint32_t elapsedMs = 0;
    EXPECT_EQ(BSLCommand(context.get(), 'g', nullptr, 0, '\r', reply, &elapsedMs), 20);
    EXPECT_EQ(std::string(reply), "+" + std::string(19, 'A'));
}

// Oversized input gives -11: too much text, too many words, or words too wide for the frame. A
// null payload with a nonzero length, or a null reply buffer, gives -10. Every refusal comes
// before anything is written, so the peer receives no chunks.
TEST(BSLCommand, RefusesBadArgumentsWithoutSending) {
    PtyPair pty;
    ScriptedPeer peer(pty, Always("+\r"));
    AttachedContext context(pty);
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    const std::string text(513, '0');
    const std::vector<std::uint32_t> words(129, 0x1234);
    const std::vector<std::uint32_t> wideWords(128, 0x12345);

    EXPECT_EQ(BSLCommand(context.get(), 'W', text.c_str(), 513, '\r', reply, &elapsedMs), -11);
    EXPECT_EQ(BSLCommand(context.get(), 'W', nullptr, 4, '\r', reply, &elapsedMs), -10);
    EXPECT_EQ(BSLCommand(context.get(), 'W', "0102", 4, '\r', nullptr, &elapsedMs), -10);
    EXPECT_EQ(BSLCommand(context.get(), 'V', words.data(), 129, '+', reply, &elapsedMs, false),
              -11);
    // 128 five-digit words do not fit a frame: refused rather than overrunning it.
    EXPECT_EQ(BSLCommand(context.get(), 'V', wideWords.data(), 128, '+', reply, &elapsedMs, true),
              -11);
    EXPECT_TRUE(peer.chunks().empty());
}

// Created but never attached, so both forms fail with -21, while BSLDisconnect on it still returns
// 0.
TEST(BSLCommand, DetachedContextFailsWithMinus21) {
    BSLContext context;
    BSLCreate(&context, nullptr);
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    const std::uint32_t address = 0x1000;
    EXPECT_EQ(BSLCommand(&context, 'g', nullptr, 0, '\r', reply, &elapsedMs), -21);
    EXPECT_EQ(BSLCommand(&context, 'X', &address, 1, '\r', reply, &elapsedMs, false), -21);
    EXPECT_EQ(BSLDisconnect(&context), 0);
    BSLFree(&context, 0);
}

TEST(BSLCommand, PortLostMidExchangeIsReportedAndLogged) {
    LogCapture log;
    PtyPair pty;
    AttachedContext context(pty, log.get());
    // The far end hangs up before the command, so the exchange fails at the port and the failure
    // is logged with its code.
    pty.hangUp();
    char reply[kBSLReplySize];
    std::uint32_t elapsedMs = 0;
    EXPECT_EQ(BSLCommand(context.get(), 'g', nullptr, 0, '\r', reply, &elapsedMs), -21);
    EXPECT_TRUE(log.contains("QuenBSL: BSLCommand got unexpected response (-21) from QComm"));
}

TEST(BSLHandOff, LimitsTriesAndRefusesMissingParameters) {
    LogCapture log;
    PtyPair pty;
    BSLContext context;
    BSLCreate(&context, log.get());
    SerialChannel owner;
    ASSERT_EQ(QSOpen(owner, pty.slavePath().c_str(), 9600), 1);

    // 0 and 6 are both stored as 3, while 5 and 1 are kept as given. Each hand-off also takes the
    // owner's 9600 baud and is undone by BSLRelease.
    struct {
        std::uint32_t given;
        std::uint32_t stored;
    } const cases[] = {{0, 3}, {6, 3}, {5, 5}, {1, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(BSLHandOff(&context, &owner, "ttyTEST", true, c.given), 1);
        EXPECT_EQ(context.tries, c.stored) << c.given;
        EXPECT_TRUE(context.connected);
        EXPECT_EQ(context.hostBaud, 9600U);
        EXPECT_EQ(BSLRelease(&context), 1);
        EXPECT_FALSE(context.connected);
    }
    SerialChannel closed;
    // A null owner, a channel never opened and a null port name each give -11 and one log line.
    EXPECT_EQ(BSLHandOff(&context, nullptr, "ttyTEST", true, 3), -11);
    EXPECT_EQ(BSLHandOff(&context, &closed, "ttyTEST", true, 3), -11);
    EXPECT_EQ(BSLHandOff(&context, &owner, nullptr, true, 3), -11);
    EXPECT_TRUE(log.contains("BSLHandOff called with some NULL parameters"));

    // A lent port stays open for its owner, even when the context is freed while holding it.
    ASSERT_EQ(BSLHandOff(&context, &owner, "ttyTEST", true, 3), 1);
    // Freeing the context while it holds the loan must not close the owner's port, as the write
    // that follows shows.
    BSLFree(&context, 0);
    EXPECT_EQ(QSWrite(owner, "x", 1, nullptr), 1);
    EXPECT_EQ(pty.receive(), "x");
    QSClose(owner);
}

// The loan shares the owner's buffer, so bytes the loader's QSWait reads ahead are the next bytes
// the owner's QSRead returns.
TEST(BSLHandOff, TheLoanSharesTheOwnersReadAheadAndOutlivesAContextNeverFreed) {
    PtyPair pty;
    SerialChannel owner;
    ASSERT_EQ(QSOpen(owner, pty.slavePath().c_str(), 9600), 1);
    {
        BSLContext context;
        BSLCreate(&context, nullptr);
        ASSERT_EQ(BSLHandOff(&context, &owner, "ttyTEST", false, 3), 1);
        // What the loader's wait reads ahead is what the owner reads next.
        pty.send("+12+\r");
        EXPECT_GT(QSWait(BSLPort(context), 1000, '\r'), 0);
        char text[16] = {};
        std::uint32_t received = 0;
        ASSERT_GE(QSRead(owner, text, sizeof text - 1, &received), 0);
        EXPECT_EQ(std::string(text, received), "+12+\r");
        // The context goes without BSLRelease or BSLFree.
    }
    // The owner's port is still open and writable after the context simply went out of scope.
    EXPECT_TRUE(owner.portHandle.isOpen());
    EXPECT_EQ(QSWrite(owner, "x", 1, nullptr), 1);
    EXPECT_EQ(pty.receive(), "x");
    QSClose(owner);
}

// BSLCreate returns its argument with the embedded image installed: type 13, version 0, 25536
// characters and a reset vector of 0x1200. With bit zero set, BSLFree deletes the context, and it
// accepts a null context without effect.
TEST(BSLContext, CreateInstallsTheEmbeddedImageAndFreeDeletesOnBitZero) {
    auto* context = new BSLContext;
    EXPECT_EQ(BSLCreate(context, nullptr), context);
    EXPECT_EQ(context->status, 0);
    EXPECT_EQ(context->imageName, "TCD 1.04");
    EXPECT_EQ(context->imageType, 13);
    EXPECT_EQ(context->imageVersion, 0);
    EXPECT_EQ(context->imageLength, 25536U);
    EXPECT_EQ(context->vectors[15], 0x1200);
    EXPECT_FALSE(context->connected);
    BSLFree(context, 1); // the sanitizer build reports a leak if this did not delete
    BSLFree(nullptr, 1);
}

} // namespace

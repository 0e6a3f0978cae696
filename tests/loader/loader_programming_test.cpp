// Erasing, programming and the vectors: the commands each operation sends,
// retries, progress and stopping, against a scripted loader on a pty.

#include "loader/loader_programming.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The command letter and payload of each frame, without "." checksum and CR.
std::vector<std::string> Payloads(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& frame : frames) {
        // Cuts each frame at its last '.'; a frame with no '.' makes rfind return npos, and
        // substr(0, npos) keeps the whole frame, so such a frame passes through unchanged.
        out.push_back(frame.substr(0, frame.rfind('.')));
    }
    return out;
}

// Each test gets its own pty pair and a fresh context whose port is the pty's slave side at 9600
// baud. connected is set only when QSOpen returns a positive value, and the destructor frees the
// context with BSLFree.
class Programming : public ::testing::Test {
protected:
    Programming() {
        BSLCreate(&context_, nullptr);
        if (QSOpen(context_, pty_.slavePath().c_str(), 9600) > 0) {
            context_.connected = true;
        }
    }
    ~Programming() override { BSLFree(&context_, 0); }

    // The far end answers "+" unless `refusals` says how many to refuse first.
    ScriptedPeer& loader(int refusals = 0) {
        // The answer lambda reads and decrements refusals_ on every frame, so a test can assign
        // refusals_ later to script new refusals for the same peer. With refusals 2 the first two
        // frames get "-" and every later one "+", since the counter keeps falling below zero.
        refusals_ = refusals;
        // Assigning peer_ replaces any peer made earlier in the test, so the returned reference is
        // good only until the next loader() call or peer_ reset.
        peer_ = std::make_unique<ScriptedPeer>(pty_, [this](const std::string&) {
            return refusals_-- > 0 ? std::string("-\r") : std::string("+\r");
        });
        return *peer_;
    }
    void setImage(const std::string& text) {
        // The buffer holds the text plus its terminating NUL, while imageLength counts only the
        // characters: "@01200AB" is 8 long and takes 9 bytes.
        context_.imageText.reset(new char[text.size() + 1]);
        std::memcpy(context_.imageText.get(), text.c_str(), text.size() + 1);
        context_.imageLength = static_cast<std::uint32_t>(text.size());
    }

    PtyPair pty_;
    BSLContext context_;
    std::atomic<int> refusals_{0};
    std::unique_ptr<ScriptedPeer> peer_;
};

TEST_F(Programming, EraseINFOStepsThroughTheSegments) {
    ScriptedPeer& peer = loader();
    // Segments are addressed as base plus index times size: 2 of 128 from 0x1000 give X1000 and
    // X1080. The last argument selects five hex digits, so 3 of 64 give X01000, X01040 and X01080.
    EXPECT_GT(BSLEraseINFO(&context_, 0x1000, 2, 128, false), 0);
    EXPECT_GT(BSLEraseINFO(&context_, 0x1000, 3, 64, true), 0);
    const std::vector<std::string> expected{"X1000", "X1080", "X01000", "X01040", "X01080"};
    EXPECT_EQ(Payloads(peer.chunks()), expected);
}

TEST_F(Programming, EraseFlashSkipsTheLoaderAreaAndTheVectors) {
    ScriptedPeer& peer = loader();
    // Segments here are 0x200 apart. After 0xF800 the segments 0xFA00 to 0xFE00 lie in the loader
    // area and the vector segment and are not sent, so the next frame is X10000.
    EXPECT_GT(BSLEraseFlash(&context_, 0xF800, 0x10200, true), 0);
    const std::vector<std::string> expected{"X0F800", "X10000"};
    EXPECT_EQ(Payloads(peer.chunks()), expected);

    // A start inside the skipped area returns -11 and sends nothing, as the unchanged count of two
    // frames below shows.
    EXPECT_EQ(BSLEraseFlash(&context_, 0xFA00, 0x10200, true), -11);
    EXPECT_EQ(BSLEraseFlash(&context_, 0xFFFF, 0x10200, true), -11);
    EXPECT_EQ(peer.chunks().size(), 2U);
}

TEST_F(Programming, EraseFlashOfTheCommonLayoutStopsBelowFA00AndReportsEveryTenSegments) {
    ScriptedPeer& peer = loader();
    std::vector<std::uint32_t> done;
    std::vector<int> phases;
    context_.showProgress = true;
    context_.progressHook = [&](std::uint32_t total, std::uint32_t at, int phase, char operation) {
        EXPECT_EQ(total, 116U);
        EXPECT_EQ(operation, 'X');
        done.push_back(at);
        phases.push_back(phase);
        return true;
    };
    // From 0x1100 to 0xF9FF in 0x200 steps the last segment is 0xF900: (0xF900 - 0x1100) / 0x200 =
    // 116, and counting the first segment gives 117 frames, while the hook's total is 116. Reports
    // come at every tenth segment from 0, then at 116 with phase 2 at the end.
    EXPECT_GT(BSLEraseFlash(&context_, 0x1100, 0xF9FF, false), 0);
    const std::vector<std::string> frames = Payloads(peer.chunks());
    ASSERT_EQ(frames.size(), 117U);
    EXPECT_EQ(frames.front(), "X1100");
    EXPECT_EQ(frames.back(), "XF900");
    const std::vector<std::uint32_t> expectedDone{0,  10, 20, 30,  40,  50, 60,
                                                  70, 80, 90, 100, 110, 116};
    EXPECT_EQ(done, expectedDone);
    EXPECT_EQ(phases.back(), 2);
}

TEST_F(Programming, AHookThatSaysStopEndsTheEraseBeforeAnyCommand) {
    ScriptedPeer& peer = loader();
    context_.showProgress = true;
    int calls = 0;
    context_.progressHook = [&](std::uint32_t, std::uint32_t, int phase, char) {
        ++calls;
        // Only the end-of-operation report (phase 2) is answered true, so the very first report,
        // made before any frame, stops the erase with -40.
        return phase == 2;
    };
    EXPECT_EQ(BSLEraseFlash(&context_, 0x1100, 0xF9FF, false), -40);
    EXPECT_TRUE(peer.chunks().empty());
    EXPECT_EQ(calls, 2); // the refusal, then the end of the operation
}

TEST_F(Programming, WithoutShowProgressTheHookIsNeverCalled) {
    loader();
    // showProgress stays unset here. This hook would stop the erase on its first call, so a
    // positive result shows it is never consulted.
    context_.progressHook = [](std::uint32_t, std::uint32_t, int, char) { return false; };
    EXPECT_GT(BSLEraseFlash(&context_, 0x1100, 0x1500, false), 0);
}

TEST_F(Programming, RefusedFramesAreRetriedUpToTries) {
    ScriptedPeer& peer = loader(2);
    context_.tries = 3;
    // With two refusals and tries 3, the single segment is sent three times and the third attempt
    // is accepted.
    EXPECT_GT(BSLEraseINFO(&context_, 0x1000, 1, 128, false), 0);
    EXPECT_EQ(peer.chunks().size(), 3U);

    // The same peer is given two more refusals; with tries 2 they use up every attempt, so the
    // erase ends with -1.
    refusals_ = 2;
    context_.tries = 2;
    EXPECT_EQ(BSLEraseINFO(&context_, 0x1000, 2, 128, false), -1);
    EXPECT_EQ(peer.chunks().size(), 5U); // two attempts at the first segment, none at the second
}

// One image for BSLSendFirmware: name labels the case, text is the image text, fiveDigits is
// passed as the address width and frames are the payloads the loader must receive.
struct BlockCase {
    const char* name;
    std::string text;
    bool fiveDigits;
    std::vector<std::string> frames;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

class Blocks : public Programming, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, FollowSegmentHeadersAndTheBlockLimit) {
    const BlockCase& c = GetParam();
    ScriptedPeer& peer = loader();
    setImage(c.text);
    // Image text is sent as written. An "@" header with five hex digits becomes an address frame,
    // and the data characters after it go out in "W" frames of at most 512 characters each.
    EXPECT_GT(BSLSendFirmware(&context_, c.fiveDigits), 0);
    EXPECT_EQ(Payloads(peer.chunks()), c.frames);
}

// Then513 sends the 513th character alone in a second W frame, FourDigits drops the header's
// leading 0, and EmptySegment shows that a header followed directly by another still sends its own
// address frame.
INSTANTIATE_TEST_SUITE_P(
    Images, Blocks,
    ::testing::Values(
        BlockCase{"Exactly512",
                  "@01200" + std::string(512, 'A'),
                  false,
                  {"@1200", "W" + std::string(512, 'A')}},
        BlockCase{"Then513",
                  "@01200" + std::string(513, 'B'),
                  false,
                  {"@1200", "W" + std::string(512, 'B'), "WB"}},
        BlockCase{
            "FiveDigits", "@012000102@10000ABCD", true, {"@01200", "W0102", "@10000", "WABCD"}},
        BlockCase{"FourDigitsDropTheLeadingDigit", "@0FE000102", false, {"@FE00", "W0102"}},
        BlockCase{"EmptySegment", "@01200@01300AB", false, {"@1200", "@1300", "WAB"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The loader advanced its write address for a block whose "+" got lost; the
// repeat must set the block's own address first, in either address width.
TEST_F(Programming, ARepeatedBlockSetsItsOwnAddressAgainFirst) {
    for (const bool five : {false, true}) {
        int writes = 0;
        // Each pass uses a new peer that answers "*" to the second W frame and "+" to everything
        // else. The 1100 characters at 0xFE00 go in blocks of 512 characters, 256 bytes each, so
        // the second block starts at 0xFF00. It is sent once, then again after an "@FF00" frame,
        // and the last 76 characters (1100 - 2 * 512) follow.
        peer_ = std::make_unique<ScriptedPeer>(pty_, [&](const std::string& frame) {
            return frame[0] == 'W' && ++writes == 2 ? std::string("*\r") : std::string("+\r");
        });
        setImage("@0FE00" + std::string(1100, 'C'));
        EXPECT_GT(BSLSendFirmware(&context_, five), 0);
        const std::string w512 = "W" + std::string(512, 'C');
        const std::vector<std::string> expected{
            five ? "@0FE00" : "@FE00", w512, w512,
            five ? "@0FF00" : "@FF00", w512, "W" + std::string(76, 'C')};
        EXPECT_EQ(Payloads(peer_->chunks()), expected);
    }
}

TEST_F(Programming, ASilentLoaderIsALostLineNotARefusal) {
    // A peer that answers nothing, with tries 1, makes the erase return -21. One refusal from the
    // next peer makes it return -1, so the two outcomes stay distinct.
    peer_ = std::make_unique<ScriptedPeer>(pty_, [](const std::string&) { return std::string(); });
    context_.tries = 1;
    EXPECT_EQ(BSLEraseINFO(&context_, 0x1000, 1, 128, false), -21);
    loader(1);
    EXPECT_EQ(BSLEraseINFO(&context_, 0x1000, 1, 128, false), -1);
}

TEST_F(Programming, SendFirmwareReportsEvery512CharactersAndCanBeStopped) {
    ScriptedPeer& peer = loader();
    // The image text is 6 + 2048 = 2054 characters, which is the total the hook sees.
    setImage("@01200" + std::string(2048, '0'));
    context_.showProgress = true;
    std::vector<std::uint32_t> done;
    context_.progressHook = [&](std::uint32_t total, std::uint32_t at, int phase, char operation) {
        EXPECT_EQ(total, 2054U);
        EXPECT_EQ(operation, 'W');
        done.push_back(phase == 2 ? 9999 : at);
        // Reports come every 512 characters from 0. The hook returns true at 0 and 512 but false
        // at 1024, which stops the write with -40. The closing phase-2 report is recorded as 9999,
        // so its position does not matter.
        return at < 1024 || phase == 2;
    };
    EXPECT_EQ(BSLSendFirmware(&context_, false), -40);
    const std::vector<std::uint32_t> expected{0, 512, 1024, 9999};
    EXPECT_EQ(done, expected);
    // "@", then one block of 512 (positions 6..517) and one of 506 more, not the rest.
    EXPECT_EQ(peer.chunks().size(), 2U);
}

TEST_F(Programming, SendFirmwareRefusesACutOffSegmentHeader) {
    ScriptedPeer& peer = loader();
    setImage("@01200ABCD@012");
    // The trailing "@012" is too short to be a header: the first segment's frames go out, and then
    // the write returns -100.
    EXPECT_EQ(BSLSendFirmware(&context_, false), -100);
    EXPECT_EQ(Payloads(peer.chunks()), (std::vector<std::string>{"@1200", "WABCD"}));
}

TEST_F(Programming, SendFirmwareWithoutAnImageFails) {
    loader();
    context_.imageText.reset();
    // With no image text the call returns -10.
    EXPECT_EQ(BSLSendFirmware(&context_, false), -10);
}

TEST_F(Programming, VectorsGoInTableOrderAndWaitForPlus) {
    ScriptedPeer& peer = loader();
    // Every entry of vectors is filled. The expected frame below assumes there are 16 of them,
    // each written as four uppercase hex digits after "V", all in one frame.
    for (std::size_t i = 0; i < context_.vectors.size(); ++i) {
        context_.vectors[i] = static_cast<std::int32_t>(0x4400 + i);
    }
    EXPECT_GT(BSLSendVectors(&context_), 0);
    std::string expected = "V";
    for (int i = 0; i < 16; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "%04X", 0x4400 + i);
        expected += word;
    }
    ASSERT_EQ(peer.chunks().size(), 1U);
    EXPECT_EQ(Payloads(peer.chunks())[0], expected);
}

// One operation and its log line: run performs the operation on the context, refusals is passed to
// loader(), level is the verbosity at which the line must appear, and line is the expected start
// of that line after the "QuenBSL: " prefix.
struct LogCase {
    const char* name;
    int (*run)(BSLContext*);
    int refusals;
    std::uint32_t level;
    const char* line;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

class LogLines : public Programming, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogLines, NameTheOperationAndItsOutcomeAtTheirLevel) {
    const LogCase& c = GetParam();
    setImage("@012000102");
    context_.tries = 1; // a refused "V" waits out the whole answer time for its "+"
    // Written at its level, left out one level below it.
    for (const std::uint32_t verbosity : {c.level, c.level - 1}) {
        // A new capture and a new peer for each verbosity, so lines from the first run cannot
        // satisfy the check in the second.
        LogCapture log(verbosity);
        context_.loaderLog = log.get();
        loader(c.refusals);
        c.run(&context_);
        EXPECT_EQ(log.contains(std::string("QuenBSL: ") + c.line), verbosity == c.level)
            << verbosity << "\n"
            << log.text();
        // Cleared while the capture still exists, so the context never keeps a pointer to a
        // destroyed one.
        context_.loaderLog = nullptr;
        peer_.reset();
    }
}

// The failing cases refuse three frames while tries is 1, so the first command already fails with
// -1.
INSTANTIATE_TEST_SUITE_P(
    Operations, LogLines,
    ::testing::Values(
        LogCase{"EraseINFO", [](BSLContext* c) { return BSLEraseINFO(c, 0x1000, 2, 128, false); },
                0, kLogMilestone, "BSLEraseINFO successful: 2 segments @ 1100 ("},
        LogCase{"EraseINFOFailed",
                [](BSLContext* c) { return BSLEraseINFO(c, 0x1000, 2, 128, false); }, 3, kLogError,
                "BSLEraseINFO failed with error -1 ("},
        LogCase{"EraseFlash", [](BSLContext* c) { return BSLEraseFlash(c, 0x1100, 0x1500, false); },
                0, kLogMilestone, "BSLEraseFlash successful: segment 1100 to 1500 ("},
        LogCase{"EraseFlashFailed",
                [](BSLContext* c) { return BSLEraseFlash(c, 0x1100, 0x1500, false); }, 3, kLogError,
                "BSLEraseFlash failed with error -1 ("},
        LogCase{"SendFirmware", [](BSLContext* c) { return BSLSendFirmware(c, false); }, 0,
                kLogMilestone, "BSLSendFirmware successful ("},
        LogCase{"SendFirmwareFailed", [](BSLContext* c) { return BSLSendFirmware(c, false); }, 3,
                kLogError, "BSLSendFirmware failed with error -1 ("},
        LogCase{"SendVectors", [](BSLContext* c) { return BSLSendVectors(c); }, 0, kLogMilestone,
                "BSLSendVectors successful"},
        LogCase{"SendVectorsFailed", [](BSLContext* c) { return BSLSendVectors(c); }, 3, kLogError,
                "BSLSendVectors failed with error -1"}),
    [](const auto& p) { return std::string(p.param.name); });

// This context is created but never opened, so connected is not set. Each operation returns -21,
// the same code a silent loader gives in ASilentLoaderIsALostLineNotARefusal.
TEST(ProgrammingDetached, EveryOperationFailsWithMinus21) {
    BSLContext context;
    BSLCreate(&context, nullptr);
    EXPECT_EQ(BSLEraseINFO(&context, 0x1000, 2, 128, false), -21);
    EXPECT_EQ(BSLEraseFlash(&context, 0x1100, 0xF9FF, false), -21);
    EXPECT_EQ(BSLSendFirmware(&context, false), -21);
    EXPECT_EQ(BSLSendVectors(&context), -21);
    BSLFree(&context, 0);
}

} // namespace

// Reading TI-Text firmware files into the loader's image form.

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "loader/embedded_firmware.h"
#include "loader/image_layout.h"
#include "loader/ti_text.h"
#include "loader/ti_text_reader.h"
#include "make_ti_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

// 32 vector bytes: every entry 0x4400 except the reset vector 0x1200.
const std::string kVectors = "@FFE0\n"
                             "00 44 00 44 00 44 00 44 00 44 00 44 00 44 00 44\n"
                             "00 44 00 44 00 44 00 44 00 44 00 44 00 44 00 12\n";

// Concatenates `count` copies of `piece`, so a count of zero or less gives an empty string; for
// example Times("@0\n", 2) is "@0\n@0\n".
std::string Times(const std::string& piece, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += piece;
    }
    return all;
}

// Owns a BSLContext for one test, with a log capture and a temporary folder. BSLCreate runs in the
// constructor body, after log_ is built, and BSLFree runs in the destructor. The tests expect a
// fresh context to hold the TCD 1.04 image of 25536 characters, so a refused load can be checked
// against it.
class Loaded {
public:
    Loaded() { BSLCreate(&context_, log_.get()); }
    ~Loaded() { BSLFree(&context_, 0); }

    // Writes `content` to a file called `name` and loads it.
    int load(const std::string& content, const std::string& name = "TCD 2-01.txt") {
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before BSLLoadTIFile reads it. The default name "TCD 2-01.txt" is why
        // successful cases expect the image name "TCD 2.01".
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << content;
        return BSLLoadTIFile(&context_, path.c_str());
    }
    [[nodiscard]] std::string text() const {
        // Builds the string from the pointer and imageLength, so it never depends on a terminating
        // zero; that terminator is checked on its own in the random-file test.
        return {context_.imageText.get(), context_.imageLength};
    }
    BSLContext& context() { return context_; }
    LogCapture& log() { return log_; }
    const TempDir& dir() const { return dir_; }

private:
    LogCapture log_{kLogDetail};
    TempDir dir_;
    BSLContext context_;
};

// One file and its expected outcome: result 1 for a loaded file and -100 for a refused one, with
// text compared only on success.
struct ImageCase {
    const char* name;
    std::string file;
    int result;
    std::string text; // image text on success
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

class TiTextFiles : public ::testing::TestWithParam<ImageCase> {};

TEST_P(TiTextFiles, GiveTheirImageTextOrMinus100) {
    const ImageCase& c = GetParam();
    Loaded loaded;
    // Both the text and the vectors are captured before loading, so a refused file can be shown to
    // leave the whole previous image in place.
    const std::string before = loaded.text();
    const auto vectorsBefore = loaded.context().vectors;

    EXPECT_EQ(loaded.load(c.file), c.result);
    if (c.result == 1) {
        EXPECT_EQ(loaded.text(), c.text);
        // The last word of kVectors is "00 12", low byte first, which gives the reset vector
        // 0x1200.
        EXPECT_EQ(loaded.context().vectors[15], 0x1200);
        EXPECT_EQ(loaded.context().imageName, "TCD 2.01");
    } else {
        // The previous image, vectors and identity stay.
        EXPECT_EQ(loaded.text(), before);
        EXPECT_EQ(loaded.context().vectors, vectorsBefore);
        EXPECT_EQ(loaded.context().imageName, "TCD 1.04");
        EXPECT_EQ(loaded.context().imageType, 13);
    }
}

// The image text puts each segment under '@' and its address padded to five hex digits, followed
// by words of four digits with the high byte first. For example, "@1200 B2 40 80 5A 20 01" becomes
// "@01200" "40B2" "5A80" "0120". An odd last byte takes 0xFF as its high byte, giving "FF12".
// Bytes from 0xFFE0 on go into the vectors and not the text, and segments in 0xFA00 to 0xFDFF are
// left out, so some valid files give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiTextFiles,
    ::testing::Values(
        ImageCase{"TwoSegments", "@1200\nB2 40 80 5A\n20 01\n@FE00\n01 02\n" + kVectors + "q\n", 1,
                  "@0120040B25A800120@0FE000201"},
        ImageCase{"OddTrailingByteGetsFF", "@1200\n12\n" + kVectors + "q", 1, "@01200FF12"},
        ImageCase{"LowerCaseDigitsKept", "@1a00\nb2 40\n" + kVectors + "q", 1, "@01A0040b2"},
        ImageCase{"CrLfLines", "@1200\r\nB2 40\r\n" + kVectors + "q\r\n", 1, "@0120040B2"},
        ImageCase{"FiveDigitAddress", "@10000\n01 02 03 04\n" + kVectors + "q", 1,
                  "@1000002010403"},
        ImageCase{"OnlySkippedRange", "@FA00\n01 02\n@FC00\n03 04\n" + kVectors + "q", 1, ""},
        ImageCase{"SkippedRangeEndsBelowFDFF", "@FDFF\n01 02\n" + kVectors + "q", 1, "@0FDFF0201"},
        ImageCase{"VectorsInTwoPieces",
                  "@FFE0\n00 44 00 44 00 44 00 44 00 44 00 44 00 44 00 44\n"
                  "@FFF0\n00 44 00 44 00 44 00 44 00 44 00 44 00 44 00 12\nq",
                  1, ""},
        // Short headers grow: "@0\n" becomes "@00000". The text is sized by what is made.
        ImageCase{"ShortHeadersGrow", Times("@0\n", 200) + kVectors + "q", 1, Times("@00000", 200)},
        ImageCase{"BlankLinesAndSpaceBeforeTheFirstAt", "\n \r\n\t@1200\n01 02\n" + kVectors + "q",
                  1, "@012000201"},
        // srecord and the toolchains merge touching sections: code up to 0xFFDF and
        // the vectors arrive as one segment.
        ImageCase{"CodeRunningIntoTheVectors", "@FFDC\nAA BB CC DD\n" + kVectors.substr(6) + "q", 1,
                  "@0FFDCBBAADDCC"},
        ImageCase{"LoaderAreaSegmentEndingAtFE00IsSkipped", "@FDFE\n01 02\n" + kVectors + "q", 1,
                  ""},
        ImageCase{"LoneCrLines", "@1200\rB2 40\r@FFFE\r00 12\rq\r", 1, "@0120040B2"},
        ImageCase{"LastByteAtFFFFF", "@FFFFF\n01\n" + kVectors + "q", 1, "@FFFFFFF01"},
        ImageCase{"NoAtFirst", "x @1200\n01 02\n" + kVectors + "q", -100, ""},
        ImageCase{"NoEndMark", "@1200\n01 02\n" + kVectors, -100, ""},
        ImageCase{"EmptyFile", "", -100, ""},
        ImageCase{"NoAddressDigits", "@\n01 02\n" + kVectors + "q", -100, ""},
        ImageCase{"AddressNotHex", "@XYZ\n01 02\n" + kVectors + "q", -100, ""},
        ImageCase{"AddressAboveFiveDigits", "@100000\n01 02\n" + kVectors + "q", -100, ""},
        ImageCase{"NoLineFeedAfterAddress", "@1200 01 02 " + kVectors + "q", -100, ""},
        ImageCase{"NoLineFeedBeforeEnd", "@1200 01 02 q\n", -100, ""},
        ImageCase{"NoVectorSegment", "@1200\n01 02\nq\n", -100, ""},
        ImageCase{"OddVectorSegment", "@FFE0\n00 12 34\nq", -100, ""},
        ImageCase{"VectorWordsBeyondFFFE", "@FFFE\n00 12 34 56\nq", -100, ""},
        ImageCase{"OddVectorAddress", "@FFE1\n00 12\nq", -100, ""},
        // 0xFFFF is the reset vector's high byte, not the start of a segment to program.
        ImageCase{"SegmentAtFFFF", "@1200\n01 02\n@FFFF\n12\n" + kVectors + "q", -100, ""},
        ImageCase{"BinaryBytes", std::string("@1200\n\0 01\xff\x80\n", 12) + kVectors + "q", -100,
                  ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Carries the fault expected from ReadTiText, the line it is reported on (1-based, or 0 when the
// fault belongs to the whole file, such as a missing end mark or vector table) and the quoted
// piece, with unprintable characters shown as '?'.
struct RefusalCase {
    const char* name;
    std::string file;
    TiTextFault fault;
    std::size_t line;
    const char* piece;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class TiTextRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Nothing is guessed: each refusal names its reason and the line it was found on.
TEST_P(TiTextRefusals, NameTheFaultAndTheLine) {
    const RefusalCase& c = GetParam();
    TiTextImage image;
    // The preset text shows that a refused read writes nothing into the image.
    image.text = "untouched";
    TiTextProblem problem;
    EXPECT_EQ(ReadTiText(c.file, &image, &problem), c.fault);
    EXPECT_EQ(problem.fault, c.fault);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.piece, c.piece);
    EXPECT_EQ(image.text, "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiTextRefusals,
    ::testing::Values(
        RefusalCase{"NonHexInData", "@1200\n01 0G 02\n" + kVectors + "q", TiTextFault::BadByte, 2,
                    "0G"},
        RefusalCase{"SingleDigitsAreNotBytes", "@1200\n1 2 3 4\n" + kVectors + "q",
                    TiTextFault::BadByte, 2, "1"},
        RefusalCase{"ALoneDigit", "@1200\n01\n0\n" + kVectors + "q", TiTextFault::BadByte, 3, "0"},
        RefusalCase{"BytesWithoutSpace", "@1200\n0102\n" + kVectors + "q", TiTextFault::BadByte, 2,
                    "0102"},
        RefusalCase{"DataAfterTheAddress", "@1200 01 02\n" + kVectors + "q",
                    TiTextFault::TextAfterAddress, 1, "@1200 01 02"},
        RefusalCase{"EndMarkInsideData", "@1200\n01 02q\n" + kVectors, TiTextFault::BadByte, 2,
                    "02q"},
        RefusalCase{"SomethingBeforeTheFirstAt", "\n# firmware\n@1200\n01\n" + kVectors + "q",
                    TiTextFault::NoStartMark, 2, "# firmware"},
        RefusalCase{"OverlappingSegments", "@1200\n01 02 03 04\n@1202\n05\n" + kVectors + "q",
                    TiTextFault::Overlap, 3, ""},
        RefusalCase{"OverlapInTheVectors", "@FFDE\n" + Times("00 12 ", 17) + "\n" + kVectors + "q",
                    TiTextFault::Overlap, 3, ""},
        RefusalCase{"VectorsWithoutTheResetVector", "@1200\n01\n@FFE0\n00 44 00 44\nq",
                    TiTextFault::NoResetVector, 0, ""},
        RefusalCase{"NoEndMark", "@1200\n01\n" + kVectors, TiTextFault::NoEndMark, 0, ""},
        RefusalCase{"OnlyBlanks", " \n\n", TiTextFault::NoStartMark, 0, ""},
        RefusalCase{"NoVectors", "@1200\n01\nq", TiTextFault::NoVectorSegment, 0, ""},
        // srecord refuses a vertical tab; so does the reader.
        RefusalCase{"VerticalTabIsNoWhiteSpace", "@1200\n01\v02\n" + kVectors + "q",
                    TiTextFault::BadByte, 2, "01?02"},
        // Its bytes from 0xFE00 on would be lost if the segment were skipped whole.
        RefusalCase{"LoaderAreaSegmentRunningPastFE00", "@FDFE\n01 02 03\n" + kVectors + "q",
                    TiTextFault::LoaderAreaOverrun, 1, "@FDFE"},
        RefusalCase{"LoaderAreaRunningIntoTheVectors",
                    "@FDFE\n" + Times("11 ", 0x1E2) + "\n" + kVectors.substr(6) + "q",
                    TiTextFault::LoaderAreaOverrun, 1, "@FDFE"},
        RefusalCase{"DataPastFFFFF", "@FFFFF\n01 02\n" + kVectors + "q",
                    TiTextFault::PastHighestAddress, 2, "01 02"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TiTextProblem, TextNamesTheLineAndQuotesOnlyPrintableCharacters) {
    TiTextImage image;
    TiTextProblem problem;
    // The bad token is three control characters followed by 40 'z'. Each control character is
    // quoted as '?', and the quote is cut after 16 characters and ends with "...".
    ReadTiText(std::string("@1200\n01 \x01\x02\x7f" + std::string(40, 'z') + "\nq"), &image,
               &problem);
    EXPECT_EQ(TiTextProblemText(problem),
              "has data that is not bytes of two hexadecimal digits separated by white space "
              "(line 2: \"???zzzzzzzzzzzzz...\")");
}

TEST(BSLLoadTIFile, TheVectorTableTakesTheFileWordsAndFFFFElsewhere) {
    Loaded loaded;
    // A vector entry's index is (address - 0xFFE0) / 2. So 0xFFFC gives entry 14, which is 0x1234,
    // and 0xFFFE gives entry 15, which is 0x1200. Entries 0 to 13, which the file leaves unset,
    // must read 0xFFFF.
    ASSERT_EQ(loaded.load("@FFFC\n34 12 00 12\nq"), 1);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(loaded.context().vectors[i], 0xFFFF) << i;
    }
    EXPECT_EQ(loaded.context().vectors[14], 0x1234);
    EXPECT_EQ(loaded.context().vectors[15], 0x1200);
}

// One file name and the name, type and version the loader derives from it.
struct NameCase {
    const char* file;
    const char* name;
    int type;
    int version;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.file;
}

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, GiveTheImageIdentity) {
    const NameCase& c = GetParam();
    Loaded loaded;
    ASSERT_EQ(loaded.load("@1200\n01 02\n" + kVectors + "q", c.file), 1);
    EXPECT_EQ(loaded.context().imageName, c.name);
    EXPECT_EQ(loaded.context().imageType, c.type);
    EXPECT_EQ(loaded.context().imageVersion, c.version);
}

// In these names a dash before the last number reads as a dot, so "1-04" gives the name "1.04" and
// the version 104. A name without a space before the number, such as "VS4_5.10", or one with no
// number gives version 0. Words such as KV30X and TERRO-TE give type 0, and a version too large
// for the field stops at 2147483647. The ".txt" ending is optional.
INSTANTIATE_TEST_SUITE_P(Names, FileNames,
                         ::testing::Values(NameCase{"TCD 1-04.txt", "TCD 1.04", 13, 104},
                                           NameCase{"tcd 2.01.txt", "tcd 2.01", 13, 201},
                                           NameCase{"KV30-3-12.txt", "KV30-3.12", 3, 312},
                                           NameCase{"KV30 3-12", "KV30 3.12", 3, 312},
                                           NameCase{"VS4_5.10.txt", "VS4_5.10", 15, 0},
                                           NameCase{"VS4 5.10.txt", "VS4 5.10", 15, 510},
                                           NameCase{"KV30X 1.00.txt", "KV30X 1.00", 0, 100},
                                           NameCase{"TCD.txt", "TCD", 13, 0},
                                           NameCase{"TERRO-TE 1.00.txt", "TERRO-TE 1.00", 0, 100},
                                           NameCase{"FH 99999999999999.txt", "FH 99999999999999", 4,
                                                    2147483647}));

TEST(BSLLoadTIFile, UnreadableFilesGiveTheNegatedSystemError) {
    Loaded loaded;
    const std::string missing = loaded.dir().file("nothing here.txt");
    EXPECT_EQ(BSLLoadTIFile(&loaded.context(), missing.c_str()), -ENOENT);
    EXPECT_TRUE(
        loaded.log().contains("BSLLoadTIFile got error 2 trying to open datafile " + missing));
    // Windows refuses to open a folder as a file; Linux opens it and refuses the read.
#ifdef _WIN32
    constexpr int kFolderError = EACCES;
#else
    // On Linux, opening the folder succeeds and the read then fails with EISDIR, which is negated
    // like any other system error.
    constexpr int kFolderError = EISDIR;
#endif
    EXPECT_EQ(BSLLoadTIFile(&loaded.context(), loaded.dir().path().string().c_str()),
              -kFolderError);
    EXPECT_EQ(loaded.context().imageName, "TCD 1.04");
    EXPECT_EQ(loaded.context().imageLength, 25536U);
}

TEST(BSLLoadTIFile, LogsWhyAFileIsNotValid) {
    Loaded loaded;
    // The file has data but no segment at 0xFFE0, so it is refused with -100, and the logged
    // reason is the vector-table one.
    EXPECT_EQ(loaded.load("@1200\n01 02\nq"), -100);
    EXPECT_TRUE(loaded.log().contains("is not a valid TI-Text file ("));
    EXPECT_TRUE(loaded.log().contains("has no vector segment"));
    // Also a file that is no TI-Text at all says why, and where.
    TiTextProblem problem;
    const std::string path = loaded.dir().file("TCD 2-02.txt");
    std::ofstream(path, std::ios::binary) << "no mark";
    EXPECT_EQ(BSLLoadTIFile(&loaded.context(), path.c_str(), &problem), -100);
    EXPECT_EQ(problem.fault, TiTextFault::NoStartMark);
    EXPECT_EQ(problem.line, 1U);
    EXPECT_TRUE(loaded.log().contains("does not begin with an '@' line")) << loaded.log().text();
    EXPECT_TRUE(loaded.log().contains("(line 1: \"no mark\")")) << loaded.log().text();
}

TEST(BSLLoadTIFile, HugeFilesAreRefused) {
    Loaded loaded;
    std::string huge = "@1200\n";
    // kTiTextMaxFileSize digits after the six-character header make the file larger than that
    // limit. It is refused before any reading, and the previous image length of 25536 remains.
    huge.append(static_cast<std::size_t>(kTiTextMaxFileSize), '0');
    EXPECT_EQ(loaded.load(huge + "\n" + kVectors + "q"), -100);
    EXPECT_TRUE(loaded.log().contains("too big"));
    EXPECT_EQ(loaded.context().imageLength, 25536U);
}

// One embedded image: where it comes from and what it must hold.
struct EmbeddedCase {
    const char* label;
    const EmbeddedFirmware& (*image)();
    const char* file;
    const char* name;
    std::uint8_t type;
    // What the file's name gives: a type word ends at the first dash, so the
    // name of a TERRO-TE file gives no type.
    std::uint8_t typeOfFileName;
    std::int32_t version;
    // The text length and the sum of its characters, read as signed char; these must match both
    // the computed values and the check values the image carries.
    std::uint32_t length;
    long sum;
    std::string_view firstSegment;
    std::int32_t reset;
};

class EmbeddedFirmwareTest : public ::testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedFirmwareTest, IsTheStandInFileWithItsCheckNumbers) {
    const EmbeddedCase& c = GetParam();
    const EmbeddedFirmware& firmware = c.image();
    long sum = 0;
    // The sign extension counts characters above 0x7F as negative, which the expected sums rely
    // on.
    for (const char ch : firmware.text) {
        sum += static_cast<signed char>(ch);
    }
    EXPECT_EQ(firmware.text.size(), c.length);
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ(firmware.checkLength, c.length);
    EXPECT_EQ(firmware.checkSum, c.sum);
    EXPECT_EQ(firmware.name, c.name);
    EXPECT_EQ(firmware.type, c.type);
    EXPECT_EQ(firmware.text.substr(0, 6), c.firstSegment);
    // Every embedded image must contain a segment at 0xFE00.
    EXPECT_NE(firmware.text.find("@0FE00"), std::string_view::npos);
    EXPECT_EQ(firmware.vectors[15], c.reset);

    // Loading the committed TI-Text file gives the same image.
    Loaded loaded;
    // Loading the committed file must give the same text and vectors. Its type comes from the file
    // name alone, which is why the sensor case expects 0 here and 10 above.
    ASSERT_EQ(
        BSLLoadTIFile(&loaded.context(), (std::string(QUEN_FIRMWARE_DIR "/") + c.file).c_str()), 1);
    EXPECT_EQ(loaded.text(), firmware.text);
    EXPECT_EQ(loaded.context().vectors, firmware.vectors);
    EXPECT_EQ(loaded.context().imageName, c.name);
    EXPECT_EQ(loaded.context().imageType, c.typeOfFileName);
    EXPECT_EQ(loaded.context().imageVersion, c.version);
}

TEST_P(EmbeddedFirmwareTest, IsInstalledWhenAskedForAndFitsItsTypesLoader) {
    const EmbeddedCase& c = GetParam();
    LogCapture log;
    BSLContext context;
    // The third argument installs the given embedded image at creation, so the context reports its
    // name, type and length with no file loaded. BSLCheckImage must then accept it for an identity
    // of the image's own type.
    BSLCreate(&context, log.get(), &c.image());
    EXPECT_EQ(context.status, 0);
    EXPECT_EQ(context.imageName, c.name);
    EXPECT_EQ(context.imageType, c.type);
    EXPECT_EQ(context.imageLength, c.length);
    DeviceIdentity identity{};
    SetDeviceIdentity(static_cast<DeviceType>(c.type), 999, &identity);
    EXPECT_EQ(BSLCheckImage(&context, identity, nullptr), 1) << log.text();
    BSLFree(&context, 0);
}

// The checksum and length columns must change together with the committed files and the generated
// image.
INSTANTIATE_TEST_SUITE_P(
    Images, EmbeddedFirmwareTest,
    ::testing::Values(EmbeddedCase{"Instrument", EmbeddedInstrumentFirmwareImage, "TCD 1-04.txt",
                                   "TCD 1.04", 13, 13, 104, 25536U, 1393867, "@01200", 0x1200},
                      EmbeddedCase{"Sensor", EmbeddedSensorFirmwareImage, "TERRO-TE 2-09.txt",
                                   "TERRO-TE 2.09", 10, 0, 209, 17408U, 950144, "@01100", 0x1100}),
    [](const ::testing::TestParamInfo<EmbeddedCase>& named) {
        return std::string(named.param.label);
    });

TEST(EmbeddedFirmware, TheBuildCarriesTheImageOfItsKind) {
    // Compares addresses, so the build must return the same object that the matching accessor
    // returns.
    EXPECT_EQ(&EmbeddedFirmwareImage(), DigitalSensorBuild() ? &EmbeddedSensorFirmwareImage()
                                                             : &EmbeddedInstrumentFirmwareImage());
}

// Whether `text` has the image form: segments of "@" + 5 hex digits, then hex digits.
bool IsImageText(const std::string& text) {
    // Walks the text one segment at a time. Each segment needs '@' and five hex digits, then hex
    // digits up to the next '@' in a multiple of four, so "@01200FF12" passes and "@01200FF1" does
    // not. An empty text passes, and so does a header with no digits, as the skipped-range and
    // short-header cases produce.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '@' || i + 6 > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < 6; ++k) {
            if (std::isxdigit(static_cast<unsigned char>(text[i + k])) == 0) {
                return false;
            }
        }
        i += 6;
        std::size_t digits = 0;
        while (i < text.size() && text[i] != '@') {
            if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
                return false;
            }
            ++i;
            ++digits;
        }
        if (digits % 4 != 0) {
            return false;
        }
    }
    return true;
}

TEST(BSLLoadTIFile, RandomAndMutatedFilesNeverBreakIt) {
    // Runs three kinds of input in turn through one Loaded, so each round compares against
    // whatever the last successful load left behind.
    std::mt19937 random(20240604);
    const std::string seed = "@1200\nB2 40 80 5A 20 01\n@10000\n01 02 03\n" + kVectors + "q\n";
    const std::string alphabet = "@q\n\r 0123456789ABCDEFabcdefxX.-";
    Loaded loaded;
    int loadedCount = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string file;
        const int kind = round % 3;
        if (kind == 0) { // random bytes of any value
            file.resize(random() % 200);
            for (char& c : file) {
                c = static_cast<char>(random());
            }
            // Half of the random files begin with '@', so they get past the first check and
            // exercise the later ones.
            if (!file.empty() && random() % 2 == 0) {
                file[0] = '@';
            }
        } else if (kind == 1) { // random TI-Text-ish characters
            file = "@";
            const std::size_t length = random() % 300;
            for (std::size_t i = 0; i < length; ++i) {
                file += alphabet[random() % alphabet.size()];
            }
        } else { // a valid file with a few bytes changed, inserted or removed
            file = MutateTiText(seed, random, 4);
        }
        const std::string before = loaded.text();
        const int result = loaded.load(file);
        // Any result other than 1 or -100, such as a system error, stops the test at the first
        // round that shows it.
        ASSERT_TRUE(result == 1 || result == -100) << result;
        if (result == 1) {
            ++loadedCount;
            ASSERT_TRUE(IsImageText(loaded.text())) << loaded.text();
            // The image buffer must be zero-terminated exactly at imageLength, with no zero byte
            // earlier.
            ASSERT_EQ(std::strlen(loaded.context().imageText.get()), loaded.context().imageLength);
        } else {
            ASSERT_EQ(loaded.text(), before);
        }
    }
    // Only the mutated copies of the valid file are likely to load, so this bound shows that the
    // success path was exercised as well.
    EXPECT_GT(loadedCount, 10); // the mutations keep some files valid
}

} // namespace

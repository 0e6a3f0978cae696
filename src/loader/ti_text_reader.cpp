#include "loader/ti_text_reader.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kVectorBase = 0xFFE0;
constexpr std::uint32_t kVectorTop = 0xFFFF;
constexpr std::uint32_t kAboveVectors = 0x10000;
constexpr std::uint32_t kSkippedFrom = 0xFA00; // never programmed
constexpr std::uint32_t kSkippedTo = 0xFDFF;
constexpr std::uint32_t kLoaderAreaEnd = 0xFE00;   // where programmed flash resumes
constexpr std::uint32_t kHighestAddress = 0xFFFFF; // five hex digits
constexpr std::size_t kPieceMax = 16;              // characters of a line quoted in a message

constexpr char kUpperDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Line ends are taken apart before; a vertical tab is no white space to srecord.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A piece of a line fit to quote in a log line or a message: printable, short.
std::string Quote(std::string_view text) {
    std::string quoted;
    for (const char c : text.substr(0, kPieceMax)) {
        quoted += (c >= ' ' && c <= '~') ? c : '?';
    }
    if (text.size() > kPieceMax) {
        quoted += "...";
    }
    return quoted;
}

// One segment as read: its address, the line of its "@" and the hex digits of
// its bytes in file order, two a byte.
struct Segment {
    std::uint32_t address = 0;
    std::size_t line = 0;
    std::string_view header; // the "@" line, to name the segment
    std::string digits;

    [[nodiscard]] std::uint32_t end() const {
        return address + static_cast<std::uint32_t>(digits.size() / 2);
    }
    // The digits of the bytes from `from` up to `to` (addresses inside the segment).
    [[nodiscard]] std::string_view bytes(std::uint32_t from, std::uint32_t to) const {
        return std::string_view(digits).substr((from - address) * 2, (to - from) * 2);
    }
};

void AppendWord(std::string& text, char lowHigh, char lowLow, char highHigh, char highLow) {
    // The file holds the low byte first; the image text writes the high byte first.
    text += highHigh;
    text += highLow;
    text += lowHigh;
    text += lowLow;
}

// "@" + 5 upper-case digits, then the words; an odd trailing byte is paired
// with 0xFF.
void AppendSegment(std::string& text, std::uint32_t address, std::string_view digits) {
    text += '@';
    for (int shift = 16; shift >= 0; shift -= 4) {
        text += kUpperDigits[(address >> shift) & 0xF];
    }
    std::size_t i = 0;
    for (; i + 4 <= digits.size(); i += 4) {
        AppendWord(text, digits[i], digits[i + 1], digits[i + 2], digits[i + 3]);
    }
    if (i < digits.size()) {
        AppendWord(text, digits[i], digits[i + 1], 'F', 'F');
    }
}

TiTextFault FillVectors(std::array<std::int32_t, 16>& vectors, std::uint32_t address,
                        std::string_view digits) {
    if ((address - kVectorBase) % 2 != 0 || address + digits.size() / 2 > kAboveVectors) {
        return TiTextFault::VectorOutOfTable;
    }
    if (digits.size() % 4 != 0) {
        return TiTextFault::PartialVector;
    }
    std::size_t entry = (address - kVectorBase) / 2;
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        vectors[entry++] = (HexValue(digits[i + 2]) << 12) | (HexValue(digits[i + 3]) << 8) |
                           (HexValue(digits[i]) << 4) | HexValue(digits[i + 1]);
    }
    return TiTextFault::None;
}

// The address of an "@" line (`line` without its "@"): hex digits and nothing else.
TiTextFault ReadAddress(std::string_view line, std::uint32_t* address) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && HexValue(line[digits]) >= 0; ++digits) {
        value = value * 16 + static_cast<std::uint32_t>(HexValue(line[digits]));
        if (value > kHighestAddress) {
            return TiTextFault::BadAddress;
        }
    }
    *address = value;
    if (digits == 0) {
        return TiTextFault::BadAddress;
    }
    return digits == line.size() ? TiTextFault::None : TiTextFault::TextAfterAddress;
}

// Appends the bytes of a data line to `digits`; the first token that is not a
// byte of two hex digits is left in `bad`.
bool ReadBytes(std::string_view line, std::string& digits, std::string_view* bad) {
    std::size_t at = 0;
    while (at < line.size()) {
        if (IsBlank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) {
            ++end;
        }
        const std::string_view token = line.substr(at, end - at);
        if (token.size() != 2 || HexValue(token[0]) < 0 || HexValue(token[1]) < 0) {
            *bad = token;
            return false;
        }
        digits += token;
        at = end;
    }
    return true;
}

// Where a segment lies, and the line of its "@".
struct Span {
    std::uint32_t address;
    std::uint32_t end;
    std::size_t line;
};

class Reader {
public:
    explicit Reader(TiTextImage& made) : made_(made) {}

    TiTextFault read(std::string_view file);
    TiTextProblem problem;

private:
    TiTextFault fail(TiTextFault fault, std::size_t line, std::string_view piece = {}) {
        problem = {fault, line, Quote(piece)};
        return fault;
    }
    TiTextFault finishSegment();
    TiTextFault finish();

    TiTextImage& made_;
    bool inSegment_ = false;
    bool vectorsSeen_ = false;
    Segment segment_;
    std::vector<Span> read_; // every segment, for the overlap check
};

// A segment that covers the vectors is split: its words from 0xFFE0 go to the
// vector table, the rest is code (a toolchain merges sections that touch).
TiTextFault Reader::finishSegment() {
    if (!inSegment_) {
        return TiTextFault::None;
    }
    inSegment_ = false;
    const Segment& s = segment_;
    const std::uint32_t end = s.end();
    // Dropping such a segment whole would silently lose its bytes from 0xFE00 on.
    if (s.address >= kSkippedFrom && s.address < kSkippedTo && end > kLoaderAreaEnd) {
        return fail(TiTextFault::LoaderAreaOverrun, s.line, s.header);
    }
    TiTextFault fault = TiTextFault::None;
    if (s.address >= kVectorBase && s.address <= kVectorTop) {
        vectorsSeen_ = true;
        fault = FillVectors(made_.vectors, s.address, s.digits);
    } else if (s.address < kVectorBase && end > kVectorBase) {
        vectorsSeen_ = true;
        AppendSegment(made_.text, s.address, s.bytes(s.address, kVectorBase));
        const std::uint32_t vectorsEnd = std::min(end, kAboveVectors);
        fault = FillVectors(made_.vectors, kVectorBase, s.bytes(kVectorBase, vectorsEnd));
        if (fault == TiTextFault::None && end > kAboveVectors) {
            AppendSegment(made_.text, kAboveVectors, s.bytes(kAboveVectors, end));
        }
    } else if (s.address < kSkippedFrom || s.address >= kSkippedTo) {
        AppendSegment(made_.text, s.address, s.digits);
    }
    if (fault != TiTextFault::None) {
        return fail(fault, s.line);
    }
    read_.push_back({s.address, end, s.line});
    return TiTextFault::None;
}

TiTextFault Reader::finish() {
    if (!vectorsSeen_) {
        return fail(TiTextFault::NoVectorSegment, 0);
    }
    if (made_.vectors[15] == 0xFFFF) {
        return fail(TiTextFault::NoResetVector, 0);
    }
    std::stable_sort(read_.begin(), read_.end(),
                     [](const Span& a, const Span& b) { return a.address < b.address; });
    for (std::size_t i = 1; i < read_.size(); ++i) {
        if (read_[i].address < read_[i - 1].end) {
            return fail(TiTextFault::Overlap, std::max(read_[i].line, read_[i - 1].line));
        }
    }
    return TiTextFault::None;
}

TiTextFault Reader::read(std::string_view file) {
    std::size_t position = 0;
    for (std::size_t lineNumber = 1; position < file.size(); ++lineNumber) {
        // Lines end in LF, CR LF or a lone CR, as srecord reads them.
        std::size_t lineEnd = file.find_first_of("\r\n", position);
        if (lineEnd == std::string_view::npos) {
            lineEnd = file.size();
        }
        const std::string_view line = Trim(file.substr(position, lineEnd - position));
        position = lineEnd + 1;
        if (lineEnd < file.size() && file[lineEnd] == '\r' && position < file.size() &&
            file[position] == '\n') {
            ++position;
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == 'q' && (inSegment_ || !read_.empty())) {
            const TiTextFault fault = finishSegment();
            return fault != TiTextFault::None ? fault : finish();
        }
        if (line.front() == '@') {
            if (const TiTextFault fault = finishSegment(); fault != TiTextFault::None) {
                return fault;
            }
            segment_ = Segment{0, lineNumber, line, {}};
            if (const TiTextFault fault = ReadAddress(line.substr(1), &segment_.address);
                fault != TiTextFault::None) {
                return fail(fault, lineNumber, line);
            }
            inSegment_ = true;
            continue;
        }
        if (!inSegment_) {
            return fail(TiTextFault::NoStartMark, lineNumber, line);
        }
        std::string_view bad;
        if (!ReadBytes(line, segment_.digits, &bad)) {
            return fail(TiTextFault::BadByte, lineNumber, bad);
        }
        if (segment_.address + segment_.digits.size() / 2 > kHighestAddress + 1) {
            return fail(TiTextFault::PastHighestAddress, lineNumber, line);
        }
    }
    return fail(inSegment_ || !read_.empty() ? TiTextFault::NoEndMark : TiTextFault::NoStartMark,
                0);
}

} // namespace

const char* TiTextFaultText(TiTextFault fault) {
    switch (fault) {
    case TiTextFault::None:
        return "is valid";
    case TiTextFault::NoStartMark:
        return "does not begin with an '@' line (only white space may come before it)";
    case TiTextFault::NoEndMark:
        return "has no end mark 'q'";
    case TiTextFault::BadAddress:
        return "has an '@' line without a readable address up to 0xFFFFF";
    case TiTextFault::TextAfterAddress:
        return "has more than an address on an '@' line";
    case TiTextFault::BadByte:
        return "has data that is not bytes of two hexadecimal digits separated by white space";
    case TiTextFault::Overlap:
        return "has segments that overlap";
    case TiTextFault::PartialVector:
        return "ends its vector segment in an incomplete word";
    case TiTextFault::VectorOutOfTable:
        return "has vector words outside 0xFFE0..0xFFFE";
    case TiTextFault::NoVectorSegment:
        return "has no vector segment (0xFFE0..0xFFFF)";
    case TiTextFault::NoResetVector:
        return "sets no reset vector at 0xFFFE, so the firmware could not start";
    case TiTextFault::LoaderAreaOverrun:
        return "has a segment that starts in the loader's own area (0xFA00..0xFDFE) and runs on "
               "past 0xFE00, so its bytes could not be programmed as written";
    case TiTextFault::PastHighestAddress:
        return "has data past 0xFFFFF, the highest address";
    case TiTextFault::TooBig:
        return "is larger than 8 MiB, far too big for a firmware file";
    }
    return "is not valid";
}

std::string TiTextProblemText(const TiTextProblem& problem) {
    std::string text = TiTextFaultText(problem.fault);
    if (problem.line > 0) {
        text += " (line " + std::to_string(problem.line);
        if (!problem.piece.empty()) {
            text += ": \"" + problem.piece + "\"";
        }
        text += ")";
    }
    return text;
}

TiTextFault ReadTiText(std::string_view file, TiTextImage* image, TiTextProblem* problem) {
    TiTextImage made;
    made.vectors.fill(0xFFFF);
    Reader reader(made);
    const TiTextFault fault = reader.read(file);
    if (problem != nullptr) {
        *problem = reader.problem;
    }
    if (fault == TiTextFault::None) {
        *image = std::move(made);
    }
    return fault;
}

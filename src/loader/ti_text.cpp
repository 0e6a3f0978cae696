/*
 * Loads a firmware file into a loader context. The whole file is read into memory and parsed by
 * ReadTiText. Only when both steps succeed are the image text, its length, the vectors and the
 * identity taken from the file name written into the context, so a failure leaves the previous
 * image in place. BSLImageSegments later reads the stored text back as segment addresses and
 * sizes.
 */
#include "loader/ti_text.h"

#include "device/catalogue.h"
#include "loader/ti_text_reader.h"
#include "transport/timing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

// Caps the digits gathered for a version, so the value stays at most 99,999,999,999 and fits the
// 64-bit accumulator before it is clamped.
constexpr std::size_t kVersionDigitsMax = 11;

// std::unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file; 0, the errno of a failed read, or -1 when it is too big.
int ReadWholeFile(std::FILE* file, std::string& content) {
    char chunk[16384];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        content.append(chunk, n);
        // The size is checked after each append, so an oversized file is stopped at most one 16
        // KiB chunk past 8 MiB instead of being read to its end.
        if (content.size() > static_cast<std::size_t>(kTiTextMaxFileSize)) {
            return -1;
        }
        // A short read means end of file or an error; ferror tells them apart, and an error with
        // errno unset becomes EIO so the caller still gets a positive code.
        if (n < sizeof chunk) {
            if (std::ferror(file) != 0) {
                return errno != 0 ? errno : EIO;
            }
            return 0;
        }
    }
}

// The display name, type and version that a firmware file's name gives.
void IdentityFromName(BSLContext& context, const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    context.imageName.assign(name);
    char* text = context.imageName.data();
    if (char* extension = std::strstr(text, ".txt"); extension != nullptr) {
        *extension = '\0';
    }

    // The type code is the text before the first space, dash or underscore, upper-cased: "tcd
    // 1-04" gives "TCD".
    const std::size_t tokenLength = std::strcspn(text, " -_");
    std::string token(text, tokenLength);
    for (char& c : token) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    context.imageType = static_cast<std::uint8_t>(DeviceTypeFromCode(token));

    std::int64_t version = 0;
    // Every digit after the first space or dash counts, whatever stands between them: " 1-04"
    // yields 1, 0 and 4, so the version is 104.
    if (const char* from = std::strpbrk(text, " -"); from != nullptr) {
        std::size_t digits = 0;
        for (const char* p = from; *p != '\0' && digits < kVersionDigitsMax; ++p) {
            if (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
                version = version * 10 + (*p - '0');
                ++digits;
            }
        }
    }
    // Eleven digits can exceed the field; such a name gets the highest version.
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    context.imageVersion = static_cast<std::int32_t>(version < kHighest ? version : kHighest);

    // Only the last dash changes, and only when a digit stands on each side; a dash at the very
    // end meets the terminating null in dash[1] and stays.
    if (char* dash = std::strrchr(text, '-');
        dash != nullptr && dash > text && std::isdigit(static_cast<unsigned char>(dash[-1])) != 0 &&
        std::isdigit(static_cast<unsigned char>(dash[1])) != 0) {
        *dash = '.';
    }
}

} // namespace

int BSLLoadTIFile(BSLContext* context, const char* path) {
    return BSLLoadTIFile(context, path, nullptr);
}

int BSLLoadTIFile(BSLContext* context, const char* path, TiTextProblem* problem) {
    if (context == nullptr || path == nullptr) {
        return kBSLMissingArgument;
    }
    const std::uint32_t startMs = MsClock();
    const auto elapsed = [startMs] { return static_cast<int>(MsClock() - startMs); };

    // errno is cleared so that an fopen failure that sets no errno is still recognised and
    // reported as EIO.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    std::string content;
    TiTextImage image;
    int error = file ? 0 : (errno != 0 ? errno : EIO); // never read through a null file
    TiTextProblem found;
    // Both the read and the parse may allocate; running out of memory in either returns -60 before
    // the context is touched.
    try {
        if (error == 0) {
            error = ReadWholeFile(file.get(), content);
        }
        if (error == 0) {
            ReadTiText(content, &image, &found);
        }
    } catch (const std::bad_alloc&) {
        return kBSLNoMemory;
    }
    if (error > 0) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLLoadTIFile got error %d trying to open datafile %s", error, path);
        return -error;
    }
    // -1 from ReadWholeFile means the file passed 8 MiB; it is reported as a parse fault with no
    // line and returns -100.
    if (error < 0) {
        found = {TiTextFault::TooBig, 0, {}};
    }
    if (found.fault != TiTextFault::None) {
        ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                      "BSLLoadTIFile: file %s is not a valid TI-Text file (%d ms)", path,
                      elapsed());
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule, "BSLLoadTIFile: the file %s %s",
                      path, TiTextProblemText(found).c_str());
        if (problem != nullptr) {
            *problem = std::move(found);
        }
        return kBSLInvalidImage;
    }

    const std::size_t length = image.text.size();
    // The copy takes image.text's terminating null too, so the stored text also works as a C
    // string; nothrow new turns a failed allocation into -60 with the context unchanged.
    std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
    if (!text) {
        return kBSLNoMemory;
    }
    std::memcpy(text.get(), image.text.c_str(), length + 1);
    context->imageText = std::move(text);
    context->imageLength = static_cast<std::uint32_t>(length);
    context->vectors = image.vectors;
    IdentityFromName(*context, path);
    ErrorLogPrint(context->loaderLog, kLogMilestone, kBSLModule,
                  "BSLLoadTIFile loaded file %s (%d ms)", path, elapsed());
    return 1;
}

std::vector<ImageSegment> BSLImageSegments(const BSLContext* context) {
    std::vector<ImageSegment> segments;
    if (context == nullptr || !context->imageText) {
        return segments;
    }
    const std::string_view text(context->imageText.get(), context->imageLength);
    std::size_t at = text.find('@');
    while (at != std::string_view::npos) {
        const std::size_t next = text.find('@', at + 1);
        // The header is the five address digits that AppendSegment writes after each '@'. The data
        // digits run from six characters past the '@' to the next '@', two per byte: "@0C000"
        // followed by 8 digits gives address 0xC000 and 4 bytes. std::min gives a header cut off
        // at the end of the text 0 digits instead of an underflow.
        const std::string_view header = text.substr(at + 1, 5);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        const std::size_t digits = end - std::min(end, at + 6);
        segments.push_back(
            {static_cast<std::uint32_t>(std::strtoul(std::string(header).c_str(), nullptr, 16)),
             static_cast<std::uint32_t>(digits / 2)});
        at = next;
    }
    return segments;
}

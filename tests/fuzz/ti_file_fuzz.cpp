// BSLLoadTIFile over any file content: 1 with a new image and the identity
// the file's name gives, or -100 with the previous image and vectors left as
// they were.

#include "loader/bsl_context.h"
#include "loader/ti_text.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// One folder per process, holding the one file each input is written to;
// memory-backed where the system has it, since a file there is far cheaper.
class InputFile {
public:
    InputFile() {
        char shm[] = "/dev/shm/quen-ti-fuzz-XXXXXX";
        char tmp[] = "/tmp/quen-ti-fuzz-XXXXXX";
        char* made = ::access("/dev/shm", W_OK) == 0 ? mkdtemp(shm) : mkdtemp(tmp);
        if (made == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder_ = made;
        path_ = folder_ + "/TCD 2-01.txt";
    }
    ~InputFile() {
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input;
    const std::string& path = input.path();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    FuzzCheck(out != nullptr, "cannot write the input file");
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    // One context for all inputs, as the program keeps one: a refused file
    // must leave whatever the last loaded one made.
    static BSLContext context;
    static const bool created = BSLCreate(&context, nullptr) != nullptr;
    FuzzCheck(created && context.status == 0, "no loader context");
    const std::string before(context.imageText.get(), context.imageLength);
    const auto vectorsBefore = context.vectors;
    const int result = BSLLoadTIFile(&context, path.c_str());
    FuzzCheck(result == 1 || result == -100, "neither loaded nor refused");
    const std::string after(context.imageText.get(), context.imageLength);
    FuzzCheck(std::strlen(context.imageText.get()) == context.imageLength,
              "length and text differ");
    if (result == 1) {
        FuzzCheck(context.imageType == 13 && context.imageVersion == 201,
                  "the name's identity is lost");
    } else {
        FuzzCheck(after == before && context.vectors == vectorsBefore,
                  "a refused file changed the image");
    }
    return 0;
}

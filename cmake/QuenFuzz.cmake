# Sets QUEN_FUZZ_READY when the compiler can build libFuzzer targets, and then
# instruments every target of the project for them: coverage for the fuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer for the faults. Without
# clang's fuzzer runtime the fuzz targets are skipped with a message.
include(CheckCXXSourceCompiles)

set(QUEN_FUZZ_READY OFF)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "QUEN_FUZZ: the fuzz targets need clang (configure with "
                    "CXX=clang++); skipping them")
    return()
endif()
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] QUEN_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT QUEN_HAVE_LIBFUZZER)
    message(WARNING "QUEN_FUZZ: clang's libFuzzer runtime is missing (Debian: "
                    "libclang-rt-14-dev; bash tools/deps.sh installs it); skipping the fuzz targets")
    return()
endif()

set(QUEN_FUZZ_READY ON)
target_compile_options(quen_build_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                       -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(quen_build_flags INTERFACE -fsanitize=address,undefined)

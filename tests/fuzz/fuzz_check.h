#pragma once
// A broken promise of the code under fuzzing: said on stderr, then abort, so
// that libFuzzer keeps the input and tools/fuzz.sh shows the line.

#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

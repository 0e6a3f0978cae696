// quenbsl: the updater window of the standard build (the TCD, with its
// embedded firmware image).

#include "ui/window_program.h"

int main(int argc, char** argv) {
    return RunWindowProgram(argc, argv, kStandardBuild);
}

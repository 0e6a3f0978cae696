// quenbsl-sensor: the updater window of the digital sensor build, which
// updates a digital sensor through the comm device.

#include "ui/window_program.h"

int main(int argc, char** argv) {
    return RunWindowProgram(argc, argv, kSensorBuild);
}

// quenbsl-sensor.exe: the updater window of the digital sensor build, which
// updates a digital sensor through the comm device.

#include "ui_win32/window_program_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return RunWindowsProgram(instance, show, kSensorBuild);
}

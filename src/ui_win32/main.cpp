// quenbsl.exe: the updater window of the standard build (the TCD, with its
// embedded firmware image).

#include "ui_win32/window_program_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return RunWindowsProgram(instance, show, kStandardBuild);
}

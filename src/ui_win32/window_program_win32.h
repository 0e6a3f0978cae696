#pragma once
// The program around the Windows window: the command line, the data folder
// (%APPDATA%\Quenta\QuenBSL, shared with quenbsl-cli.exe), the file version
// About shows, the window of `build` and its message loop.

#include "window/window_build.h"

#include <string>
#include <windows.h>

int RunWindowsProgram(HINSTANCE instance, int show, const WindowBuild& build);

// "FileVersion" of the block "StringFileInfo\040904E4" of the running
// program: empty without version information, "Unknown" without the string.
std::string ProgramFileVersion();

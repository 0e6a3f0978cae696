#pragma once
// The program around the window: the application named "QuenBSL", the window
// of `build` with the real boxes, dialogs and ports, and the event loop.

#include "window/window_build.h"

int RunWindowProgram(int argc, char** argv, const WindowBuild& build);

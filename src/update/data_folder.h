#pragma once
// The per-user folder of the error log and the settings files, shared by the
// window and quenbsl-cli. On Linux $XDG_DATA_HOME (or ~/.local/share) +
// "/Quenta/QuenBSL"; on Windows the user's application data folder +
// "\Quenta\QuenBSL", or the program's own folder when the system has no
// application data folder to give. Not created here.

#include <string>

std::string UserDataFolder();

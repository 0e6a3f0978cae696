#pragma once
// quenbsl-cli's listing of an instrument's own settings (the measuring
// instruments and the comm device): read by the selection word of its type.

#include "profile/profile_context.h"

#include <string>

// What to tell the user when the instrument on `port` stopped answering
// while its settings were read.
std::string SettingsLostAdvice(const std::string& port);

// Logs in for service where the type needs it, reads every setting of the
// type `profile.link` identified and prints them. Prints nothing and returns
// kExitOk for a type that keeps no such settings; otherwise the exit code.
int PrintInstrumentInfo(ProfileContext& profile, const std::string& port);

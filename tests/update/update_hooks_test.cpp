// The progress report: bar moves for erase and write reports, keepRunning.
#include "update/update_hooks.h"

#include "update/recording_front_end.h"

#include <gtest/gtest.h>

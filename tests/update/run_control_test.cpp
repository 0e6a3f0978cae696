// Run control without an instrument: the close guard, the start-up notices
// and the calibration notice.
#include "update/run_control.h"

#pragma once
// The one hooks record of an update run: the progress report that the loader
// and the device link call during long operations (moving the bar and
// answering whether to go on), the message pump that long waits serve, and
// the sleep that the sequences' own waits (restart, reconnection) go through.
// The application state owns it; every context of the run refers to it.

#include "update/front_end.h"

#include "device/device_link.h"
#include "loader/bsl_context.h"
#include "transport/timing.h"

#include <atomic>
#include <cstdint>
#include <functional>

struct UpdateHooks {
    UpdateHooks();
    UpdateHooks(const UpdateHooks&) = delete; // the contexts point at it
    UpdateHooks& operator=(const UpdateHooks&) = delete;

    UpdateFrontEnd* frontEnd = nullptr;
    // Served by every long wait of the lower layers on the run's channels:
    // lets the front end handle its events.
    MessagePump pump;
    // False asks the loader to stop at its next report (it returns -40). Set
    // by another thread (a close or Ctrl-C), read by the run.
    std::atomic<bool> keepRunning{true};
    int eraseStep = 1;          // bar advance per erase report
    double writeStep = 0.0;     // bar advance per write report: 35,328 / image length
    double writePosition = 0.0; // the bar during writing, before rounding
    int barPosition = 0;        // what the bar shows now
    // The sequences' long waits; null sleeps (serving the front end's pump).
    // Tests put a recorder here so that no real restart wait is spent.
    std::function<void(std::uint32_t ms)> sleep;
    // The step the run is in, and its measure: bytes done of the total while
    // erasing and writing, 0 of 0 elsewhere.
    UpdateStep step = UpdateStep::Identify;
    std::uint32_t stepDone = 0;
    std::uint32_t stepTotal = 0;
    // The bytes the image's segments hold: the measure of the writing.
    std::uint32_t imageBytes = 0;
};

// The progress report (UpdateProgress): 'X' advances the bar by eraseStep,
// 'W' adds writeStep to writePosition and shows it rounded; anything else
// moves nothing. The front end hears the bytes erased or written of the
// step's total (a final report is passed on only as what it is: the end of
// the operation, whether it completed or not). Serves the pump and answers
// keepRunning.
bool UpdateProgress(UpdateHooks& hooks, std::uint32_t total, std::uint32_t done, int phase,
                    char operation);

// The run enters `step` (measured in bytes of `total`, or not at all): the
// front end is told, and the step is what a failure or a stop is placed in.
void EnterStep(UpdateHooks& hooks, UpdateStep step, std::uint32_t total = 0);
// The step's measure is complete: `total` of `total` bytes.
void CompleteStep(UpdateHooks& hooks);

// Whether the user (Ctrl-C, a close) asked the run to stop.
bool StopRequested(const UpdateHooks& hooks);
// Enters `step` at a point where the run may stop safely; false when the
// user asked it to stop, and it ends there.
bool EnterStepUnlessStopped(UpdateHooks& hooks, UpdateStep step);

// Bar moves of the sequences.
void SetBar(UpdateHooks& hooks, int position);
void StepBar(UpdateHooks& hooks, int by = 2);

// A wait of the sequence itself, through the sleep seam.
void UpdateWait(UpdateHooks& hooks, std::uint32_t ms);

// Points the loader's and the device link's progress reports and the
// pump of their waits at `hooks`.
void AttachHooks(UpdateHooks& hooks, BSLContext& loader, DeviceLink& link);

#include "update/update_hooks.h"

#include "loader/loader_programming.h"
#include "transport/timing.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWaitSliceMs = 100;

void ShowBar(UpdateHooks& hooks, int position) {
    hooks.barPosition = std::clamp(position, 0, 100);
    if (hooks.frontEnd != nullptr) {
        hooks.frontEnd->setProgress(hooks.barPosition);
    }
}

// Lets the front end serve what is pending without waiting.
void ServePending(UpdateHooks& hooks) {
    if (hooks.frontEnd != nullptr) {
        hooks.frontEnd->pump(0);
    }
}

// The message pump of the lower layers' waits: the front end's own.
void ServeFrontEnd(void* context, std::uint32_t maxWaitMs) {
    auto& hooks = *static_cast<UpdateHooks*>(context);
    if (hooks.frontEnd != nullptr) {
        hooks.frontEnd->pump(maxWaitMs);
    } else {
        MsWait(maxWaitMs);
    }
}

void TellStep(UpdateHooks& hooks) {
    if (hooks.frontEnd != nullptr) {
        hooks.frontEnd->step(hooks.step, hooks.stepDone, hooks.stepTotal);
    }
}

// The loader counts erasing in flash segments and writing in image text
// characters; the front ends hear bytes.
std::uint32_t Bytes(const UpdateHooks& hooks, std::uint32_t units, std::uint32_t total,
                    char operation) {
    if (operation == 'X') {
        return units * kBSLFlashSegmentBytes;
    }
    if (total == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(units) * hooks.imageBytes / total);
}

// A report during the operation (the final one says only that it ended).
void MeasureStep(UpdateHooks& hooks, std::uint32_t total, std::uint32_t done, int phase,
                 char operation) {
    // After a stop request the loader's next report only asks whether to
    // go on: nothing more is measured.
    if ((operation != 'X' && operation != 'W') || phase == kBSLProgressFinished ||
        StopRequested(hooks)) {
        return;
    }
    hooks.stepTotal = Bytes(hooks, total, total, operation);
    hooks.stepDone = Bytes(hooks, done < total ? done : total, total, operation);
    TellStep(hooks);
}

} // namespace

UpdateHooks::UpdateHooks() : pump{&ServeFrontEnd, this} {}

bool UpdateProgress(UpdateHooks& hooks, std::uint32_t total, std::uint32_t done, int phase,
                    char operation) {
    if (operation == 'X') {
        ShowBar(hooks, hooks.barPosition + hooks.eraseStep);
    } else if (operation == 'W') {
        hooks.writePosition += hooks.writeStep;
        ShowBar(hooks, static_cast<int>(hooks.writePosition + 0.5));
    }
    MeasureStep(hooks, total, done, phase, operation);
    ServePending(hooks);
    return hooks.keepRunning.load();
}

void EnterStep(UpdateHooks& hooks, UpdateStep step, std::uint32_t total) {
    hooks.step = step;
    hooks.stepDone = 0;
    hooks.stepTotal = total;
    TellStep(hooks);
}

void CompleteStep(UpdateHooks& hooks) {
    hooks.stepDone = hooks.stepTotal;
    TellStep(hooks);
}

bool StopRequested(const UpdateHooks& hooks) {
    return !hooks.keepRunning.load();
}

bool EnterStepUnlessStopped(UpdateHooks& hooks, UpdateStep step) {
    EnterStep(hooks, step);
    return !StopRequested(hooks);
}

void SetBar(UpdateHooks& hooks, int position) {
    ShowBar(hooks, position);
}

void StepBar(UpdateHooks& hooks, int by) {
    ShowBar(hooks, hooks.barPosition + by);
}

void UpdateWait(UpdateHooks& hooks, std::uint32_t ms) {
    if (hooks.sleep) {
        hooks.sleep(ms);
        return;
    }
    // In slices, so that a request to stop ends the wait at once.
    const std::uint32_t start = MsClock();
    for (std::uint32_t waited = 0; waited < ms && hooks.keepRunning; waited = MsClock() - start) {
        ServePending(hooks); // where a stop request is noticed
        MsWait(std::min<std::uint32_t>(ms - waited, kWaitSliceMs), &hooks.pump);
    }
}

void AttachHooks(UpdateHooks& hooks, BSLContext& loader, DeviceLink& link) {
    loader.pump = &hooks.pump;
    link.pump = &hooks.pump;
    loader.progressHook = [&hooks](std::uint32_t total, std::uint32_t done, int phase,
                                   char operation) {
        return UpdateProgress(hooks, total, done, phase, operation);
    };
    link.hooks.progress = [&hooks](std::uint32_t, std::uint32_t, int) {
        ServePending(hooks);
        return hooks.keepRunning.load() ? HookAnswer::Continue : HookAnswer::Stop;
    };
}

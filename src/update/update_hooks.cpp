#include "update/update_hooks.h"

#include "transport/timing.h"

#include <algorithm>

namespace {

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

} // namespace

bool UpdateProgress(UpdateHooks& hooks, std::uint32_t /*total*/, std::uint32_t /*done*/,
                    int /*phase*/, char operation) {
    if (operation == 'X') {
        ShowBar(hooks, hooks.barPosition + hooks.eraseStep);
    } else if (operation == 'W') {
        hooks.writePosition += hooks.writeStep;
        ShowBar(hooks, static_cast<int>(hooks.writePosition + 0.5));
    }
    ServePending(hooks);
    return hooks.keepRunning.load();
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
    if (hooks.frontEnd == nullptr) {
        MsWait(ms);
        return;
    }
    const std::uint32_t start = MsClock();
    for (std::uint32_t elapsed = 0; elapsed < ms; elapsed = MsClock() - start) {
        hooks.frontEnd->pump(ms - elapsed);
    }
}

void AttachHooks(UpdateHooks& hooks, BSLContext& loader, DeviceLink& link) {
    loader.progressHook = [&hooks](std::uint32_t total, std::uint32_t done, int phase,
                                   char operation) {
        return UpdateProgress(hooks, total, done, phase, operation);
    };
    link.hooks.progress = [&hooks](std::uint32_t, std::uint32_t, int) {
        ServePending(hooks);
        return hooks.keepRunning.load() ? HookAnswer::Continue : HookAnswer::Stop;
    };
}

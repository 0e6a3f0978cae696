/*
 * Sets up and releases the contexts of one update run, and keeps the expected firmware version and
 * the write progress step in line with the loaded image. The writeStep scale is chosen so that
 * writing the whole image always moves the bar by the same span.
 */
#include "update/app_state.h"

#include "update/update_texts.h"

#include "profile/profile_connection.h"

namespace {

// The write reports move the bar by about 69 whatever the image's size.
constexpr double kWriteBarSpan = 35328.0;
// Used when the image's name cannot be identified.
constexpr std::uint32_t kEmbeddedImageVersion = 104;

// The embedded image's version, from its name ("TCD 1.04" is 104).
std::uint32_t EmbeddedImageVersion(const BSLContext& loader) {
    DeviceIdentity named;
    if (IdentifyDevice(loader.imageName.c_str(), &named) == kIdentifyOk) {
        return named.version;
    }
    return kEmbeddedImageVersion;
}

} // namespace

void UpdateStateCreate(UpdateState& state, ErrorLog* log, DeviceType type,
                       const EmbeddedFirmware* image) {
    state.errorLog = log;
    QPCreate(&state.profile, log);
    BSLCreate(&state.loader, log, image);
    state.instrumentName = DeviceTypeName(type);
    state.caption = CaptionFor(state.instrumentName);
    // AttachHooks runs last, after the profile and the loader exist and the steps are set.
    state.hooks.eraseStep = 1;
    UpdateStateImageChanged(state);
    state.expectedVersion = EmbeddedImageVersion(state.loader);
    AttachHooks(state.hooks, state.loader, state.profile.link);
}

void UpdateStateFree(UpdateState& state) {
    QPFree(&state.profile, 0);
    BSLFree(&state.loader, 0);
}

void UpdateStateImageChanged(UpdateState& state) {
    if (state.loader.imageVersion > 0) {
        state.expectedVersion = static_cast<std::uint32_t>(state.loader.imageVersion);
    }
    // For example, an image of 17664 bytes gives 35328 / 17664 = 2.0 per byte, and 70656 bytes
    // gives 0.5. An empty image gives 0 rather than dividing by zero.
    state.hooks.writeStep =
        state.loader.imageLength > 0 ? kWriteBarSpan / state.loader.imageLength : 0.0;
}

// Creating and releasing the profile context.

#include "profile/profile_context.h"

// A null context is ignored; a null log is kept as it is.
void QPCreate(ProfileContext* context, ErrorLog* log) {
    if (context == nullptr) {
        return;
    }
    context->log = log;
    DeviceLinkCreate(&context->link, log); // holds no port until the first connection
    Sdi12ContextCreate(&context->sdi, log, &context->link);
    // A new context holds no settings, type or identity, so nothing can be restored before a read.
    context->deviceInfo = DeviceInfo{};
    context->instrumentInfo = InstrumentInfo{};
    context->settingsType = 0;
    context->identity = DeviceIdentity{};
    context->heldMask = 0;
    context->settingsHeld = false;
}

void QPFree(ProfileContext* context, unsigned deleteSelf) {
    if (context == nullptr) {
        return;
    }
    DeviceLinkFree(&context->link, 0);
    Sdi12ContextFree(&context->sdi, 0);
    // Only bit 0 is looked at; a context on the stack must be freed with it clear.
    if ((deleteSelf & 1U) != 0) {
        delete context;
    }
}

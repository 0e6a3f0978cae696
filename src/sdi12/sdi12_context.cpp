/*
 * Resetting to Sdi12Context{} clears the address, texts, type and version before the log and link
 * are stored; freeing clears both pointers and deletes only when bit 0 of flags is set.
 */
#include "sdi12/sdi12_context.h"

Sdi12Context* Sdi12ContextCreate(Sdi12Context* context, ErrorLog* log, DeviceLink* link) {
    if (context == nullptr) {
        return nullptr;
    }
    *context = Sdi12Context{};
    context->log = log;
    context->link = link;
    return context;
}

void Sdi12ContextFree(Sdi12Context* context, unsigned flags) {
    if (context == nullptr) {
        return;
    }
    context->log = nullptr;
    context->link = nullptr;
    if ((flags & 1U) != 0) {
        delete context;
    }
}

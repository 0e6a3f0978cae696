#include "loader/bsl_context.h"

#include "loader/embedded_firmware.h"
#include "transport/timing.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kDisconnectSettleMs = 100;

// Copies an embedded image into `context`; false when its length or
// character sum differs from the numbers that came with it.
bool InstallEmbeddedImage(BSLContext& context, const EmbeddedFirmware& firmware) {
    context.imageName.assign(firmware.name);
    context.imageType = firmware.type;
    context.vectors = firmware.vectors;

    const std::size_t length = firmware.text.size();
    context.imageText.reset(new (std::nothrow) char[length + 1]());
    if (!context.imageText) {
        context.imageLength = 0;
        return false;
    }
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        context.imageText[i] = firmware.text[i];
        sum += static_cast<std::int8_t>(firmware.text[i]);
    }
    context.imageLength = static_cast<std::uint32_t>(length);
    return length == firmware.checkLength && sum == firmware.checkSum;
}

} // namespace

BSLContext* BSLCreate(BSLContext* context, ErrorLog* log, const EmbeddedFirmware* image) {
    if (context == nullptr) {
        return nullptr;
    }
    context->loaderLog = log;
    context->log = log;
    context->portHandle = PortHandle();
    context->lentPort = nullptr;
    context->connected = false;
    context->readBuffer = nullptr;
    context->imageVersion = 0;
    context->imageText.reset();
    context->status = 0;
    context->commandBuffer.reset(new (std::nothrow) char[kBSLFrameBufferSize]());
    context->blockBuffer.reset(new (std::nothrow) char[kBSLFrameBufferSize]());
    if (!context->commandBuffer || !context->blockBuffer) {
        context->status = kBSLNoMemory;
    }
    if (!InstallEmbeddedImage(*context, image != nullptr ? *image : EmbeddedFirmwareImage()) &&
        context->status == 0) {
        context->status = context->imageText ? kBSLImageCheckFailed : kBSLNoMemory;
    }
    return context;
}

void BSLFree(BSLContext* context, unsigned flags) {
    if (context == nullptr) {
        return;
    }
    if (context->lentPort != nullptr) {
        BSLRelease(context); // a lent port goes back to its owner, never closed here
    }
    BSLDisconnect(context);
    context->commandBuffer.reset();
    context->blockBuffer.reset();
    context->imageText.reset();
    context->imageLength = 0;
    if ((flags & 1U) != 0) {
        delete context;
    }
}

int BSLDisconnect(BSLContext* context) {
    if (context == nullptr || !context->connected) {
        return 0;
    }
    if (context->lentPort != nullptr) {
        BSLRelease(context); // a lent port goes back to its owner, never closed here
        return 0;
    }
    const int result = QSClose(*context);
    context->connected = false;
    MsWait(kDisconnectSettleMs, context->pump);
    return result;
}

int BSLHandOff(BSLContext* context, SerialChannel* port, const char* portName, bool showProgress,
               std::uint32_t tries) {
    if (context == nullptr) {
        return kBSLBadParameter;
    }
    if (port == nullptr || !port->portHandle.isOpen() || port->readBuffer == nullptr ||
        portName == nullptr) {
        ErrorLogPrint(context->loaderLog, kLogError, kBSLModule,
                      "BSLHandOff called with some NULL parameters");
        return kBSLBadParameter;
    }
    if (context->lentPort == nullptr) {
        BSLDisconnect(context); // a port of our own is not left open behind the loan
    }
    context->lentPort = port;
    context->hostBaud = kDefaultBaud;
    context->showProgress = showProgress;
    context->tries = (tries == 0 || tries > 5) ? 3 : tries;
    context->portName.assign(portName);
    context->connected = true;
    return 1;
}

int BSLRelease(BSLContext* context) {
    if (context == nullptr) {
        return 1;
    }
    if (context->lentPort != nullptr) {
        context->lentPort = nullptr; // the owner keeps the port open
    } else {
        QSClose(*context); // a port of our own is not left open behind the context
    }
    context->connected = false;
    return 1;
}

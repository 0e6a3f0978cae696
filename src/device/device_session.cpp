// Starting and ending a session: DeviceConnect, DeviceLogin, DisconnectDevice.

#include "device/device_session.h"

#include "transport/timing.h"

#include <cstdio>
#include <cstring>

namespace {

// The pause between "logout" and the test login in DisconnectDevice.
constexpr std::uint32_t kLogoutPauseMs = 100;
// At most 31 bytes are read per disconnect attempt, and the 32-byte buffer keeps a terminator
// after them.
constexpr std::uint32_t kQuietAnswerSize = 31;

bool IsUnsupportedKind(std::uint8_t kind) {
    switch (kind) {
    // These link kinds are refused with kDeviceNotSupported before any port is touched.
    case 4:
    case 20:
    case 40:
    case 100:
    case 110:
    case 120:
        return true;
    default:
        return false;
    }
}

void MarkNotConnected(DeviceLink& link) {
    // linkKind kLinkNone is the test DisconnectDevice and DeviceConnect use for "no session".
    link.request.linkKind = kLinkNone;
}

// Closes the port, or with keepPortOpen keeps it at 9600 for the next connect.
void ReleasePort(DeviceLink& link) {
    // When the port is kept, the link kind stays as it was. Only a failed rate change closes the
    // port and clears the kind.
    if (link.options.keepPortOpen != 0) {
        const int baud = QSHostBaud(link, kDefaultBaud);
        if (baud < 0) {
            QSClose(link);
            MarkNotConnected(link);
            ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                          "DisconnectDevice: Error setting host baud rate; can't keep port open "
                          "(error %d)",
                          SerialLogCode(link, baud));
        }
        return;
    }
    QSClose(link);
    MarkNotConnected(link);
}

// The loop makes at most two passes: a query if no name is given, then a login. If nobody answers
// or the login gets no answer, one wake sequence is sent and the pass repeats. Every other outcome
// ends at once.
int LoginOverRadio(DeviceLink& link, FixedText<kDeviceNameSize>& name, std::uint8_t& baudIndex) {
    bool mayWake = true;
    int result = kDeviceNoAnswer;
    for (;;) {
        bool nobody = false;
        if (name.empty()) {
            char heard[kDeviceNameSize] = {};
            const int query = QueryCommand(link, heard, 1);
            if (query == kDeviceCancelled) {
                return kDeviceCancelled;
            }
            // QueryCommand turns "no answer" into kDeviceSilent, so both mean nobody heard.
            if (query == kDeviceNoAnswer || query == kDeviceSilent) {
                nobody = true;
            } else if (query < 0) {
                result = query;
                break;
            } else {
                // The stored name makes the pass after the wake log in directly, without asking
                // again. It also reaches the caller through DeviceLogin.
                name.assign(heard);
            }
        }
        if (!nobody && !name.empty()) {
            const int login = LoginCommand(link, name.c_str());
            if (login > 0) {
                link.info.deviceName.assign(name.view());
                result = kDeviceOk;
                break;
            }
            // Only a login with no answer leads to waking. A refused or failed login is final.
            if (login != kDeviceNoAnswer) {
                result = login;
                break;
            }
        }
        result = kDeviceNoAnswer;
        // mayWake is cleared before the one wake sequence, so a second silence ends with
        // kDeviceNoAnswer.
        if (!mayWake) {
            break;
        }
        mayWake = false;
        if (SendWake(link) == kDeviceCancelled) {
            return kDeviceCancelled;
        }
    }

    if (result == kDeviceNoAnswer || result == kDeviceSilent ||
        (result > 0 && link.info.deviceName.empty())) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceLogin: nothing is listening over the radio");
        return kDeviceNotListening;
    }
    if (result == kDeviceEcho) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "DeviceLogin thinks a relay must be active");
        return kDeviceRelayActive;
    }
    if (result < 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceLogin failed with error %d", result);
        return result;
    }
    baudIndex = kBaud9600Index; // over the radio the rate stays at 9600
    return kDeviceOk;
}

int LoginOverSerial(DeviceLink& link, std::uint8_t& baudIndex) {
    // VerCommand with 1 identifies the instrument without the old firmware's "show" page.
    const int version = VerCommand(link, 1);
    if (version == kDeviceNoAnswer) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceLogin: nothing is listening over the serial port");
        return kDeviceNotListening;
    }
    if (version < 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceLogin failed with error %d", version);
        return version;
    }
    const std::uint32_t rate = BaudFromIndex(baudIndex);
    // Only rates both sides have a code for are worth asking for; any other
    // keeps the session at 9600 rather than leaving the two sides apart.
    if ((link.info.capabilities & kCapBaudChange) != 0 && rate != link.hostBaud &&
        InstrumentHasRate(rate)) {
        // The instrument is switched first and the host follows. If the instrument refuses, the
        // session stays at 9600 and still succeeds. If the host then cannot follow, the two sides
        // have different rates and the login reports kDeviceNotListening. On success baudIndex
        // keeps the requested rate.
        const int changed = SetBaudCommand(link, rate);
        if (changed < 0) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DeviceLogin: device didn't change baud rate (error %d)", changed);
            baudIndex = kBaud9600Index;
        } else {
            const int host = QSHostBaud(link, rate);
            if (host < 0) {
                ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                              "DeviceLogin: host reports it can't change baud (error %d)",
                              SerialLogCode(link, host));
                return kDeviceNotListening;
            }
        }
    } else {
        baudIndex = kBaud9600Index;
    }
    return kDeviceOk;
}

} // namespace

int DeviceConnect(DeviceLink& link, ConnectRequest* request) {
    if (request == nullptr) {
        return kDeviceMissingArgument;
    }
    if (!link.answer) {
        return kDeviceNoMemory;
    }
    // The old identification and reset count are cleared before the request is checked, so even a
    // rejected request discards them.
    link.info = DeviceInfo{};
    link.resets = 0;
    const std::uint8_t kind = request->linkKind;
    if (kind == kLinkNone) {
        return kDeviceOutOfRange;
    }
    if (IsUnsupportedKind(kind)) {
        return kDeviceNotSupported;
    }
    if (kind == kLinkSerial) {
        link.tries = link.options.serialTries;
    } else if (kind == kLinkRadio) {
        link.tries = link.options.radioTries;
    } else {
        return kDeviceMissingArgument;
    }
    if (request->portName.empty()) {
        return kDeviceMissingArgument;
    }
    // baudIndex 0 means the default: the 9600 entry.
    if (request->baudIndex == 0) {
        request->baudIndex = kBaud9600Index;
    }
    // The port already open on that name (kept by the last session, or opened
    // by the caller) serves again; another port is opened.
    const bool alreadyOpen = link.portHandle.isOpen() && link.portName == request->portName.view();
    if (!alreadyOpen) {
        // The link kind is cleared before opening, so a failed open leaves no sign of the earlier
        // session.
        MarkNotConnected(link);
        const int opened = QSOpen(link, request->portName.c_str(), kDefaultBaud);
        if (opened < 0) {
            QSClose(link);
            return opened;
        }
    }
    // The request is copied before the login because DeviceLogin reads link.request's kind.
    // DeviceSettings' Reconnect logs in again with link.request's name and baud index.
    link.request = *request;

    if (kind == kLinkRadio && request->configureRadio != 0) {
        // The radio module is configured with 3 tries. The radio count is put back only after this
        // succeeds.
        link.tries = 3;
        std::int32_t channel = request->radioChannel;
        std::int32_t subchannel = request->radioSubchannel;
        std::uint32_t mask = kRadioChannelBit | kRadioSubchannelBit;
        const int configured =
            Rx1Config(link, &channel, &subchannel, nullptr, kDirectionWrite, &mask);
        if (configured != kDeviceOk) {
            if (link.options.keepPortOpen == 0) {
                MarkNotConnected(link);
                QSClose(link);
            }
            // Whatever the failure, the caller sees kDeviceRadioCommandMode. With keepPortOpen the
            // port and link kind stay.
            return kDeviceRadioCommandMode;
        }
        link.tries = link.options.radioTries;
    }

    const int login = DeviceLogin(link, &link.request.deviceName, &link.request.baudIndex);
    // The name found by a query and the final baud index are copied back to the caller's request.
    request->baudIndex = link.request.baudIndex;
    request->deviceName = link.request.deviceName;
    if (login < 0 && link.options.keepPortOpen == 0) {
        QSClose(link);
        MarkNotConnected(link);
    }
    return login;
}

int DeviceLogin(DeviceLink& link, FixedText<kDeviceNameSize>* name, std::uint8_t* baudIndex) {
    if (name == nullptr || baudIndex == nullptr) {
        return kDeviceMissingArgument;
    }
    // The host is brought back to kDefaultBaud before any exchange, so a login after a rate change
    // starts at the default rate.
    if (link.hostBaud != kDefaultBaud) {
        const int host = QSHostBaud(link, kDefaultBaud);
        if (host < 0) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DeviceLogin: host reports it can't change baud (error %d)",
                          SerialLogCode(link, host));
            return kDeviceNotListening;
        }
    }
    // A link kind that is neither radio nor serial leaves kDeviceMissingArgument.
    int result = kDeviceMissingArgument;
    if (link.request.linkKind == kLinkRadio) {
        result = LoginOverRadio(link, *name, *baudIndex);
    } else if (link.request.linkKind == kLinkSerial) {
        result = LoginOverSerial(link, *baudIndex);
    }
    if (result > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceLogin communicating with a device running %s at %d baud",
                      link.info.versionText.c_str(), static_cast<int>(link.hostBaud));
    }
    return result;
}

int DisconnectDevice(DeviceLink& link) {
    // 0 means there was no session to end.
    if (link.request.linkKind == kLinkNone) {
        return 0;
    }
    // firmwareVersion 0 means VerCommand or "show" never filled it in.
    if (link.info.firmwareVersion == 0) {
        // Never identified: nothing to say to the instrument, but the port is
        // still given back.
        link.info = DeviceInfo{};
        link.resets = 0;
        ReleasePort(link);
        return 0;
    }
    int result = kDeviceSilent;
    if (link.request.linkKind == kLinkSerial) {
        if (link.hostBaud != kDefaultBaud) {
            // The instrument is asked to return to the default rate, but the result counts as
            // kDeviceOk whatever that request returns.
            SetBaudCommand(link, kDefaultBaud);
        }
        result = kDeviceOk;
    } else if (link.request.linkKind == kLinkRadio) {
        char login[32];
        std::snprintf(login, sizeof login, "login %s\r", link.info.deviceName.c_str());
        // Each attempt clears pending input, sends "logout", waits 100 ms, then sends a login to
        // the instrument's own name. If there are no tries, or every try gets an answer, the
        // result stays kDeviceSilent.
        for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
            QSPurge(link, 1);
            QSWrite(link, "logout\r", 7, nullptr);
            DeviceTrace(link, "logout\r", true);
            MsWait(kLogoutPauseMs, link.pump);
            QSWrite(link, login, static_cast<std::uint32_t>(std::strlen(login)), nullptr);
            DeviceTrace(link, login, true);
            char answer[kQuietAnswerSize + 1] = {};
            std::uint32_t received = 0;
            const int read = QSRead(link, answer, kQuietAnswerSize, &received);
            if (read < 0) {
                result = read; // the port failed: nobody can tell whether it went quiet
                break;
            }
            // An empty read means nothing answered the login, so the logout is taken as done.
            if (received == 0) {
                result = kDeviceOk; // the instrument has gone quiet
                break;
            }
            DeviceTrace(link, std::string_view(answer, received), false);
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DisconnectDevice: Device didn't disconnect, retrying");
        }
    }
    // The identification is cleared and the port released on every radio and serial path, failures
    // included.
    link.info = DeviceInfo{};
    link.resets = 0;
    ReleasePort(link);
    if (result > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), "DisconnectDevice successful");
    }
    return result;
}

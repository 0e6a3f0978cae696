// DeviceSettings: any set of a logger's settings read or written in one call,
// in a fixed order, going on after a failed setting and reconnecting when the
// instrument stops answering.

#include "device/settings_commands.h"

#include "device/device_session.h"

#include "transport/timing.h"

#include <bit>

namespace {

constexpr std::uint32_t kAfterFailurePauseMs = 100;
constexpr std::uint32_t kRadioBits = kHaveRadioChannel | kHaveRadioSubchannel | kHaveRadioVersion;
// What the old firmware's "show" page stands in for: asked for, and obtained.
constexpr std::uint32_t kShowCovers =
    kHaveName | kHaveSerialNumber | kHaveVersion | kHaveInterval | kHaveRadioMode;
constexpr std::uint32_t kShowGives = kHaveName | kHaveVersion | kHaveInterval | kHaveRadioMode;
// Read from the page when the version is already known.
constexpr std::uint32_t kShowReads = kHaveName | kHaveInterval | kHaveRadioMode;
constexpr const char* kReconnectModule = "******";

// The values a write sends. The identity of the connected instrument (type,
// firmware, capabilities, trait) stays as the link learned it: a caller's
// record may come from a settings file or from the firmware before an update.
void CopySettingValues(const DeviceInfo& from, DeviceInfo& to) {
    to.deviceName = from.deviceName;
    to.serialNumber = from.serialNumber;
    to.buildInfo = from.buildInfo;
    to.measurementInterval = from.measurementInterval;
    to.ports = from.ports;
    to.padc = from.padc;
    to.adc30Slopes = from.adc30Slopes;
    to.adc30Offsets = from.adc30Offsets;
    to.adc15Slopes = from.adc15Slopes;
    to.adc15Offsets = from.adc15Offsets;
    to.dataParameter = from.dataParameter;
    to.radioMode = from.radioMode;
    to.radioChannel = from.radioChannel;
    to.radioSubchannel = from.radioSubchannel;
}

bool IdentityKnown(const DeviceInfo& info) {
    return info.typeCode != 0 && info.newFirmware != 0 && !info.versionText.empty() &&
           info.firmwareVersion != 0;
}

// One round of DeviceSettings.
struct SettingsRun {
    DeviceLink& link;
    bool writing;
    std::uint32_t work = 0;
    std::uint32_t done = 0;
    int last = 0;             // status of the last operation
    bool unsupported = false; // the version says: an old model this system does not serve

    // Runs `operation` for `bits`, taken out of work.
    template <typename Operation>
    void run(std::uint32_t bits, Operation operation) {
        work &= ~bits;
        last = operation();
        if (last > 0) {
            done |= bits;
        }
    }

    // A bit with nothing to do in this direction.
    void skip(std::uint32_t bit) {
        work &= ~bit;
        last = 0;
    }

    // Runs the operation of the first bit of work in the fixed order; false
    // when no bit left in work has one.
    bool step();
    // The version, and on the old firmware the "show" page.
    void version();
    void radio();
};

void SettingsRun::version() {
    DeviceInfo& info = link.info;
    work &= ~kHaveVersion;
    if (writing) {
        last = 0;
        return;
    }
    last = IdentityKnown(info) ? kDeviceOk : VerCommand(link, 0);
    unsupported = last == kDeviceNotSupported;
    if (info.newFirmware == 0) {
        work &= ~kShowCovers;
        if (last > 0) {
            done |= kShowGives;
        }
    } else if (last > 0) {
        done |= kHaveVersion;
    }
}

void SettingsRun::radio() {
    DeviceInfo& info = link.info;
    std::uint32_t radioMask = work & kRadioBits;
    work &= ~kRadioBits;
    const bool traitKnown = (info.trait & kTraitKnown) != 0;
    if (writing || !traitKnown || info.trait == kTraitRadio) {
        last = MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, &info.radioVersion,
                              writing ? kDirectionWrite : kDirectionRead, &radioMask);
        done |= radioMask;
    } else {
        last = kDeviceRadioCommandMode; // the trait says there is no radio
    }
}

bool SettingsRun::step() {
    DeviceInfo& info = link.info;
    const int direction = writing ? kDirectionWrite : kDirectionRead;
    if ((work & kHaveVersion) != 0) {
        version();
    } else if (!writing && info.newFirmware == 0 && (work & kShowReads) != 0) {
        work &= ~(kShowReads | kHaveSerialNumber);
        last = ParseShowCommand(link, nullptr);
        if (last > 0) {
            done |= kShowGives;
        }
    } else if ((work & kHaveName) != 0) {
        run(kHaveName, [&] { return NameCommand(link, &info.deviceName, direction); });
    } else if ((work & kHaveSerialNumber) != 0) {
        run(kHaveSerialNumber, [&] { return SNCommand(link, &info.serialNumber, direction); });
    } else if ((work & kHaveInterval) != 0) {
        run(kHaveInterval, [&] { return WakeCommand(link, &info.measurementInterval, direction); });
    } else if ((work & kHavePadc) != 0) {
        run(kHavePadc, [&] { return PADCCommand(link, &info.padc, direction); });
    } else if ((work & kHavePorts) != 0) {
        run(kHavePorts, [&] { return PortsCommand(link, &info.ports, direction); });
    } else if ((work & kHaveTrait) != 0) {
        if (writing) {
            skip(kHaveTrait);
        } else {
            run(kHaveTrait, [&] { return TraitCommand(link, &info.trait, direction); });
        }
    } else if ((work & kHaveRadioMode) != 0) {
        run(kHaveRadioMode, [&] { return RmodeCommand(link, &info.radioMode, direction); });
    } else if ((work & kRadioBits) != 0) {
        radio();
    } else if ((work & kHaveDataParameter) != 0) {
        run(kHaveDataParameter,
            [&] { return DataParameterCommand(link, &info.dataParameter, direction); });
    } else if ((work & kHaveBuildInfo) != 0) {
        run(kHaveBuildInfo, [&] { return QuenBuildCommand(link, &info.buildInfo, direction); });
    } else if ((work & kHaveAdc30) != 0) {
        run(kHaveAdc30, [&] {
            return ADCcalCommand(link, kAdcRange30, &info.adc30Slopes, &info.adc30Offsets,
                                 direction);
        });
    } else if ((work & kHaveAdc15) != 0) {
        run(kHaveAdc15, [&] {
            return ADCcalCommand(link, kAdcRange15, &info.adc15Slopes, &info.adc15Offsets,
                                 direction);
        });
    } else {
        return false; // only bits without an operation are left
    }
    return true;
}

// Logs in again after the instrument stopped answering. When writing, the
// values still to send survive the login (the old firmware's "show" page
// would overwrite some of them).
int Reconnect(DeviceLink& link, bool writing) {
    const DeviceInfo values = link.info;
    const int login = DeviceLogin(link, &link.request.deviceName, &link.request.baudIndex);
    if (writing) {
        CopySettingValues(values, link.info);
    }
    if (login > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, kReconnectModule,
                      "DeviceSettings re-connected to device");
    }
    return login;
}

} // namespace

int DeviceSettings(DeviceLink& link, DeviceInfo* info, std::uint32_t* mask, int direction) {
    if (info == nullptr || mask == nullptr) {
        return kDeviceMissingArgument;
    }
    if (direction != kDirectionRead && direction != kDirectionWrite) {
        return kDeviceOutOfRange;
    }
    const std::uint32_t wanted = *mask;
    SettingsRun run{link, direction == kDirectionWrite};
    run.work = wanted;
    if (run.writing) {
        CopySettingValues(*info, link.info);
    } else if (link.info.firmwareVersion != 0) {
        run.done = kHaveVersion;
    } else {
        run.work |= kHaveVersion;
    }
    if (!run.writing && (wanted & kRadioBits) != 0 && (wanted & kHaveTrait) == 0) {
        run.work |= kHaveTrait; // the trait tells whether there is a radio to ask
    }

    const auto total = static_cast<std::uint32_t>(std::popcount(wanted));
    int result = kDeviceOk;
    std::uint32_t previous = 0;
    int saved = kDeviceOk;
    std::uint32_t reconnects = 0;
    for (;;) {
        const auto left = static_cast<std::uint32_t>(std::popcount(run.work));
        if (!DeviceProgress(link, total, left < total ? total - left : 0, kProgressRunning)) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DeviceSettings canceled by user after getting %d of %d settings",
                          std::popcount(run.done & wanted), static_cast<int>(total));
            DeviceProgress(link, total, total, kProgressFinished);
            result = kDeviceCancelled;
            break;
        }
        const int last = run.last;
        if (last == kDeviceEcho || last == kDeviceRelayActive || last == kDeviceEmptyName) {
            result = last;
            break;
        }
        if (last < 0) {
            result = kDeviceSomeFailed;
            MsWait(kAfterFailurePauseMs, link.pump);
        }
        if (last == kDeviceNoAnswer) {
            if (reconnects >= link.tries || link.request.linkKind == kLinkRadio) {
                result = kDeviceNoAnswer;
                break;
            }
            ++reconnects;
            const int login = Reconnect(link, run.writing);
            if (login > 0) {
                run.work = previous; // the setting that failed is tried again
                result = saved;
            } else if (login == kDeviceNotListening) {
                result = kDeviceNoAnswer;
                break;
            }
        } else {
            if (run.work == 0 || run.work == previous) {
                break;
            }
            previous = run.work;
            saved = result;
            reconnects = 0;
        }
        if (!run.step()) {
            break;
        }
        if (run.unsupported) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DeviceSettings: this old model of the device is not supported "
                          "(error %d)",
                          run.last);
            result = kDeviceNotSupported;
            break;
        }
    }

    if (result == kDeviceOk && (wanted & ~kHaveVersion) != 0 && (run.done & ~kHaveVersion) == 0) {
        result = kDeviceCheckFailed; // settings were wanted and none was obtained
    }
    *mask = run.done;
    if (!run.writing) {
        link.info.haveMask |= run.done;
        *info = link.info;
    }
    if (result != kDeviceCancelled) {
        DeviceProgress(link, total, total, kProgressFinished);
    }
    return result;
}

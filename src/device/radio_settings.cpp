// The radio settings of an instrument that carries a radio module
// (MSRadioCommand), and the trait that says whether it carries one
// (TraitCommand).

#include "device/settings_commands.h"

#include "device/catalogue.h"
#include "device/device_session.h"
#include "device/setting_exchange.h"

#include "transport/timing.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kRadioTimeoutMs = 2000;
constexpr std::uint32_t kRadioAnswerSize = 32;
constexpr std::uint32_t kTermPauseMs = 500;
constexpr std::uint32_t kTermTimeoutMs = 1000;
constexpr std::uint32_t kTraitTimeoutMs = 1000;
// Channels run from 0 to 6 and subchannels from 0 to 65535; WriteItem refuses values outside these
// ranges before sending, and ReadItem retries on them.
constexpr std::int32_t kChannelMax = 6;
constexpr std::int32_t kSubchannelMax = 65535;
// Searched for anywhere in an answer to a radio "get"; finding it ends the reading of all radio
// items.
constexpr std::string_view kNoRadio = "No Radio";

// The instrument's hexadecimal radio items.
struct RadioItem {
    // The item's bit in the caller's mask and in RadioRun's done and failed sets.
    std::uint32_t bit;
    const char* name; // "rch"
    std::int32_t max;
};
constexpr RadioItem kChannelItem{kHaveRadioChannel, "rch", kChannelMax};
constexpr RadioItem kSubchannelItem{kHaveRadioSubchannel, "rsch", kSubchannelMax};

// Progress of one MSRadioCommand call.
struct RadioRun {
    // `done` holds the bits of the items completed and `failed` those attempted and not completed;
    // `result` is the last status recorded, and MSRadioCommand turns it into the return value.
    std::uint32_t done = 0;
    std::uint32_t failed = 0;
    int result = kDeviceOk;
};

// Whether another attempt of the same exchange can help: not after the port
// failed or nothing answered at all (DeviceCommand has made its attempts).
bool WorthRepeating(int status) {
    // Any other status, positive answers included, lets the caller's loop spend another of
    // link.tries.
    return status != kDeviceNoAnswer && status != kDeviceEcho;
}

bool IsKv3(const DeviceLink& link) {
    return static_cast<LoggerKind>(link.info.typeCode) == LoggerKind::Kv3;
}

void WriteItem(DeviceLink& link, const RadioItem& item, std::int32_t value, RadioRun& run) {
    // The item is marked failed before anything is sent and cleared only on success, so every
    // early return leaves it failed.
    run.failed |= item.bit;
    // A value out of range is never sent. For example, channel 7 is refused with kDeviceOutOfRange
    // and no exchange takes place.
    if (value < 0 || value > item.max) {
        run.result = kDeviceOutOfRange;
        return;
    }
    char command[32];
    // For example, subchannel 65535 is sent as "set -rsch FFFF\r".
    std::snprintf(command, sizeof command, "set -%s %X\r", item.name, static_cast<unsigned>(value));
    // The Kv3 confirms both the change and its storing in the module.
    const char* accepted = IsKv3(link) ? "OK\r\rOK" : "OK";
    // An answer without the expected OK text uses up an attempt without changing `run.result`.
    // With link.tries at 0, nothing is sent and the item stays failed.
    for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
        const SettingExchange set(link, command, '>', kRadioTimeoutMs, kRadioAnswerSize);
        if (set.result <= 0) {
            run.result = set.result;
            if (!WorthRepeating(set.result)) {
                return;
            }
            continue;
        }
        if (set.contains(accepted)) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "MSRadioCommand set %s to %d (%d ms)", item.name, value, set.elapsed);
            run.done |= item.bit;
            run.failed &= ~item.bit;
            return;
        }
    }
}

// Reads the item into `value`; true when the instrument has no radio.
bool ReadItem(DeviceLink& link, const RadioItem& item, std::int32_t* value, RadioRun& run) {
    char command[32];
    std::snprintf(command, sizeof command, "get -%s\r", item.name);
    run.failed |= item.bit;
    int elapsed = 0;
    for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
        const SettingExchange get(link, command, '>', kRadioTimeoutMs, kRadioAnswerSize);
        elapsed = get.elapsed;
        // An empty answer clears the status and tries again. If every attempt is empty, the item
        // stays failed with status 0.
        if (get.result == kDeviceEmptyAnswer) {
            run.result = 0;
            continue;
        }
        if (get.result <= 0) {
            run.result = get.result;
            if (!WorthRepeating(get.result)) {
                break;
            }
            continue;
        }
        // Returning true makes MSRadioCommand skip the remaining items.
        if (get.contains(kNoRadio)) {
            run.result = kDeviceNoRadio;
            return true;
        }
        // The number is read from the text after the first line; ScanHex skips the line feed and
        // blanks before it.
        const char* text = AfterFirstCr(get.answer);
        std::uint32_t found = 0;
        // An answer over the item's maximum counts as unreadable and is asked for again. For
        // example, "9" for the channel retries, and "4" is stored as 4.
        if (ScanHex(&text, &found) && found <= static_cast<std::uint32_t>(item.max)) {
            *value = static_cast<std::int32_t>(found);
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "MSRadioCommand found %s %d (%d ms)", item.name, *value, elapsed);
            run.done |= item.bit;
            run.failed &= ~item.bit;
            return false;
        }
    }
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "MSRadioCommand could not find %s (%d ms)", item.name, elapsed);
    return false;
}

bool IsFourHexDigits(std::string_view word) {
    if (word.size() != 4) {
        return false;
    }
    for (const char c : word) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Reads the module's version; true when the instrument has no radio.
bool ReadVersion(DeviceLink& link, FixedText<9>* version, RadioRun& run) {
    int elapsed = 0;
    for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
        const SettingExchange get(link, "get -rver\r", '>', kRadioTimeoutMs, kRadioAnswerSize);
        elapsed = get.elapsed;
        // An empty version answer ends the read at once and sets neither the done nor the failed
        // bit, so the version counts as neither found nor failed.
        if (get.result == kDeviceEmptyAnswer) {
            run.result = 0; // no version, and no failure either
            return false;
        }
        if (get.result <= 0) {
            run.failed |= kHaveRadioVersion;
            run.result = get.result;
            if (!WorthRepeating(get.result)) {
                break;
            }
            continue;
        }
        if (get.contains(kNoRadio)) {
            run.failed |= kHaveRadioVersion;
            run.result = kDeviceNoRadio;
            return true;
        }
        char word[9] = {};
        // Only the first word after the first line is taken, at most 8 characters, so that it fits
        // `word` with its terminator.
        if (std::sscanf(AfterFirstCr(get.answer), "%8s", word) != 1) {
            run.failed |= kHaveRadioVersion;
            continue;
        }
        if (std::strncmp(word, "00", 2) == 0) {
            // A module that reports version 00.. is not fitted.
            run.failed |= kHaveRadioVersion;
            run.result = kDeviceNoRadio;
            version->clear();
            return true;
        }
        // Only exactly four hexadecimal digits are accepted, such as "1A2F"; "1A2" or "12345"
        // leave the item failed and try again.
        if (IsFourHexDigits(word)) {
            version->assign(word);
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "MSRadioCommand found rver %s (%d ms)", version->c_str(), elapsed);
            run.done |= kHaveRadioVersion;
            run.failed &= ~kHaveRadioVersion;
            return false;
        }
        run.failed |= kHaveRadioVersion;
    }
    // Logged only when no attempt succeeded; the empty-answer path returned earlier without
    // logging.
    if ((run.failed & kHaveRadioVersion) != 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "MSRadioCommand could not find rver (%d ms)", elapsed);
    }
    return false;
}

// Over the radio the instrument's own radio cannot be changed, and only what
// the connection used (or the local module) tells the channel.
int RadioOverTheAir(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
                    FixedText<9>* version, int direction, std::uint32_t* mask) {
    *mask = 0;
    // Refusing a write leaves `*mask` at 0, so the caller sees that nothing was done.
    if (direction != kDirectionRead) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "MSRadioCommand can't set radio parameters while connected over the radio");
        return kDeviceReadOnly;
    }
    std::int32_t rch = 0;
    std::int32_t rsch = 0;
    int result = kDeviceOk;
    // When the connection request carried radio settings, those values are reported without any
    // exchange.
    if (link.request.configureRadio != 0) {
        rch = link.request.radioChannel;
        rsch = link.request.radioSubchannel;
        *mask = kHaveRadioChannel | kHaveRadioSubchannel;
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "MSRadioCommand knows the RCH is %d and RSCH is %d (can't get RVER)", rch,
                      rsch);
    } else {
        *mask = kHaveRadioChannel | kHaveRadioSubchannel;
        result = Rx1Config(link, &rch, &rsch, nullptr, kDirectionRead, mask);
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "MSRadioCommand asked the Rx1 and found the RCH is %d and RSCH is %d "
                      "(can't get RVER)",
                      rch, rsch);
    }
    // Only the items that were actually found are copied to the caller's outputs.
    if ((*mask & kHaveRadioChannel) != 0 && channel != nullptr) {
        *channel = rch;
    }
    if ((*mask & kHaveRadioSubchannel) != 0 && subchannel != nullptr) {
        *subchannel = rsch;
    }
    // No version can be read this way, so any version text the caller passes is emptied.
    if (version != nullptr) {
        version->clear();
    }
    return result;
}

// The old Kv3 firmware hands the line to its radio module after "term".
int RadioThroughTerm(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
                     FixedText<9>* version, int direction, std::uint32_t* mask) {
    // Only the Kv3 has this path, so any other old-firmware instrument gets kDeviceNoAnswer with
    // nothing done.
    if (!IsKv3(link)) {
        *mask = 0;
        return kDeviceNoAnswer;
    }
    QSPurge(link, 1);
    // This first "term" is written without waiting for an answer; after the pause, Rx1Config
    // starts with "+++" on the line.
    QSWrite(link, "term\r", 5, nullptr);
    DeviceTrace(link, "term\r", true);
    MsWait(kTermPauseMs, link.pump);
    const int result = Rx1Config(link, channel, subchannel, version, direction, mask);
    MsWait(kTermPauseMs, link.pump);
    char answer[kRadioAnswerSize] = {};
    std::uint32_t length = sizeof answer;
    // A second "term" follows whatever Rx1Config returned; its answer, up to the '>' prompt, is
    // read and ignored, and the result stays Rx1Config's.
    DeviceCommand(link, "term\r", '>', kTermTimeoutMs, answer, &length, nullptr);
    return result;
}

} // namespace

int MSRadioCommand(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
                   FixedText<9>* version, int direction, std::uint32_t* mask) {
    if (mask == nullptr) {
        return kDeviceMissingArgument;
    }
    // An instrument without the radio capability gets no exchange at all.
    if ((link.info.capabilities & kCapRadio) == 0) {
        *mask = 0;
        return kDeviceCheckFailed;
    }
    if (link.request.linkKind == kLinkRadio) {
        return RadioOverTheAir(link, channel, subchannel, version, direction, mask);
    }
    // Only current firmware reaches the "get"/"set" commands below.
    if (link.info.newFirmware == 0) {
        return RadioThroughTerm(link, channel, subchannel, version, direction, mask);
    }

    const std::uint32_t wanted = *mask;
    const std::uint32_t start = MsClock();
    RadioRun run;
    if (direction != kDirectionRead) {
        if ((wanted & kHaveRadioChannel) != 0 && channel != nullptr) {
            WriteItem(link, kChannelItem, *channel, run);
        }
        if ((wanted & kHaveRadioSubchannel) != 0 && subchannel != nullptr) {
            WriteItem(link, kSubchannelItem, *subchannel, run);
        }
    } else {
        // The version is read first. A "No Radio" answer or a version starting with "00" makes
        // ReadVersion return true, so the channel and subchannel are never asked for.
        bool noRadio = false;
        if ((wanted & kHaveRadioVersion) != 0 && version != nullptr) {
            noRadio = ReadVersion(link, version, run);
        }
        if (!noRadio && (wanted & kHaveRadioChannel) != 0 && channel != nullptr) {
            noRadio = ReadItem(link, kChannelItem, channel, run);
        }
        if (!noRadio && (wanted & kHaveRadioSubchannel) != 0 && subchannel != nullptr) {
            ReadItem(link, kSubchannelItem, subchannel, run);
        }
    }

    const int elapsed = static_cast<int>(MsClock() - start);
    // Nothing done with status 0 or kDeviceNoRadio counts as no radio and is only a detail log.
    // For example, three empty answers to "get -rver" end up here with 0, and a successful read of
    // every wanted item skips both logs and returns kDeviceOk.
    if (run.done != 0 || (run.result != 0 && run.result != kDeviceNoRadio)) {
        // With some items done, any failure gives kDeviceSomeFailed. With none done, a positive
        // status is replaced by kDeviceNotUnderstood and an error status is kept.
        if (run.result < 0 || run.failed != 0) {
            if (run.done != 0) {
                run.result = kDeviceSomeFailed;
            } else if (run.result > 0) {
                // Every item wanted failed on answers that were not understood.
                run.result = kDeviceNotUnderstood;
            }
            ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                          "MSRadioCommand failed with error %d setting %d (%d ms)", run.result,
                          static_cast<int>(run.failed), elapsed);
        }
    } else {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "MSRadioCommand couldn't find a radio (%d ms)", elapsed);
    }
    *mask = run.done;
    return run.result;
}

int TraitCommand(DeviceLink& link, std::uint32_t* value, int direction) {
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    // A FieldHub reports the radio trait for a read and a write alike, without any exchange.
    if (static_cast<LoggerKind>(link.info.typeCode) == LoggerKind::FieldHub) {
        *value = kTraitRadio;
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "TraitCommand: set trait to %d for FieldHub", static_cast<int>(*value));
        return kDeviceOk;
    }
    if (direction != kDirectionRead) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "TraitCommand doesn't support setting device traits");
        return kDeviceReadOnly;
    }
    const std::uint32_t capabilities = link.info.capabilities;
    // The instrument's number must be 0 to 255 and is stored as 255 minus it, combined with
    // kTraitKnown. For example, an answer of 250 gives 5 | kTraitKnown.
    if ((capabilities & kCapTrait) != 0) {
        const SettingExchange get(link, "get -trait\r", '>', kTraitTimeoutMs, kRadioAnswerSize);
        int result = get.result;
        const char* text = get.answer;
        std::int32_t number = 0;
        if (get.result > 0 && ScanInt(&text, &number) && number >= 0 && number <= 255) {
            *value = static_cast<std::uint32_t>(255 - number) | kTraitKnown;
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "TraitCommand: found %d (%d ms)", static_cast<int>(*value), get.elapsed);
            return kDeviceOk;
        }
        // An answer that arrived but held no number from 0 to 255 becomes kDeviceNotUnderstood;
        // exchange errors pass through unchanged.
        if (result > 0) {
            result = kDeviceNotUnderstood;
        }
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "TraitCommand failed with error %d (%d ms)", result, get.elapsed);
        return result;
    }
    if ((capabilities & kCapRadio) == 0) {
        *value = kTraitKnown; // known, no radio
        return kDeviceOk;
    }
    // Over a radio link the instrument is reported as having a radio without asking it.
    if (link.request.linkKind == kLinkRadio) {
        *value = kTraitRadio;
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "TraitCommand (emulated): knows %d", static_cast<int>(*value));
        return kDeviceOk;
    }
    // Ask the radio module for its version: one that answers is fitted.
    FixedText<9> version;
    // Only the version is asked for; the version bit survives in `mask` only when a version was
    // read.
    std::uint32_t mask = kHaveRadioVersion;
    const int probe = MSRadioCommand(link, nullptr, nullptr, &version, kDirectionRead, &mask);
    *value = (mask & kHaveRadioVersion) != 0 ? kTraitRadio : kTraitKnown;
    // `*value` has already been set, even when the probe returned an error.
    if (probe < 0) {
        return 0;
    }
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "TraitCommand (emulated): found %d", static_cast<int>(*value));
    return kDeviceOk;
}

// Identifying the instrument: "get -ver" on the current firmware, the "show"
// page on the old logger firmware.

#include "device/catalogue.h"
#include "device/device_session.h"

#include "transport/timing.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::uint32_t kVerTimeoutMs = 360;
constexpr std::uint32_t kVerRetryPauseMs = 360;
constexpr std::uint32_t kLoaderWaitPauseMs = 3000;
constexpr std::uint32_t kShowTimeoutMs = 1000;
constexpr int kOneCharacterAnswersMax = 3;
constexpr std::int32_t kOldestShowVersion = 110;

// Type words of the version answer and the kinds they stand for.
struct KindWord {
    std::string_view word;
    LoggerKind kind;
};
constexpr std::array<KindWord, 8> kKindWords{{
    {"KV3", LoggerKind::Kv3},
    {"KV3B", LoggerKind::Kv3b},
    {"KV30", LoggerKind::Kv30},
    {"FH", LoggerKind::FieldHub},
    {"LH", LoggerKind::LinkHub},
    {"TCD", LoggerKind::TerroCommDev},
    {"TERRO_CAL", LoggerKind::TerroCalibrator},
    {"FC", LoggerKind::FieldCheck},
}};

LoggerKind KindFromWord(std::string_view word) {
    for (const KindWord& entry : kKindWords) {
        if (entry.word == word) {
            return entry.kind;
        }
    }
    return LoggerKind::Unknown;
}

bool Contains(const char* text, const char* piece) {
    return std::strstr(text, piece) != nullptr;
}

const char* SkipCarriageReturns(const char* text) {
    while (*text == '\r') {
        ++text;
    }
    return text;
}

// The text after `label` in `page`, or null when the label is missing.
const char* After(const char* page, const char* label) {
    const char* found = std::strstr(page, label);
    return found != nullptr ? found + std::strlen(label) : nullptr;
}

void ClearIdentity(DeviceInfo& info) {
    info.newFirmware = 0;
    info.typeCode = 0;
    info.typeName.clear();
    info.versionText.clear();
    info.firmwareVersion = 0;
}

// Reads "WORD major.minor[third]" from the version line. False when fewer than
// the word, the major and the minor number are there, or when the version lies
// outside what an instrument can report.
bool ParseVersionLine(DeviceInfo& info, std::string_view line) {
    char text[kVersionTextMax + 1] = {};
    const std::size_t n = line.size() < kVersionTextMax ? line.size() : kVersionTextMax;
    std::memcpy(text, line.data(), n);
    info.versionText.assign(std::string_view(text, n));

    char word[kVersionTextMax + 1] = {};
    int wordEnd = 0;
    if (std::sscanf(text, "%20s%n", word, &wordEnd) < 1) {
        return false;
    }
    const VersionDigits digits =
        ReadVersionDigits(std::string_view(text, n), static_cast<std::size_t>(wordEnd));
    if (digits.count < 2) {
        return false;
    }
    info.firmwareVersion = VersionNumber(digits);
    info.newFirmware = 1;
    for (char* c = word; *c != '\0'; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    const LoggerKind kind = KindFromWord(word);
    info.typeCode = static_cast<std::uint8_t>(kind);
    info.typeName.assign(LoggerKindName(kind));
    return true;
}

} // namespace

int ParseShowCommand(DeviceLink& link, FixedText<kDeviceNameSize>* nameOut) {
    DeviceInfo& info = link.info;
    if (static_cast<LoggerKind>(info.typeCode) != LoggerKind::Kv3 || info.newFirmware != 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "ParseShowCommand doesn't work with devices running \"new\" firmware.");
        return kDeviceOutOfRange;
    }
    char page[180] = {};
    std::uint32_t length = sizeof page;
    int elapsed = 0;
    const int exchange =
        DeviceCommand(link, "show\r", '>', kShowTimeoutMs, page, &length, &elapsed);
    int errors = 0;
    if (exchange > 0) {
        char name[kDeviceNameSize] = {};
        // The label and the one character after it are skipped.
        const char* id = After(page, "ID:");
        const bool haveName = id != nullptr && *id != '\0' && std::sscanf(id + 1, "%8s", name) == 1;
        if (nameOut != nullptr) {
            if (!haveName) {
                return kDeviceNotUnderstood;
            }
            nameOut->assign(name);
            return kDeviceOk;
        }
        if (haveName) {
            info.deviceName.assign(name);
        } else {
            errors += 1;
        }

        char version[kVersionTextMax + 1] = {};
        const char* versionAt = After(page, "Version:");
        const bool haveWord = versionAt != nullptr && std::sscanf(versionAt, "%20s", version) == 1;
        const VersionDigits digits = haveWord ? ReadVersionDigits(version, 0) : VersionDigits{};
        if (digits.count == 3) {
            info.versionText.assign(version);
            info.firmwareVersion = VersionNumber(digits);
            if (info.firmwareVersion < kOldestShowVersion) {
                return kDeviceNotSupported; // this old model is not supported
            }
        } else {
            if (versionAt != nullptr) {
                info.versionText.assign(version);
            }
            errors += 2;
        }

        const char* radio = After(page, "Radio:");
        if (radio == nullptr || std::sscanf(radio, "%d", &info.radioMode) != 1) {
            errors += 4;
        }
        const char* wake = After(page, "Wake:");
        if (wake == nullptr || std::sscanf(wake, "%d", &info.measurementInterval) != 1) {
            errors += 8;
        }
        const char* resets = After(page, "Resets:");
        if (resets == nullptr || std::sscanf(resets, "%d", &link.resets) != 1) {
            errors += 16;
        }
    }
    info.serialNumber.clear(); // the old firmware has none

    if (exchange <= 0 || errors != 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "ParseShowCommand failed with errors %d and %d (%d ms)", exchange, errors,
                      elapsed);
        info.deviceName.clear();
        info.versionText.clear();
        info.firmwareVersion = -1;
        info.measurementInterval = -1;
        info.radioMode = 0;
        return kDeviceNotUnderstood;
    }
    ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                  "ParseShowCommand found %s:%s:%d:%d:%d (%d ms)", info.deviceName.c_str(),
                  info.versionText.c_str(), info.radioMode, info.measurementInterval, link.resets,
                  elapsed);
    return kDeviceOk;
}

int VerCommand(DeviceLink& link, int skipShow) {
    DeviceInfo& info = link.info;
    if (static_cast<LoggerKind>(info.typeCode) == LoggerKind::Kv3 && info.newFirmware == 0) {
        return ParseShowCommand(link, nullptr);
    }
    const std::uint32_t start = MsClock();
    int result = kDeviceOk;
    bool settled = false; // identified, or a final answer
    int oneCharacterAnswers = 0;
    int elapsed = 0;
    for (std::uint32_t attempt = 0; attempt < link.tries + 3 && !settled; ++attempt) {
        char answer[32] = {};
        std::uint32_t length = sizeof answer;
        const int exchange =
            DeviceCommand(link, "get -ver\r", '>', kVerTimeoutMs, answer, &length, &elapsed);
        if (exchange == kDeviceNoAnswer) {
            result = kDeviceNoAnswer;
            if (link.tries != 1) {
                break;
            }
            continue;
        }
        if (answer[0] != '\0' && answer[1] == '>') {
            result = kDeviceEcho;
            continue;
        }
        if (std::strcmp(answer, "\r") == 0 || std::strcmp(answer, ">") == 0) {
            result = kDeviceNotUnderstood;
            if (++oneCharacterAnswers >= kOneCharacterAnswersMax) {
                break;
            }
            attempt = static_cast<std::uint32_t>(-1); // wraps: the next attempt is the first again
            continue;
        }
        if (exchange <= 0 && exchange != kDeviceErrorAnswer) {
            result = exchange;
            continue;
        }

        if (Contains(answer, ".")) {
            const char* line = SkipCarriageReturns(answer);
            const char* end = std::strchr(line, '\r');
            if (end == nullptr) {
                MsWait(kVerRetryPauseMs, link.pump);
                continue;
            }
            if (!ParseVersionLine(info,
                                  std::string_view(line, static_cast<std::size_t>(end - line)))) {
                result = kDeviceNotUnderstood;
                MsWait(kVerRetryPauseMs, link.pump);
                continue;
            }
            UpdateCapabilities(link);
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "VerCommand found \"%s\" ver %d (%d ms)", info.versionText.c_str(),
                          info.firmwareVersion, elapsed);
            result = kDeviceOk;
            settled = true;
        } else if (Contains(answer, "+")) {
            const char* text = SkipCarriageReturns(answer);
            if (text[0] == '+' && std::strlen(text) >= 4) {
                result = kDeviceLoaderListening;
                settled = true;
            }
        } else if (Contains(answer, "$")) {
            if (result == kDeviceLoaderWaiting) {
                settled = true;
            } else {
                result = kDeviceLoaderWaiting;
                MsWait(kLoaderWaitPauseMs, link.pump);
            }
        } else if (exchange == kDeviceErrorAnswer) {
            if (result == kDeviceOk) {
                result = kDeviceNotUnderstood;
                MsWait(kVerRetryPauseMs, link.pump);
                continue;
            }
            // An error answer after an earlier failure: the old logger firmware.
            info.newFirmware = 0;
            info.typeCode = static_cast<std::uint8_t>(LoggerKind::Kv3);
            info.typeName.assign(LoggerKindName(LoggerKind::Kv3));
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "VerCommand found Kv3 with old firmware (%d ms)", elapsed);
            if (skipShow != 1) {
                ParseShowCommand(link, nullptr);
            }
            UpdateCapabilities(link);
            result = kDeviceOk;
            settled = true;
        } else {
            result = kDeviceNotUnderstood;
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "VerCommand couldn't deciper \"%s\" (%d ms)", answer, elapsed);
        }
    }
    // Attempts that ran out without identifying the instrument are no success.
    if (result == kDeviceOk && !settled) {
        result = kDeviceNotUnderstood;
    }
    if (result < 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "VerCommand failed with error %d (%d ms)", result,
                      static_cast<int>(MsClock() - start));
        ClearIdentity(info);
    }
    return result;
}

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

namespace {

// How the "get -ver" loop goes on after one answer.
enum class VerStep {
    Next,    // ask again, one attempt used
    Restart, // ask again, counting the attempts from the first
    Settled, // identified, or a final answer
    Stop,    // give up with the result so far
};

// One identification in progress.
struct VerRun {
    DeviceLink& link;
    int skipShow = 0;
    int result = kDeviceOk;
    int elapsed = 0;
    int oneCharacterAnswers = 0;
};

// A version line ("TCD 1.04\r"): the instrument is identified.
VerStep TakeVersionLine(VerRun& run, const char* answer) {
    const char* line = SkipCarriageReturns(answer);
    const char* end = std::strchr(line, '\r');
    if (end == nullptr) {
        MsWait(kVerRetryPauseMs, run.link.pump);
        return VerStep::Next;
    }
    DeviceInfo& info = run.link.info;
    if (!ParseVersionLine(info, std::string_view(line, static_cast<std::size_t>(end - line)))) {
        run.result = kDeviceNotUnderstood;
        MsWait(kVerRetryPauseMs, run.link.pump);
        return VerStep::Next;
    }
    UpdateCapabilities(run.link);
    ErrorLogPrint(run.link.commandLog, kLogDetail, LinkModule(run.link),
                  "VerCommand found \"%s\" ver %d (%d ms)", info.versionText.c_str(),
                  info.firmwareVersion, run.elapsed);
    run.result = kDeviceOk;
    return VerStep::Settled;
}

// "$": a loader waiting for its connection, settled when it says so twice.
VerStep TakeLoaderWaiting(VerRun& run) {
    if (run.result == kDeviceLoaderWaiting) {
        return VerStep::Settled;
    }
    run.result = kDeviceLoaderWaiting;
    MsWait(kLoaderWaitPauseMs, run.link.pump);
    return VerStep::Next;
}

// An error answer: after an earlier failure it is the old logger firmware,
// which has no "get -ver".
VerStep TakeErrorAnswer(VerRun& run) {
    if (run.result == kDeviceOk) {
        run.result = kDeviceNotUnderstood;
        MsWait(kVerRetryPauseMs, run.link.pump);
        return VerStep::Next;
    }
    DeviceInfo& info = run.link.info;
    info.newFirmware = 0;
    info.typeCode = static_cast<std::uint8_t>(LoggerKind::Kv3);
    info.typeName.assign(LoggerKindName(LoggerKind::Kv3));
    ErrorLogPrint(run.link.commandLog, kLogDetail, LinkModule(run.link),
                  "VerCommand found Kv3 with old firmware (%d ms)", run.elapsed);
    if (run.skipShow != 1) {
        ParseShowCommand(run.link, nullptr);
    }
    UpdateCapabilities(run.link);
    run.result = kDeviceOk;
    return VerStep::Settled;
}

// What an answer that came back says.
VerStep TakeAnswer(VerRun& run, const char* answer, int exchange) {
    if (Contains(answer, ".")) {
        return TakeVersionLine(run, answer);
    }
    if (Contains(answer, "+")) {
        const char* text = SkipCarriageReturns(answer);
        if (text[0] == '+' && std::strlen(text) >= 4) {
            run.result = kDeviceLoaderListening;
            return VerStep::Settled;
        }
        return VerStep::Next;
    }
    if (Contains(answer, "$")) {
        return TakeLoaderWaiting(run);
    }
    if (exchange == kDeviceErrorAnswer) {
        return TakeErrorAnswer(run);
    }
    run.result = kDeviceNotUnderstood;
    ErrorLogPrint(run.link.commandLog, kLogDetail, LinkModule(run.link),
                  "VerCommand couldn't deciper \"%s\" (%d ms)", answer, run.elapsed);
    return VerStep::Next;
}

// One "get -ver" exchange and what it means for the loop.
VerStep AskVersion(VerRun& run) {
    char answer[32] = {};
    std::uint32_t length = sizeof answer;
    const int exchange =
        DeviceCommand(run.link, "get -ver\r", '>', kVerTimeoutMs, answer, &length, &run.elapsed);
    if (exchange == kDeviceNoAnswer) {
        run.result = kDeviceNoAnswer;
        return run.link.tries != 1 ? VerStep::Stop : VerStep::Next;
    }
    if (answer[0] != '\0' && answer[1] == '>') {
        run.result = kDeviceEcho;
        return VerStep::Next;
    }
    if (std::strcmp(answer, "\r") == 0 || std::strcmp(answer, ">") == 0) {
        // A lone prompt: the instrument is waking; its attempts start again.
        run.result = kDeviceNotUnderstood;
        return ++run.oneCharacterAnswers >= kOneCharacterAnswersMax ? VerStep::Stop
                                                                    : VerStep::Restart;
    }
    if (exchange <= 0 && exchange != kDeviceErrorAnswer) {
        run.result = exchange;
        return VerStep::Next;
    }
    return TakeAnswer(run, answer, exchange);
}

} // namespace

int VerCommand(DeviceLink& link, int skipShow) {
    DeviceInfo& info = link.info;
    if (static_cast<LoggerKind>(info.typeCode) == LoggerKind::Kv3 && info.newFirmware == 0) {
        return ParseShowCommand(link, nullptr);
    }
    const std::uint32_t start = MsClock();
    VerRun run{link, skipShow};
    bool settled = false;
    std::uint32_t attempt = 0;
    while (!settled && attempt < link.tries + 3) {
        const VerStep step = AskVersion(run);
        if (step == VerStep::Stop) {
            break;
        }
        settled = step == VerStep::Settled;
        attempt = step == VerStep::Restart ? 0 : attempt + 1;
    }
    // Attempts that ran out without identifying the instrument are no success.
    if (run.result == kDeviceOk && !settled) {
        run.result = kDeviceNotUnderstood;
    }
    if (run.result < 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "VerCommand failed with error %d (%d ms)", run.result,
                      static_cast<int>(MsClock() - start));
        ClearIdentity(info);
    }
    return run.result;
}

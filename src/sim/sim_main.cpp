// quenbsl-sim: one simulated instrument on a pseudo-terminal, for driving by
// hand (picocom, socat) or from scripts and benchmarks.

#include "sim/sim_faults.h"
#include "sim/sim_model.h"
#include "sim/simulator.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Usage errors exit with 2, a failed start exits with 1, and help or a normal stop exits with 0.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintHelp() {
    // The model codes and the fault help are string_views that need not end in NUL, so they are
    // printed with %.*s and an explicit length.
    std::printf(
        "Usage: quenbsl-sim [options]\n"
        "Plays one instrument on a pseudo-terminal. Prints \"PORT <path>\" first, then serves\n"
        "until SIGINT or SIGTERM, or until a fault drops the line.\n\n"
        "  --type CODE            instrument type: %.*s (default TCD)\n"
        "  --version X.YY         firmware version it runs (default 1.03)\n"
        "  --next-version X.YY    version it reports after a reflash (default: the same)\n"
        "  --link PATH            also make PATH a symlink to the port\n"
        "  --fault SPEC           show a fault (repeatable; see below)\n"
        "  --setting KEY=VALUE    give a setting a value (repeatable; \"name\" is the device "
        "name)\n"
        "  --radio                a radio module stands in front of the instrument\n"
        "  --asleep               the logger behind the radio sleeps until the wake sequence\n"
        "  --old-firmware         a KV3 runs its old firmware (\"show\", no \"get\")\n"
        "  --sensor-type MODEL    a digital sensor on the TCD's or FC's relay: TX-TE, TX-TM, 4TR\n"
        "  --sensor-version X.YY  the digital sensor's firmware version (default 2.08)\n"
        "  --hardware-revision R  the FieldCheck's hardware revision, \"get -hver\" (default B)\n"
        "  --pace                 bytes take their wire time, erase and write their device time\n"
        "  --erase-ms N           device time of one segment erase when pacing (default 15)\n"
        "  --write-us N           device time of one programmed word when pacing (default 75)\n"
        "  --loader-version N     the number the loader reports (default 12)\n"
        "  --transcript FILE      record every byte both ways with time stamps\n"
        "  --dump-memory FILE     on exit, write the flash (whole address space) as flat binary\n"
        "  --state FILE           keep memory, settings and mode in FILE across restarts\n"
        "  --help                 show this text\n\n"
        "%.*s",
        static_cast<int>(SimModelCodes().size()), SimModelCodes().data(),
        static_cast<int>(SimFaultHelp().size()), SimFaultHelp().data());
}

bool ParseUnsigned(std::string_view text, std::uint32_t* value) {
    // Text must be consumed completely. For example, "12x", "", "-1" and "4294967296" (out of
    // range) are all rejected.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// "1.04": digits, a point, two digits, as the instruments write their versions.
bool IsVersionText(std::string_view text) {
    // Only the first "." counts. "1.04" passes, while "1.4", "1.045", ".04" and "1.0a" fail.
    const std::size_t point = text.find('.');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return point != std::string_view::npos && digits(text.substr(0, point)) &&
           text.size() - point - 1 == 2 && digits(text.substr(point + 1));
}

// Settings are kept apart from the configuration because they are applied through setSetting after
// the Simulator is built.
struct Options {
    SimConfig config;
    std::vector<std::pair<std::string, std::string>> settings;
    bool help = false;
};

// Returns false (after a message) on a usage error.
bool ParseOptions(int argc, char** argv, Options* options) {
    SimConfig& c = options->config;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // The lambda advances i past the value, so afterwards argv[i - 1] names the option for
        // error messages.
        const auto value = [&](std::string_view* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quenbsl-sim: %s needs a value\n", argv[i]);
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string_view v;
        if (option == "--help" || option == "-h") {
            options->help = true;
        } else if (option == "--radio") {
            c.radio = true;
        } else if (option == "--asleep") {
            c.asleep = true;
        } else if (option == "--pace") {
            c.pace = true;
        } else if (option == "--old-firmware") {
            c.oldFirmware = true;
        } else if (option == "--type" || option == "--version" || option == "--next-version" ||
                   option == "--link" || option == "--fault" || option == "--setting" ||
                   option == "--erase-ms" || option == "--write-us" ||
                   option == "--loader-version" || option == "--transcript" ||
                   option == "--dump-memory" || option == "--state" || option == "--sensor-type" ||
                   option == "--sensor-version" || option == "--hardware-revision") {
            if (!value(&v)) {
                return false;
            }
            std::uint32_t n = 0;
            // Every valued option is parsed as a number, but the result is used only by the three
            // numeric options at the end of the chain.
            const bool numeric = ParseUnsigned(v, &n);
            // Version options are validated before anything is stored. For example, "--version
            // 1.4" stops parsing.
            if ((option == "--version" || option == "--next-version" ||
                 option == "--sensor-version") &&
                !IsVersionText(v)) {
                std::fprintf(stderr, "quenbsl-sim: %s wants a version such as 1.04, not %.*s\n",
                             argv[i - 1], static_cast<int>(v.size()), v.data());
                return false;
            }
            if (option == "--type") {
                c.type = v;
            } else if (option == "--version") {
                c.version = v;
            } else if (option == "--next-version") {
                c.nextVersion = v;
            } else if (option == "--link") {
                c.linkPath = v;
            } else if (option == "--fault") {
                c.faults.emplace_back(v);
            } else if (option == "--setting") {
                // The split is at the first "=". "a=b=c" gives key "a" and value "b=c", an empty
                // value is allowed, and "=x" is refused.
                const std::size_t equals = v.find('=');
                if (equals == std::string_view::npos || equals == 0) {
                    std::fprintf(stderr, "quenbsl-sim: --setting wants KEY=VALUE\n");
                    return false;
                }
                options->settings.emplace_back(v.substr(0, equals), v.substr(equals + 1));
            } else if (option == "--transcript") {
                c.transcriptPath = v;
            } else if (option == "--dump-memory") {
                c.dumpMemoryPath = v;
            } else if (option == "--state") {
                c.statePath = v;
            } else if (option == "--sensor-type") {
                c.sensorType = v;
            } else if (option == "--sensor-version") {
                c.sensorVersion = v;
            } else if (option == "--hardware-revision") {
                c.hardwareRevision = v;
            } else if (!numeric) {
                std::fprintf(stderr, "quenbsl-sim: %s wants a number\n", argv[i - 1]);
                return false;
            } else if (option == "--erase-ms") {
                c.eraseMs = n;
            } else if (option == "--write-us") {
                c.writeUsPerWord = n;
            } else {
                c.loaderVersion = static_cast<std::int32_t>(n);
            }
        } else {
            std::fprintf(stderr, "quenbsl-sim: unknown option %s (see --help)\n", argv[i]);
            return false;
        }
    }
    // The type is checked only after all options are read, so option order does not matter and the
    // last --type wins.
    if (SimModelOf(c.type) == nullptr) {
        std::fprintf(stderr, "quenbsl-sim: unknown type %s; known: %.*s\n", c.type.c_str(),
                     static_cast<int>(SimModelCodes().size()), SimModelCodes().data());
        return false;
    }
    // The faults are parsed into a scratch SimFaults only to report a malformed one early. The
    // configuration still holds the fault strings.
    SimFaults check;
    for (const std::string& fault : c.faults) {
        if (!SimAddFault(check, fault)) {
            std::fprintf(stderr, "quenbsl-sim: malformed fault \"%s\" (see --help)\n",
                         fault.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return kExitUsage;
    }
    // Help is printed only when every option parsed, so a usage error takes precedence.
    if (options.help) {
        PrintHelp();
        return kExitOk;
    }

    // Signals are taken by sigtimedwait below; the serving thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask has to be set before simulator.start, so the threads it starts inherit it and
    // SIGINT and SIGTERM stay pending for sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Simulator simulator(options.config);
    for (const auto& [key, value] : options.settings) {
        // Settings are applied before start, while nothing is serving yet.
        simulator.setSetting(key, value);
    }
    if (const int started = simulator.start(); started != 0) {
        // start returns 0 or a negated errno value. -EINVAL gets its own message because it covers
        // the configuration's own problems rather than a system error.
        std::fprintf(stderr, "quenbsl-sim: cannot start: %s\n",
                     started == -EINVAL ? "bad version, sensor, fault or state file"
                                        : std::strerror(-started));
        return kExitFailed;
    }
    // Scripts wait for this line, so it is flushed at once, since stdout on a pipe is otherwise
    // buffered.
    std::printf("PORT %s\n", simulator.portPath().c_str());
    std::fflush(stdout);

    // Each wait lasts at most 200 ms, so a dropped line is noticed within about that time.
    const timespec tick{0, 200'000'000};
    for (;;) {
        // sigtimedwait returns the signal number on a signal and -1 on a timeout or interruption,
        // so only a real signal ends the loop here.
        if (sigtimedwait(&signals, nullptr, &tick) >= 0) {
            break;
        }
        if (!simulator.running()) {
            std::fprintf(stderr, "quenbsl-sim: the line was dropped\n");
            break;
        }
    }
    // stop runs on both paths, and a dropped line still exits with 0.
    simulator.stop();
    return kExitOk;
}

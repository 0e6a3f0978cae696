// quenbsl-cli flash --port PORT [--firmware FILE] [-v] [--log FILE]: brings
// the instrument into its loader, erases it and programs the firmware image
// (the embedded one, or FILE) and its vectors. It works whether the
// instrument runs its firmware or already waits in its loader, so it also
// finishes an update that was cut short.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/cli_platform.h"
#include "cli/commands.h"
#include "cli/firmware_file.h"
#include "cli/progress_bar.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "transport/timing.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::uint32_t kLoaderTries = 3;
constexpr const char* kUsage =
    "Usage: quenbsl-cli flash --port PORT [--firmware FILE] [-v] [--log FILE]\n";

const char* StepName(BSLStep step) {
    switch (step) {
    case BSLStep::EraseInfo:
    case BSLStep::EraseFlash:
        return "erasing";
    case BSLStep::Write:
        return "writing the firmware";
    case BSLStep::Vectors:
        return "writing the vectors";
    }
    return "updating";
}

// What the user should do when the loader connection failed with `status`.
std::string ConnectAdvice(int status, bool loaderMissing, const std::string& port,
                          const std::string& name) {
    switch (status) {
    case kBSLFirmwareRefused:
        return "The " + name + " on " + port +
               " refused to start its loader (it answered ERROR). Switch the " + name +
               " off and on again, then run the same command again.";
    case kBSLLoaderMissing:
        if (loaderMissing) {
            return "The " + name + " on " + port +
                   " has no working firmware loader (it answered \"QuenBSL MISSING\"), so it "
                   "cannot be updated through its serial port. Please contact Quenta for help.";
        }
        return "No loader answered on " + port + ". Check that a " + name + " is connected to " +
               port + " and switched on, then run the same command again.";
    case kBSLNotAttached:
    case kBSLNoAttempt:
    case kBSLRefusedCommand:
        return "Nothing usable answered on " + port + ". Check that the " + name +
               " is connected to " + port + " and switched on, then run the same command again.";
    default:
        return SerialFaultAdvice(status, port);
    }
}

// What the user should do after `status` cut the update short in `step`.
std::string UpdateAdvice(int status, BSLStep step, const std::string& port,
                         const std::string& name) {
    const std::string again = " Then run the same command again: flash also works while the " +
                              name + " waits in its loader, and completes the update.";
    if (status == kBSLRefusedCommand) {
        return "The loader on " + port + " refused the update's commands while " + StepName(step) +
               ". Switch the " + name + " off and on again." + again;
    }
    if (SerialFaultFromStatus(status) == SerialFault::PortGone || status == kBSLNotAttached) {
        return "The connection to the " + name + " on " + port + " was lost while " +
               StepName(step) + ". Check the cable and that the " + name + " is powered." + again;
    }
    return SerialFaultAdvice(status, port) + again;
}

struct FlashRun {
    BSLContext loader;
    DeviceIdentity identity;
    std::string port;
    std::string name; // display name of the instrument type
};

int Fail(FlashRun& run, int status, const char* step, const std::string& advice,
         const std::string& logPath) {
    BSLDisconnect(&run.loader);
    std::fprintf(stderr, "\nquenbsl-cli: flash failed while %s (error %d).\n%s\nDetails: %s\n",
                 step, status, advice.c_str(), logPath.c_str());
    return kExitFailed;
}

int Flash(FlashRun& run, const std::string& logPath) {
    std::printf("Flashing %s through %s (loader at %u baud)\n", run.loader.imageName.c_str(),
                run.port.c_str(), run.identity.loaderBaud);
    std::fflush(stdout);
    const std::uint32_t startMs = MsClock();

    const int version =
        BSLConnect(&run.loader, run.port.c_str(), run.identity.loaderBaud, true, kLoaderTries);
    if (version < 0) {
        return Fail(run, version, "connecting to the loader",
                    ConnectAdvice(version, run.loader.loaderMissing, run.port, run.name), logPath);
    }
    std::printf("Loader version %d answered.\n", version);
    std::fflush(stdout);

    BSLStep step = BSLStep::EraseInfo;
    const int status = BSLProgram(&run.loader, run.identity, &step);
    if (status < 0) {
        return Fail(run, status, StepName(step), UpdateAdvice(status, step, run.port, run.name),
                    logPath);
    }
    BSLDisconnect(&run.loader);

    const double seconds = static_cast<double>(MsClock() - startMs) / 1000.0;
    std::printf("Flashed %s in %.1f seconds. The %s restarts with its new firmware in about "
                "%d seconds.\n",
                run.loader.imageName.c_str(), seconds, run.name.c_str(),
                static_cast<int>((run.identity.restartWaitMs + 999) / 1000));
    return kExitOk;
}

} // namespace

int RunFlash(int argc, char** argv) {
    Arguments args({"--port", "--firmware", "--log"}, {"-v"});
    const bool parsed = args.parse(argc, argv, 2);
    if (!parsed || !args.positional().empty() || !args.value("--port") ||
        args.value("--port")->empty()) {
        std::fprintf(stderr, "quenbsl-cli flash: %s\n%s",
                     !parsed                     ? args.error().c_str()
                     : args.positional().empty() ? "--port PORT is required"
                                                 : "unexpected argument",
                     kUsage);
        return kExitUsage;
    }

    ErrorLog log;
    CliLogCreate(&log, args);
    FlashRun run;
    run.port = *args.value("--port");
    BSLCreate(&run.loader, &log);
    run.loader.progressHook =
        [bar = ProgressBar(stdout, IsTerminal(stdout))](std::uint32_t total, std::uint32_t done,
                                                        int phase, char operation) mutable {
            return bar.update(total, done, phase, operation);
        };

    int exit = kExitOk;
    if (!EmbeddedImageInstalled(run.loader)) {
        exit = kExitFailed;
    } else if (const auto file = args.value("--firmware");
               file && !LoadFirmwareFile(&run.loader, *file)) {
        exit = kExitFailed;
    } else if (!IsInstrumentType(static_cast<DeviceType>(run.loader.imageType))) {
        std::fprintf(
            stderr,
            "quenbsl-cli: the name of %s does not say which instrument the firmware is "
            "for. Name the file after the instrument and version, e.g. \"TCD 1-05.txt\".\n",
            file ? file->c_str() : "the image");
        exit = kExitFailed;
    } else {
        const auto type = static_cast<DeviceType>(run.loader.imageType);
        SetDeviceIdentity(type, 999, &run.identity);
        run.name = DeviceTypeName(type);
        // Checked before the instrument hears anything: never erase for an
        // image that cannot be programmed.
        exit = ImageFitsInstrument(run.loader, run.identity, file ? *file : "the image")
                   ? Flash(run, log.fileName)
                   : kExitFailed;
    }
    BSLFree(&run.loader, 0);
    ErrorLogFree(&log, 0);
    return exit;
}

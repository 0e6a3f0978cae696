// quenbsl-cli flash --port PORT [--firmware FILE] [-v] [--log FILE]: brings
// the instrument into its loader, erases it and programs the firmware image
// (the embedded one, or FILE) and its vectors. It works whether the
// instrument runs its firmware or already waits in its loader, so it also
// finishes an update that was cut short.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/firmware_file.h"
#include "cli/interrupt.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "loader/ti_text.h"
#include "transport/timing.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::uint32_t kLoaderTries = 3;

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
        if (SerialFaultFromStatus(status) != SerialFault::Other) {
            return SerialFaultAdvice(status, port);
        }
        return "The loader of the " + name + " on " + port + " could not be reached. Switch the " +
               name + " off and on again, then run the same command again." + StatusNote(status);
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
    if (SerialFaultFromStatus(status) != SerialFault::Other) {
        return SerialFaultAdvice(status, port) + again;
    }
    return "The update stopped while " + std::string(StepName(step)) + "." + again +
           StatusNote(status);
}

// Where an interrupt left the instrument: before the first erase its
// firmware is whole, after it only another flash brings the instrument back.
std::string InterruptedAdvice(int signal, const char* step, bool erasing, const std::string& port,
                              const std::string& name) {
    const std::string stopped =
        std::string("stopped by ") + InterruptName(signal) + " while " + step + ". ";
    if (!erasing) {
        return stopped + "Nothing was erased or written; the " + name + " on " + port +
               " may wait in its loader. Run the same command again to update it, or switch "
               "the " +
               name + " off and on to keep its old firmware.";
    }
    return stopped + "The " + name + " on " + port +
           " waits in its loader, its firmware half written: it will not run until it is "
           "flashed. Run the same command again to finish.";
}

struct FlashRun {
    BSLContext loader;
    DeviceIdentity identity;
    std::string port;
    std::string name; // display name of the instrument type
};

// Releases the port first, then says what happened and what to do.
int Fail(CliOutput& out, FlashRun& run, const char* step, const std::string& advice,
         ErrorLog& log) {
    BSLDisconnect(&run.loader);
    out.fail(std::string("failed while ") + step + ".\n" + advice, &log);
    return kExitFailed;
}

int Interrupted(CliOutput& out, FlashRun& run, const char* step, bool erasing, ErrorLog& log) {
    BSLDisconnect(&run.loader);
    const int signal = InterruptSignal();
    out.fail(InterruptedAdvice(signal, step, erasing, run.port, run.name), &log);
    return InterruptExitCode(signal);
}

// "about 1 second", "about 3 seconds".
std::string AboutSeconds(std::uint32_t ms) {
    const std::uint32_t seconds = (ms + 999) / 1000;
    return "about " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

int Flash(CliOutput& out, FlashRun& run, ErrorLog& log) {
    out.note("Flashing %s through %s (loader at %u baud)", run.loader.imageName.c_str(),
             run.port.c_str(), run.identity.loaderBaud);
    const std::uint32_t startMs = MsClock();

    const int version =
        BSLConnect(&run.loader, run.port.c_str(), run.identity.loaderBaud, true, kLoaderTries);
    if (version < 0) {
        if (InterruptSignal() != 0) {
            return Interrupted(out, run, "connecting to the loader", false, log);
        }
        return Fail(out, run, "connecting to the loader",
                    ConnectAdvice(version, run.loader.loaderMissing, run.port, run.name), log);
    }
    out.note("Loader version %d answered.", version);
    if (InterruptSignal() != 0) {
        return Interrupted(out, run, "connecting to the loader", false, log); // nothing erased yet
    }

    BSLStep step = BSLStep::EraseInfo;
    const int status = BSLProgram(&run.loader, run.identity, &step);
    if (status < 0) {
        if (status == kBSLStopped || InterruptSignal() != 0) {
            return Interrupted(out, run, StepName(step), true, log);
        }
        return Fail(out, run, StepName(step), UpdateAdvice(status, step, run.port, run.name), log);
    }
    BSLDisconnect(&run.loader);

    const double seconds = static_cast<double>(MsClock() - startMs) / 1000.0;
    out.result("Flashed %s in %.1f seconds. The %s restarts with its new firmware in %s.",
               run.loader.imageName.c_str(), seconds, run.name.c_str(),
               AboutSeconds(run.identity.restartWaitMs).c_str());
    return kExitOk;
}

// The bytes the image's segments hold, for the progress in bytes.
std::uint32_t ImageBytes(const BSLContext& context) {
    std::uint32_t bytes = 0;
    for (const ImageSegment& segment : BSLImageSegments(&context)) {
        bytes += segment.bytes;
    }
    return bytes;
}

// Opens and closes the port once before the loader does, so that a port that
// cannot be used is named as such rather than read as a loader's status.
bool PortUsable(CliOutput& out, const std::string& port, ErrorLog& log) {
    SerialChannel probe;
    probe.log = &log;
    const int opened = QSOpen(probe, port.c_str(), kDefaultBaud);
    QSClose(probe);
    if (opened < 0) {
        out.fail(SerialOpenAdvice(opened, port), &log);
        return false;
    }
    return true;
}

} // namespace

int RunFlash(int argc, char** argv) {
    Arguments args({"--port", "--firmware"}, {"-q", "--quiet"});
    if (!args.parse(argc, argv, 2)) {
        return UsageError("flash", args.error());
    }
    if (!args.value("--port") || args.value("--port")->empty()) {
        return UsageError("flash", "--port PORT is required");
    }
    ErrorLog log;
    if (!CliLogCreate(&log, args, "flash")) {
        return kExitUsage;
    }
    CliOutput out("flash", args.quiet());
    FlashRun run;
    run.port = *args.value("--port");
    BSLCreate(&run.loader, &log);
    run.loader.progressHook = out.loaderHook();

    int exit = kExitOk;
    if (!EmbeddedImageInstalled(run.loader)) {
        exit = kExitFailed;
    } else if (const auto file = args.value("--firmware");
               file && !LoadFirmwareFile(&run.loader, *file)) {
        exit = kExitFailed;
    } else if (!IsInstrumentType(static_cast<DeviceType>(run.loader.imageType))) {
        out.fail("the name of " + (file ? *file : std::string("the image")) +
                     " does not say which instrument the firmware is for. Name the file after "
                     "the instrument and version, e.g. \"TCD 1-05.txt\".",
                 nullptr);
        exit = kExitFailed;
    } else {
        const auto type = static_cast<DeviceType>(run.loader.imageType);
        SetDeviceIdentity(type, 999, &run.identity);
        run.name = DeviceTypeName(type);
        out.setImageBytes(ImageBytes(run.loader));
        // Checked before the instrument hears anything: never erase for an
        // image that cannot be programmed.
        if (!ImageFitsInstrument(run.loader, run.identity, file ? *file : "the image") ||
            !PortUsable(out, run.port, log)) {
            exit = kExitFailed;
        } else {
            const InterruptWatch interrupts;
            exit = Flash(out, run, log);
        }
    }
    BSLFree(&run.loader, 0);
    ErrorLogFree(&log, 0);
    return exit;
}

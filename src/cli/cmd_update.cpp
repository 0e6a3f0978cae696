// quenbsl-cli update --port PORT [--port PORT...] [--ports-from FILE] [--firmware FILE] [--rep |
// --factory]
// [--serial SN] [--keep-data] [--sensor [--sensor-type 4TR|TX-TM]] [--yes]
// [--json] [--quiet] [-v] [--log FILE]: one whole firmware update of the instrument on
// PORT, as the window's Start runs it: identify and check, save the settings,
// reprogram, check the new firmware, restore the settings, set the clock and
// erase the old data. With --sensor (always in the digital sensor build) the
// digital sensor behind the comm device on PORT is updated with the sensor
// image instead. With several ports every one is updated at once, each with
// the same options (cli/multi_update.h).

#include "cli/arguments.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/multi_update.h"
#include "cli/update_run.h"

#include "update/update_instrument.h"
#include "update/update_sensor.h"

#include "loader/embedded_firmware.h"
#include "sdi12/sdi12_context.h"

#include <cstdio>

namespace {

constexpr std::size_t kSerialNumberMax = 15;

int WrongLine(const std::string& why) {
    return UsageError("update", why);
}

// The sensor type a --sensor-type word names; false for an unknown word.
bool SensorTypeOf(const std::string& word, std::uint8_t* code) {
    if (word == "4TR") {
        *code = kSensor4TR;
    } else if (word == "TX-TM") {
        *code = kSensorTXTM;
    } else {
        return false;
    }
    return true;
}

// Every --port and the ports of --ports-from, in order; false with `problem`
// for a file that cannot be read, a port named twice or none at all.
bool PortsOf(const Arguments& args, std::vector<std::string>* ports, std::string* problem) {
    *ports = args.values("--port");
    if (const auto file = args.value("--ports-from");
        file && !ReadPortsFile(*file, ports, problem)) {
        return false;
    }
    for (std::size_t i = 0; i < ports->size(); ++i) {
        if ((*ports)[i].empty()) {
            *problem = "--port needs a port name";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if ((*ports)[j] == (*ports)[i]) {
                *problem = "port " + (*ports)[i] + " is named twice";
                return false;
            }
        }
    }
    if (ports->empty()) {
        *problem = "--port PORT is required";
        return false;
    }
    return true;
}

// One port as always, or several at once.
int RunOnPorts(const Arguments& args, const CliRunOptions& options,
               const std::vector<std::string>& ports) {
    if (ports.size() == 1 && args.value("--port")) {
        return RunFromCli(args, options);
    }
    return RunSeveralPorts(args, options, ports);
}

// The digital sensor's run: its sequence, its image and its type's name.
int RunSensorUpdate(const Arguments& args, const std::vector<std::string>& ports) {
    std::uint8_t sensorType = kSensor4TR;
    const auto typeWord = args.value("--sensor-type");
    if (typeWord && !SensorTypeOf(*typeWord, &sensorType)) {
        return WrongLine("--sensor-type is 4TR or TX-TM");
    }
    if (args.value("--serial") || args.flag("--keep-data")) {
        return WrongLine("--serial and --keep-data are for instruments, not with --sensor");
    }
    CliRunOptions options;
    options.command = "update --sensor" + (typeWord ? " --sensor-type " + *typeWord : "");
    options.sequence = &kSensorUpdate;
    options.quiet = args.quiet();
    options.type = DeviceType::TERRO_TE;
    options.image = &EmbeddedSensorFirmwareImage();
    options.configure = [&](UpdateState& state) {
        state.factoryMode = args.flag("--factory");
        state.repMode = state.factoryMode || args.flag("--rep");
        ChooseSensorType(state, sensorType);
        return kExitOk;
    };
    return RunOnPorts(args, options, ports);
}

} // namespace

int RunUpdate(int argc, char** argv) {
    Arguments args({"--port", "--ports-from", "--firmware", "--serial", "--log", "--sensor-type"},
                   {"--rep", "--factory", "--keep-data", "--sensor", "--yes", "--json", "-v", "-q",
                    "--quiet"});
    if (!args.parse(argc, argv, 2)) {
        return WrongLine(args.error());
    }
    if (!args.positional().empty()) {
        return WrongLine("unexpected argument " + args.positional().front());
    }
    std::vector<std::string> ports;
    if (std::string problem; !PortsOf(args, &ports, &problem)) {
        return WrongLine(problem);
    }
    if (ports.size() > 1 && args.value("--serial")) {
        return WrongLine("--serial writes one serial number: it takes one --port");
    }
    if (args.flag("--rep") && args.flag("--factory")) {
        return WrongLine("--rep and --factory exclude each other (--factory includes --rep)");
    }
    if (args.flag("--sensor") || DigitalSensorBuild()) {
        return RunSensorUpdate(args, ports);
    }
    if (args.value("--sensor-type")) {
        return WrongLine("--sensor-type goes with --sensor");
    }
    const auto serial = args.value("--serial");
    if (serial && (serial->empty() || serial->size() > kSerialNumberMax)) {
        return WrongLine("--serial takes 1 to 15 characters");
    }
    CliRunOptions options;
    options.command = "update";
    options.sequence = &kInstrumentUpdate;
    options.quiet = args.quiet();
    options.configure = [&](UpdateState& state) {
        state.factoryMode = args.flag("--factory");
        state.repMode = state.factoryMode || args.flag("--rep");
        state.dontEraseData = args.flag("--keep-data");
        if (serial) {
            state.replaceSerialNumber = true;
            state.newSerialNumber = *serial;
        }
        // The window warns at start-up; here the run is the start.
        if (EraseWarningDue(state, static_cast<DeviceType>(state.loader.imageType)) &&
            !state.dontEraseData) {
            ShowEraseWarning(state);
        }
        return kExitOk;
    };
    return RunOnPorts(args, options, ports);
}

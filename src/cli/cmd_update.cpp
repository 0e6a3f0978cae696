// quenbsl-cli update --port PORT [--firmware FILE] [--rep | --factory]
// [--serial SN] [--keep-data] [--sensor [--sensor-type 4TR|TX-TM]] [--yes]
// [--json] [--quiet] [-v] [--log FILE]: one whole firmware update of the instrument on
// PORT, as the window's Start runs it: identify and check, save the settings,
// reprogram, check the new firmware, restore the settings, set the clock and
// erase the old data. With --sensor (always in the digital sensor build) the
// digital sensor behind the comm device on PORT is updated with the sensor
// image instead.

#include "cli/arguments.h"
#include "cli/command_table.h"
#include "cli/commands.h"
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

// The digital sensor's run: its sequence, its image and its type's name.
int RunSensorUpdate(const Arguments& args) {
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
    return RunFromCli(args, options);
}

} // namespace

int RunUpdate(int argc, char** argv) {
    Arguments args({"--port", "--firmware", "--serial", "--log", "--sensor-type"},
                   {"--rep", "--factory", "--keep-data", "--sensor", "--yes", "--json", "-v", "-q",
                    "--quiet"});
    if (!args.parse(argc, argv, 2)) {
        return WrongLine(args.error());
    }
    if (!args.positional().empty()) {
        return WrongLine("unexpected argument " + args.positional().front());
    }
    if (!args.value("--port") || args.value("--port")->empty()) {
        return WrongLine("--port PORT is required");
    }
    if (args.flag("--rep") && args.flag("--factory")) {
        return WrongLine("--rep and --factory exclude each other (--factory includes --rep)");
    }
    if (args.flag("--sensor") || DigitalSensorBuild()) {
        return RunSensorUpdate(args);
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
    return RunFromCli(args, options);
}

// A whole update on the paced simulator, timed beside a model of it: a TCD
// going from 1.03 to the embedded 1.04 with its settings kept, and a 4TR
// sensor behind a TCD programmed with the embedded sensor image. The model is
// the wire time of every byte both ways (10 bits a byte at 9600 baud), the
// simulated instrument's own erase and write time, and every pause the
// protocol fixes (each MsWait: restart wait, loader entry pauses, relay and
// disconnect settle times, as the transport's recorder sees them). The ratio
// of measured to model shows what the updater adds on top.
//
//   quenbsl-update-bench

#include "transcript_count.h"

#include "loader/embedded_firmware.h"
#include "sdi12/sdi12_context.h"
#include "sim/simulator.h"
#include "transport/timing.h"
#include "update/app_state.h"
#include "update/run_control.h"
#include "update/update_instrument.h"
#include "update/update_sensor.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr double kBitsPerByte = 10.0;
constexpr double kLineBaud = 9600.0; // the update's text link and both loaders

// Answers every question with OK and shows nothing.
class QuietFrontEnd : public UpdateFrontEnd {
public:
    void notice(std::string_view text, std::string_view title, NoticeKind) override {
        std::fprintf(stderr, "bench: [%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(text.size()), text.data());
    }
    bool ask(std::string_view, std::string_view) override { return true; }
    void setStatus(std::string_view) override {}
    void hideStatus() override {}
    void setProgress(int) override {}
    void setConnectLabel(std::string_view) override {}
    void controlsBack() override {}
};

struct Pauses {
    std::uint64_t totalMs = 0;
    std::uint32_t count = 0;
};

void AddPause(void* context, std::uint32_t ms) {
    auto* pauses = static_cast<Pauses*>(context);
    pauses->totalMs += ms;
    ++pauses->count;
}

struct Case {
    const char* label;
    SimConfig sim;
    DeviceType type;
    const EmbeddedFirmware* image; // null: the build's own
    const UpdateSequence* sequence;
};

// One whole update; prints its row. False when it did not succeed.
bool Measure(const Case& c, const std::string& folder) {
    SimConfig config = c.sim;
    config.pace = true;
    config.transcriptPath = folder + "/" + c.label + ".transcript";
    Simulator sim(config);
    if (sim.start() != 0) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return false;
    }
    QuietFrontEnd ui;
    UpdateState state;
    UpdateStateCreate(state, nullptr, c.type, c.image);
    if (c.sequence == &kSensorUpdate) {
        ChooseSensorType(state, kSensor4TR);
    }
    state.hooks.frontEnd = &ui;
    state.hooks.sleep = [](std::uint32_t ms) { MsWait(ms); }; // seen by the recorder
    state.commPortName = sim.portPath();
    state.portDisplayName = sim.portPath();
    state.dataFolder = folder;

    Pauses pauses;
    SetWaitRecorder(&AddPause, &pauses);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunUpdateSequence(state, *c.sequence);
    const auto end = std::chrono::steady_clock::now();
    SetWaitRecorder(nullptr, nullptr);
    UpdateStateFree(state);
    if (run.result != 1) {
        std::fprintf(stderr, "bench: %s failed (%d)\n", c.label, run.result);
        return false;
    }
    MsPollWait(50); // the last answer reaches the transcript
    const LineCount line = ReadTranscript(config.transcriptPath);

    const double wire =
        static_cast<double>(line.hostBytes + line.instrumentBytes) * kBitsPerByte / kLineBaud;
    const double device = DeviceSeconds(line.hostText, config);
    const double fixed = static_cast<double>(pauses.totalMs) / 1000.0;
    const double model = wire + device + fixed;
    const double measured = std::chrono::duration<double>(end - start).count();
    std::printf("%-22s %9llu %7llu %8.2f %8.2f %5u %8.2f %8.2f %9.2f %6.3f\n", c.label,
                static_cast<unsigned long long>(line.hostBytes),
                static_cast<unsigned long long>(line.instrumentBytes), wire, device, pauses.count,
                fixed, model, measured, measured / model);
    return true;
}

} // namespace

int main() {
    char folderPattern[] = "/tmp/quenbsl-update-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderPattern);
    if (folder == nullptr) {
        std::perror("bench: mkdtemp");
        return 1;
    }
    std::printf("A whole update on the paced simulator (9600 baud, erase 15 ms a segment, 75 us "
                "a word).\nmodel = bytes both ways x 10 / 9600 + the simulator's device time + "
                "every fixed pause.\n\n");
    std::printf("%-22s %9s %7s %8s %8s %5s %8s %8s %9s %6s\n", "update", "bytes out", "in",
                "wire s", "device s", "waits", "waits s", "model s", "measured", "ratio");

    SimConfig tcd;
    tcd.type = "TCD";
    tcd.version = "1.03";
    tcd.nextVersion = "1.04";
    SimConfig sensor;
    sensor.type = "TCD";
    sensor.version = "1.03";
    sensor.sensorType = "4TR";
    const Case cases[] = {
        {"TCD 1.03 -> 1.04", tcd, DeviceType::TCD, &EmbeddedInstrumentFirmwareImage(),
         &kInstrumentUpdate},
        {"4TR sensor via TCD", sensor, DeviceType::TERRO_TE, &EmbeddedSensorFirmwareImage(),
         &kSensorUpdate},
    };
    bool ok = true;
    for (const Case& c : cases) {
        ok = Measure(c, folder) && ok;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}

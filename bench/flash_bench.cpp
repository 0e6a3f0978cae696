// Reflash timing on the paced simulator: the embedded TCD image at 9600 baud
// and a VS4-sized image at 57600 baud. For the programming steps (erase,
// write, vectors) it prints the measured time beside the wire-time model —
// every byte both ways at 10 bits per byte, plus the device time the
// simulated instrument spends erasing and programming — and their ratio.
//
//   quenbsl-flash-bench [VS4-SCALE]   (scale 16 by default: an image of about 80 KiB)

#include "device/catalogue.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "loader/ti_text.h"
#include "make_ti_text.h"
#include "sim/simulator.h"
#include "transcript_count.h"
#include "transport/timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Fractional seconds of a steady_clock span, for the printed columns.
double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Flashes `loader`'s image into a paced simulator of `type`; prints one row.
bool Measure(const char* label, BSLContext& loader, DeviceType type, const std::string& folder) {
    // loaderBaud from this identity is both the connect speed and the divisor of the wire model
    // below.
    DeviceIdentity identity;
    SetDeviceIdentity(type, 999, &identity);
    SimConfig config;
    config.type = DeviceTypeCode(type);
    config.pace = true;
    // Named by type code, so the TCD and VS4 runs in one folder keep separate transcripts.
    config.transcriptPath = folder + "/" + config.type + ".transcript";
    Simulator sim(config);
    if (sim.start() != 0) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return false;
    }
    // Taken before BSLConnect so the last column shows loader entry on its own, apart from the
    // programming time.
    const auto connectStart = std::chrono::steady_clock::now();
    if (BSLConnect(&loader, sim.portPath().c_str(), identity.loaderBaud, false, 3) < 0) {
        std::fprintf(stderr, "bench: no loader connection\n");
        return false;
    }
    const auto programStart = std::chrono::steady_clock::now();
    // Read before programming so that the connection's traffic is left out: bytes each way are
    // after minus before, and the device time counts only host text past the length read here.
    const LineCount before = ReadTranscript(config.transcriptPath);
    // Programming starts at the information-memory erase; the step is passed by pointer to
    // BSLProgram.
    BSLStep step = BSLStep::EraseInfo;
    const int result = BSLProgram(&loader, identity, &step);
    // Stopped before BSLDisconnect, so the disconnect is not part of the measured time.
    const auto programEnd = std::chrono::steady_clock::now();
    // Disconnected before the result is checked, so a failed run also releases the port.
    BSLDisconnect(&loader);
    if (result < 0) {
        std::fprintf(stderr, "bench: programming failed (%d)\n", result);
        return false;
    }
    MsWait(50); // the last answer reaches the transcript
    const LineCount after = ReadTranscript(config.transcriptPath);

    const std::uint64_t out = after.hostBytes - before.hostBytes;
    const std::uint64_t in = after.instrumentBytes - before.instrumentBytes;
    const double device = DeviceSeconds(after.hostText.substr(before.hostText.size()), config);
    // Ten bits a byte on the line: 96000 bytes both ways at 9600 baud model 100 s.
    const double wire = static_cast<double>(out + in) * 10.0 / identity.loaderBaud;
    const double model = wire + device;
    // A ratio above 1 is time spent beyond line bytes and device work.
    const double measured = Seconds(programEnd - programStart);
    std::printf("%-22s %6u %9llu %7llu %8.2f %8.2f %8.2f %9.2f %6.3f %9.2f\n", label,
                identity.loaderBaud, static_cast<unsigned long long>(out),
                static_cast<unsigned long long>(in), wire, device, model, measured,
                measured / model, Seconds(programStart - connectStart));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // strtol without an end check turns a non-number into 0, which then fails the range check.
    const long scale = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 16;
    if (scale < 1 || scale > 18) {
        std::fprintf(stderr, "usage: %s [VS4-SCALE 1..18]\n", argv[0]);
        return 2;
    }
    // mkdtemp fills in the X's in place, so the pattern must be a writable array; folder points
    // into it.
    char folderPattern[] = "/tmp/quenbsl-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderPattern);
    if (folder == nullptr) {
        std::perror("bench: mkdtemp");
        return 1;
    }

    std::printf("Reflash on the paced simulator (erase 15 ms a segment, 75 us a word).\n"
                "Programming = erase information memory and main flash, write, vectors;\n"
                "model = bytes both ways x 10 / baud + the simulator's device time.\n\n");
    std::printf("%-22s %6s %9s %7s %8s %8s %8s %9s %6s %9s\n", "image", "baud", "bytes out", "in",
                "wire s", "device s", "model s", "measured", "ratio", "connect s");

    bool ok = true;
    BSLContext tcd;
    BSLCreate(&tcd, nullptr);
    // If BSLCreate left a nonzero status, Measure is never called and ok is false; the TCD image
    // is the embedded one, no file is loaded.
    ok = tcd.status == 0 && Measure("TCD 1.04 (embedded)", tcd, DeviceType::TCD, folder);
    BSLFree(&tcd, 0);

    // The VS4 image is written as a TI-TXT file and read back through BSLLoadTIFile, the same path
    // a file given by a user takes.
    const std::string vs4File = std::string(folder) + "/VS4 9-99.txt";
    std::ofstream(vs4File, std::ios::binary)
        << MakeTiText(Vs4Segments(static_cast<std::uint32_t>(scale)), 99, 0x2200);
    BSLContext vs4;
    BSLCreate(&vs4, nullptr);
    // VS4 runs only if the TCD row succeeded and the file loaded, which BSLLoadTIFile reports by
    // returning 1.
    if (ok && BSLLoadTIFile(&vs4, vs4File.c_str()) == 1) {
        std::uint64_t bytes = 0;
        // The label's size is the sum of segment bytes, shown in whole KiB rounded down.
        for (const ImageSegment& segment : BSLImageSegments(&vs4)) {
            bytes += segment.bytes;
        }
        char label[32];
        std::snprintf(label, sizeof label, "VS4 (%llu KiB)",
                      static_cast<unsigned long long>(bytes / 1024));
        ok = Measure(label, vs4, DeviceType::VS4, folder);
    } else {
        ok = false;
    }
    BSLFree(&vs4, 0);

    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing or changing the exit code.
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}

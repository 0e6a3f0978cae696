/*
 * Plays one instrument on the master side of a pseudo-terminal. start powers the instrument up and
 * runs serve on a thread, which polls the master and a wake pipe. Bytes read are queued with due
 * times; process hands due bytes to the instrument, runs due timers, then writes queued answers to
 * the host. The instrument calls back through send, after and drop from inside those calls, so the
 * queues change only under lock while serving. A drop ends serving through hangUp; stop joins the
 * thread, then saves the state and the memory dump.
 */
#include "sim/simulator.h"

#include "sim/sim_instrument.h"
#include "sim/sim_pty.h"
#include "sim/sim_settings.h"
#include "sim/sim_state.h"
#include "sim/sim_transcript.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// An answer waiting for the host. baud is checked against the host's rate when the answer is
// written, so a rate change after answering garbles it.
struct Outgoing {
    Clock::time_point due;
    std::string bytes;
    std::uint32_t baud; // the instrument's rate when it answered
};

// A byte from the host waiting for its wire time. hostBaud is compared in deliver with the
// instrument's rate at delivery, not at arrival.
struct Incoming {
    Clock::time_point due;
    std::uint8_t byte;
    std::uint32_t hostBaud; // the host's rate when it sent the byte
};

// kDrainBeforeDrop is how long a draining drop keeps the line up after the last answer is written.
// kBlockedRetry is how soon a write the host refused is tried again.
constexpr auto kDrainBeforeDrop = std::chrono::milliseconds(100);
constexpr auto kBlockedRetry = std::chrono::milliseconds(20);

// Ten bits a byte: start, eight data bits, stop.
Micros ByteTime(std::uint32_t baud) {
    // At 9600 baud this is 10,000,000 / 9600 = 1041 µs a byte. A rate of 0 counts as 1, so there
    // is no division by zero.
    return Micros(10'000'000 / std::max<std::uint32_t>(baud, 1));
}

// What a UART at the wrong rate makes of a byte: never a carriage return or a
// prompt, so no command and no answer gets through.
std::uint8_t Garble(std::uint8_t byte) {
    // The top bit is always set, so the result is never ASCII. For 'A' (65): 65*37+11 = 2416, and
    // 2416 & 0x7F = 112, so the result is 0xF0.
    return static_cast<std::uint8_t>(0x80U | ((byte * 37U + 11U) & 0x7FU));
}

// Xorshift step with shifts 13, 17 and 5; it updates the caller's state in place, and a zero state
// stays zero.
std::uint32_t NextRandom(std::uint32_t& state) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    return state;
}

// Flips one bit of `byte` in the share `rate` of the calls; `state` drives the draws.
void MaybeCorrupt(std::uint8_t& byte, double rate, std::uint32_t& state) {
    // The draw divided by 2^32 lies in [0, 1), so a rate of 0.01 flips a bit in about one call of
    // a hundred. A second draw picks bit 0 to 7. With a rate of 0 no draw is made, so the state
    // does not advance.
    if (rate > 0.0 && NextRandom(state) / 4294967296.0 < rate) {
        byte ^= static_cast<std::uint8_t>(1U << (NextRandom(state) % 8U));
    }
}

// The pipe is non-blocking, so read returns -1 once it is empty and the loop ends.
void DrainWake(int fd) {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

// Digits with exactly one dot, at least one digit before it and one or two after. "1.03" and "2.5"
// pass; ".5", "1.", "1.234" and "1.0.3" fail.
bool VersionValid(std::string_view version) {
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos || dot == 0 || version.size() - dot - 1 < 1 ||
        version.size() - dot - 1 > 2) {
        return false;
    }
    return std::all_of(version.begin(), version.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
           version.find('.', dot + 1) == std::string_view::npos;
}

} // namespace

// The SimLine the instrument answers through. The members from lock down are shared between the
// caller's thread and serve. stopping is atomic so serve can read it without the lock.
struct Simulator::Impl final : SimLine {
    explicit Impl(SimConfig c);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void send(std::string_view bytes, std::uint32_t delayMs) override;
    void after(std::uint32_t delayMs, std::function<void()> action) override;
    void drop(bool drain) override;

    int start();
    void stop();
    void serve();
    int pollTimeout(Clock::time_point now) const;
    void receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now);
    void deliver(const Incoming& incoming);
    void process(Clock::time_point now);
    void flushOutput(Clock::time_point now);
    void hangUp();
    void keepState();
    void clearLine();
    int makeLink();
    void removeLink();

    SimConfig config;
    const SimModel* model = nullptr;
    std::unique_ptr<SimInstrument> instrument;
    bool valid = false; // type and versions known, faults well-formed, state file readable
    bool everStarted = false;

    mutable std::mutex lock;
    SimPty pty;
    std::string portPath;
    std::thread thread;
    // stop writes a byte to wake[1] so a poll in serve returns at once.
    std::array<int, 2> wake{-1, -1};
    std::atomic<bool> stopping{false};
    bool serving = false;

    // Answers in the order given. send keeps their due times non-decreasing, so only the front
    // needs checking. outputBlocked means the last write took nothing; serve then also waits for
    // POLLOUT.
    std::deque<Outgoing> output;
    bool outputBlocked = false;
    std::deque<Incoming> input;
    // A multimap keeps actions due at the same time in the order they were added.
    std::multimap<Clock::time_point, std::function<void()>> timers;
    // With pace, lineFree is when the last written chunk has left the wire and inputFree is when
    // the last received byte has arrived. Both are reset by start.
    Clock::time_point lineFree;
    Clock::time_point inputFree;
    // A drop asked for by the instrument is carried out by process, not by drop itself. dropWhen
    // is set once a draining drop has emptied the output.
    bool dropRequested = false;
    bool dropDrain = false;
    std::optional<Clock::time_point> dropWhen;
    SimTranscript transcript;
    bool transcriptOpen = false;
};

// valid gathers every check. SimAddFault is called before "&& valid", so every fault is tried even
// after one is rejected.
Simulator::Impl::Impl(SimConfig c) : config(std::move(c)) {
    model = SimModelOf(config.type);
    valid = model != nullptr && VersionValid(config.version) &&
            (config.nextVersion.empty() || VersionValid(config.nextVersion)) &&
            SimSettingsConfigValid(config) && SimRelayConfigValid(config);
    // Without a model there is no instrument; valid is already false, so start refuses, and the
    // accessors check for a null instrument.
    if (model == nullptr) {
        return;
    }
    instrument = std::make_unique<SimInstrument>(*model, config);
    instrument->line = this;
    for (const std::string& fault : config.faults) {
        valid = SimAddFault(instrument->faults, fault) && valid;
    }
    if (valid && !config.statePath.empty()) {
        // A missing state file (0) still counts as valid; only an unreadable or foreign file (-1)
        // makes start refuse.
        valid = SimLoadState(*instrument, config.statePath) >= 0;
        // A version named on this start is the firmware about to be loaded,
        // whatever the state file remembered.
        if (!config.nextVersion.empty()) {
            instrument->nextVersion = config.nextVersion;
        }
    }
}

// stop joins the thread before the wake pipe is closed, so serve never polls a closed descriptor.
Simulator::Impl::~Impl() {
    stop();
    for (int& fd : wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

// The due time is never earlier than the previous answer's. For example, an answer after 50 ms
// followed by one after 0 ms gets the first one's due time and stays second. Corruption is applied
// now, and the instrument's rate is taken now.
void Simulator::Impl::send(std::string_view bytes, std::uint32_t delayMs) {
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
    if (!output.empty()) {
        due = std::max(due, output.back().due);
    }
    std::string answer(bytes);
    SimFaults& faults = instrument->faults;
    for (char& c : answer) {
        auto byte = static_cast<std::uint8_t>(c);
        MaybeCorrupt(byte, faults.answerCorruptRate, faults.answerCorruptState);
        c = static_cast<char>(byte);
    }
    output.push_back(Outgoing{due, std::move(answer), instrument->baud});
}

// The action runs from process on the serve thread, under lock, once its time has passed.
void Simulator::Impl::after(std::uint32_t delayMs, std::function<void()> action) {
    timers.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(action));
}

// Without draining, answers not yet written are discarded; with draining, they are sent before the
// hang-up.
void Simulator::Impl::drop(bool drain) {
    dropRequested = true;
    dropDrain = drain;
    if (!drain) {
        output.clear();
    }
}

// An existing symlink is replaced; anything else at the path makes create_symlink fail, and the
// negated error code is returned.
int Simulator::Impl::makeLink() {
    if (config.linkPath.empty()) {
        return 0;
    }
    std::error_code error;
    const std::filesystem::path link(config.linkPath);
    if (std::filesystem::is_symlink(link, error)) {
        std::filesystem::remove(link, error);
    }
    std::filesystem::create_symlink(portPath, link, error);
    return error ? -error.value() : 0;
}

// The link is removed only while it still points at this port, so a link another port has since
// taken over stays.
void Simulator::Impl::removeLink() {
    if (config.linkPath.empty()) {
        return;
    }
    std::error_code error;
    const std::filesystem::path link(config.linkPath);
    if (std::filesystem::is_symlink(link, error) &&
        std::filesystem::read_symlink(link, error) == portPath) {
        std::filesystem::remove(link, error);
    }
}

// A joinable thread that is no longer serving has returned after a dropped line; it is joined
// before a new one starts. The wake pipe is made once and kept across restarts.
int Simulator::Impl::start() {
    if (!valid) {
        return -EINVAL;
    }
    if (thread.joinable()) {
        {
            std::lock_guard guard(lock);
            if (serving) {
                return -EBUSY;
            }
        }
        thread.join();
    }
    std::lock_guard guard(lock);
    if (wake[0] < 0 && ::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return -errno;
    }
    DrainWake(wake[0]); // a stop after a dropped line left its byte behind
    if (const int opened = pty.open(); opened != 0) {
        return opened;
    }
    portPath = pty.slavePath();
    // A failed link leaves nothing half-open: the pty is closed and serving stays false.
    if (const int linked = makeLink(); linked != 0) {
        pty.close();
        return linked;
    }
    // The transcript opens once and stays open across restarts.
    if (!config.transcriptPath.empty() && !transcriptOpen) {
        transcriptOpen = transcript.open(config.transcriptPath);
    }
    transcript.note("plugged in on " + portPath);
    SimPowerUp(*instrument);
    clearLine();
    lineFree = inputFree = Clock::now();
    stopping = false;
    serving = true;
    everStarted = true;
    thread = std::thread([this] { serve(); });
    return 0;
}

// stopping is set before the wake byte, so serve returns right after poll without taking the lock.
// The join happens outside the lock because serve takes it.
void Simulator::Impl::stop() {
    if (thread.joinable()) {
        stopping = true;
        const char byte = 1;
        (void)::write(wake[1], &byte, 1);
        thread.join();
    }
    std::lock_guard guard(lock);
    if (serving) {
        pty.close();
        serving = false;
        clearLine();
    }
    removeLink();
    // Only a successful start sets everStarted, so an instrument that never ran, or never existed,
    // is neither saved nor dumped.
    if (!everStarted) {
        return;
    }
    keepState();
    if (!config.dumpMemoryPath.empty()) {
        SimDumpMemory(*instrument, config.dumpMemoryPath);
    }
}

void Simulator::Impl::keepState() {
    if (!config.statePath.empty()) {
        SimSaveState(*instrument, config.statePath);
    }
}

// lineFree and inputFree are left alone; start sets them again.
void Simulator::Impl::clearLine() {
    output.clear();
    input.clear();
    timers.clear();
    outputBlocked = false;
    dropRequested = false;
    dropDrain = false;
    dropWhen.reset();
}

// Runs on the serve thread under lock. Clearing serving makes serve return after this pass.
void Simulator::Impl::hangUp() {
    // An unplugged adapter takes its device name with it; the link must not
    // lead a reconnecting updater to whatever takes the terminal's number next.
    removeLink();
    pty.close();
    serving = false;
    if (instrument->mode == SimMode::Off) {
        // Unplugged while restarting: the next power-up follows the vectors.
        instrument->mode = SimMode::Firmware;
    }
    clearLine();
    transcript.note("line dropped");
    keepState();
}

// The wait runs until the earliest pending event; with none, -1 waits on the descriptors alone.
// Paced output also waits for lineFree. Rounding up stops poll from waking a fraction early and
// spinning: 1.2 ms waits 2 ms.
int Simulator::Impl::pollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point t) {
        if (!next || t < *next) {
            next = t;
        }
    };
    if (!input.empty()) {
        consider(input.front().due);
    }
    if (!timers.empty()) {
        consider(timers.begin()->first);
    }
    if (!output.empty()) {
        consider(std::max(output.front().due, config.pace ? lineFree : now));
    }
    if (outputBlocked) {
        consider(now + kBlockedRetry);
    }
    if (dropRequested) {
        consider(dropWhen.value_or(now));
    }
    if (!next) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

// With pace, each byte is due one byte time after the one before it, at the instrument's rate. At
// 9600 baud, three bytes read together are due 1041, 2082 and 3123 µs later. The host's rate is
// read once for each burst.
void Simulator::Impl::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) {
    transcript.record(true, bytes, count);
    const std::uint32_t hostBaud = pty.hostBaud();
    for (std::size_t i = 0; i < count; ++i) {
        Clock::time_point due = now;
        if (config.pace) {
            inputFree = std::max(inputFree, now) + ByteTime(instrument->baud);
            due = inputFree;
        }
        input.push_back(Incoming{due, bytes[i], hostBaud});
    }
}

// A byte sent at a host rate other than the instrument's current rate is garbled first, then may
// be corrupted at random.
void Simulator::Impl::deliver(const Incoming& incoming) {
    std::uint8_t byte = incoming.byte;
    if (incoming.hostBaud != instrument->baud) {
        byte = Garble(byte);
    }
    SimFaults& faults = instrument->faults;
    MaybeCorrupt(byte, faults.corruptRate, faults.corruptState);
    SimReceive(*instrument, byte);
}

// With pace, one write takes at most baud/1000 bytes, about a millisecond of wire time. At 9600
// baud that is 9 bytes, after which lineFree is now + 9 * 1041 µs = 9369 µs. Below 1000 baud it is
// one byte. After a short write, only the written bytes are removed and the rest waits.
void Simulator::Impl::flushOutput(Clock::time_point now) {
    outputBlocked = false;
    while (!output.empty()) {
        Outgoing& next = output.front();
        if (next.due > now || (config.pace && lineFree > now)) {
            return;
        }
        std::size_t chunk = next.bytes.size();
        if (config.pace) {
            chunk = std::min<std::size_t>(chunk, std::max<std::uint32_t>(next.baud / 1000, 1));
        }
        std::string bytes = next.bytes.substr(0, chunk);
        if (pty.hostBaud() != next.baud) {
            for (char& c : bytes) {
                c = static_cast<char>(Garble(static_cast<std::uint8_t>(c)));
            }
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const long written = pty.write(data, bytes.size());
        if (written <= 0) {
            outputBlocked = true; // the host is not reading; try again shortly
            return;
        }
        transcript.record(false, data, static_cast<std::size_t>(written));
        next.bytes.erase(0, static_cast<std::size_t>(written));
        if (config.pace) {
            lineFree = now + ByteTime(next.baud) * written;
        }
        if (next.bytes.empty()) {
            output.pop_front();
        }
    }
}

// Input and timers run before the flush, so answers they queue can go out in the same pass. Once a
// drop is requested, nothing more is delivered or run; what is left is discarded by hangUp.
void Simulator::Impl::process(Clock::time_point now) {
    while (!input.empty() && input.front().due <= now && !dropRequested) {
        const Incoming incoming = input.front();
        input.pop_front();
        deliver(incoming);
    }
    while (!timers.empty() && timers.begin()->first <= now && !dropRequested) {
        auto action = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        action();
    }
    flushOutput(now);
    if (!dropRequested) {
        return;
    }
    // A draining drop waits until all output is written, then waits kDrainBeforeDrop more before
    // hanging up.
    if (dropDrain && !output.empty()) {
        return;
    }
    if (dropDrain && !dropWhen) {
        dropWhen = now + kDrainBeforeDrop;
    }
    if (!dropDrain || now >= *dropWhen) {
        hangUp();
    }
}

// The lock is released during poll, so the accessors and addFault can run while serve waits.
void Simulator::Impl::serve() {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        int timeout = -1;
        short events = POLLIN;
        {
            std::lock_guard guard(lock);
            timeout = pollTimeout(Clock::now());
            if (outputBlocked) {
                events |= POLLOUT;
            }
        }
        std::array<pollfd, 2> fds{{{pty.master(), events, 0}, {wake[0], POLLIN, 0}}};
        (void)::poll(fds.data(), fds.size(), timeout);
        if (stopping) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            DrainWake(wake[0]);
        }
        std::lock_guard guard(lock);
        const Clock::time_point now = Clock::now();
        if ((fds[0].revents & POLLIN) != 0) {
            const long n = pty.read(buffer.data(), buffer.size());
            if (n > 0) {
                receive(buffer.data(), static_cast<std::size_t>(n), now);
            } else if (n < 0) {
                hangUp();
                return;
            }
        }
        process(now);
        if (!serving) {
            return;
        }
    }
}

Simulator::Simulator(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Simulator::~Simulator() = default;

int Simulator::start() {
    return impl_->start();
}

void Simulator::stop() {
    impl_->stop();
}

const std::string& Simulator::portPath() const {
    return impl_->portPath;
}

// This also works before start, as long as the type was known.
bool Simulator::addFault(std::string_view fault) {
    std::lock_guard guard(impl_->lock);
    return impl_->instrument != nullptr && SimAddFault(impl_->instrument->faults, fault);
}

// Off whenever not serving. A radio module in command mode is reported instead of what the
// instrument runs.
SimMode Simulator::mode() const {
    std::lock_guard guard(impl_->lock);
    if (!impl_->serving) {
        return SimMode::Off;
    }
    return impl_->instrument->radio.commandMode ? SimMode::Radio : impl_->instrument->mode;
}

std::vector<std::uint8_t> Simulator::sensorMemory() const {
    std::lock_guard guard(impl_->lock);
    const SimInstrument* sensor =
        impl_->instrument ? impl_->instrument->relay.sensor.get() : nullptr;
    return sensor != nullptr ? sensor->memory.bytes() : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> Simulator::memory() const {
    std::lock_guard guard(impl_->lock);
    return impl_->instrument ? impl_->instrument->memory.bytes() : std::vector<std::uint8_t>{};
}

std::string Simulator::setting(std::string_view key) const {
    std::lock_guard guard(impl_->lock);
    return impl_->instrument ? impl_->instrument->setting(key) : std::string{};
}

void Simulator::setSetting(std::string_view key, std::string_view value) {
    std::lock_guard guard(impl_->lock);
    if (impl_->instrument) {
        // Inserts the key, or overwrites its value if it is already there.
        impl_->instrument->settings[std::string(key)] = std::string(value);
    }
}

std::vector<std::string> Simulator::commandsReceived() const {
    std::lock_guard guard(impl_->lock);
    return impl_->instrument ? impl_->instrument->commands : std::vector<std::string>{};
}

std::uint32_t Simulator::baud() const {
    std::lock_guard guard(impl_->lock);
    return impl_->instrument ? impl_->instrument->baud : 0;
}

bool Simulator::running() const {
    std::lock_guard guard(impl_->lock);
    return impl_->serving;
}

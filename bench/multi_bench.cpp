// Several instruments updated by one command: 1, 2, 4 and 8 paced simulated
// TCDs (1.03 to the embedded 1.04, settings kept), each a quenbsl-sim process
// of its own, updated by one real quenbsl-cli process with a --port for
// each. Prints the wall time of each command against the one-instrument
// time, and the CPU time quenbsl-cli itself used (user + system, from the
// kernel's account of the child), as a share of one core over the command.
// Aim: 8 within 1.15 times the time of one, under 5 % of one core.
//
//   quenbsl-multi-bench [COUNT...]   (default 1 2 4 8; the programs beside it)

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
    pid_t pid = -1;
    std::FILE* output = nullptr; // its stdout, for the simulator's PORT line
};

// Starts `program` with `args`; its stdout comes back through a pipe when
// `readOutput`, else goes to /dev/null with its stderr.
Child Start(const std::string& program, const std::vector<std::string>& args, bool readOutput) {
    int ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput && ::pipe(ends) == 0) {
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput) {
        ::close(ends[1]);
        child.output = ::fdopen(ends[0], "r");
    }
    return child;
}

// A paced TCD; its port from its first line, empty when it did not start.
std::string StartSim(const std::string& sim, std::vector<Child>* sims) {
    Child child = Start(sim,
                        {"--type", "TCD", "--version", "1.03", "--next-version", "1.04",
                         "--setting", "sn=BENCH-" + std::to_string(sims->size()), "--pace"},
                        true);
    char line[256] = "";
    if (child.output == nullptr || std::fgets(line, sizeof line, child.output) == nullptr) {
        return {};
    }
    sims->push_back(child);
    std::string port(line);
    port.erase(port.find_last_not_of("\r\n") + 1);
    return port.rfind("PORT ", 0) == 0 ? port.substr(5) : std::string();
}

void StopSims(std::vector<Child>& sims) {
    for (Child& sim : sims) {
        ::kill(sim.pid, SIGINT);
        ::waitpid(sim.pid, nullptr, 0);
        std::fclose(sim.output);
    }
    sims.clear();
}

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int exit = -1;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// One command updating `count` instruments.
Figures Measure(int count, const std::string& cli, const std::string& sim,
                const std::string& folder) {
    std::vector<Child> sims;
    std::vector<std::string> args = {"update", "--yes", "--log", folder + "/log.txt"};
    for (int n = 0; n < count; ++n) {
        const std::string port = StartSim(sim, &sims);
        if (port.empty()) {
            std::fprintf(stderr, "bench: the simulator did not start\n");
            StopSims(sims);
            return {};
        }
        args.insert(args.end(), {"--port", port});
    }
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const Child run = Start(cli, args, false);
    int status = 0;
    rusage usage{};
    ::wait4(run.pid, &status, 0, &usage);
    figures.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    figures.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    StopSims(sims);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string cli = (here / "quenbsl-cli").string();
    const std::string sim = (here / "quenbsl-sim").string();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1, 2, 4, 8};
    }
    char pattern[] = "/tmp/quenbsl-multi-bench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) {
        std::perror("bench: mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", folder, 1); // the data folder of the runs
    std::printf("quenbsl-cli update on N paced simulated TCDs at once (1.03 -> 1.04, settings "
                "kept),\none quenbsl-sim process each; load: the machine's 1-minute load average "
                "before the command.\n\n");
    std::printf("%3s %9s %9s %9s %11s %5s %5s\n", "N", "wall s", "x one", "CPU s", "CPU % core",
                "load", "exit");
    double one = 0;
    bool ok = true;
    for (const int count : counts) {
        double load = 0;
        ::getloadavg(&load, 1);
        const Figures figures = Measure(count, cli, sim, folder);
        if (one == 0) {
            one = figures.wallSeconds;
        }
        std::printf("%3d %9.2f %9.3f %9.3f %11.2f %5.2f %5d\n", count, figures.wallSeconds,
                    one > 0 ? figures.wallSeconds / one : 0.0, figures.cpuSeconds,
                    figures.wallSeconds > 0 ? 100.0 * figures.cpuSeconds / figures.wallSeconds
                                            : 0.0,
                    load, figures.exit);
        std::fflush(stdout);
        ok = ok && figures.exit == 0;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return ok ? 0 : 1;
}

#pragma once
// Runs the real executables: a quenbsl-sim process serving one instrument,
// and quenbsl-cli commands whose exit status and output the tests read.

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace programs {

struct Spawned {
    pid_t pid = -1;
    int output = -1; // read end of the child's stdout and stderr
};

// Starts `path`; its stdout and stderr come back through a pipe, or go to
// `terminal` (a pseudo-terminal's slave) when one is given.
inline Spawned Spawn(const std::string& path, const std::vector<std::string>& args,
                     int terminal = -1) {
    int pipeEnds[2] = {-1, -1};
    if (terminal < 0 && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const int output = terminal < 0 ? pipeEnds[1] : terminal;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Spawned child;
    const int error =
        posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (terminal >= 0) {
        if (error != 0) {
            throw std::runtime_error("cannot start " + path);
        }
        return child;
    }
    ::close(pipeEnds[1]);
    if (error != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + path);
    }
    child.output = pipeEnds[0];
    return child;
}

struct Result {
    int exitCode = -1;
    std::string output;
};

// A quenbsl-cli command (or another program) while it runs: the test reads its output as it comes
// and may signal it, as a user pressing Ctrl-C does.
class Running {
public:
    explicit Running(const std::vector<std::string>& args, const std::string& program = QUENBSL_CLI)
        : child_(Spawn(program, args)) {}
    ~Running() {
        if (child_.pid >= 0) {
            ::kill(child_.pid, SIGKILL);
            finish();
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Reads until the output holds `piece`; false when the command ended first.
    bool waitFor(const std::string& piece) {
        char buffer[256];
        while (output_.find(piece) == std::string::npos) {
            const ssize_t n = ::read(child_.output, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void signal(int number) { ::kill(child_.pid, number); }

    // Reads the rest of the output and waits for the command's end.
    Result finish() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(child_.output, buffer, sizeof buffer)) > 0;) {
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(child_.output);
        int status = 0;
        ::waitpid(child_.pid, &status, 0);
        child_.pid = -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output_};
    }

private:
    Spawned child_;
    std::string output_;
};

// Runs quenbsl-cli to the end.
inline Result Cli(const std::vector<std::string>& args) {
    return Running(args).finish();
}

// Whether the command's output holds `piece`.
inline bool Has(const Result& result, const std::string& piece) {
    return result.output.find(piece) != std::string::npos;
}

// A quenbsl-sim process; its port is the path from its first line.
class Sim {
public:
    explicit Sim(const std::vector<std::string>& args) {
        child_ = Spawn(QUENBSL_SIM, args);
        std::string line;
        char c = 0;
        while (::read(child_.output, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        if (line.rfind("PORT ", 0) != 0) {
            stop();
            throw std::runtime_error("quenbsl-sim did not start: " + line);
        }
        port_ = line.substr(5);
    }
    ~Sim() { stop(); }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    [[nodiscard]] const std::string& port() const { return port_; }

    // Stops it as a user would (Ctrl-C) and returns its exit status.
    int stop() {
        if (child_.pid < 0) {
            return exitCode_;
        }
        ::kill(child_.pid, SIGINT);
        int status = 0;
        ::waitpid(child_.pid, &status, 0);
        ::close(child_.output);
        child_.pid = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

private:
    Spawned child_;
    std::string port_;
    int exitCode_ = -1;
};

} // namespace programs

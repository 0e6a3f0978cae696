// quenbsl-cli on a terminal, as a user sees it: a pseudo-terminal of a given
// width (or one that does not say, with COLUMNS set), the progress line drawn
// on it, and Ctrl-C typed into it, which the terminal echoes as "^C".

#include "data_folder.h"
#include "programs.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

namespace {

using programs::Sim;

// quenbsl-cli with a pseudo-terminal for its stdin, stdout and stderr, as
// the controlling terminal of a session of its own (so that Ctrl-C typed
// into it reaches it as a terminal's interrupt).
class OnTerminal {
public:
    OnTerminal(const std::vector<std::string>& args, unsigned short columns,
               const std::string& columnsVariable) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Everything the child needs is made before the fork.
        std::vector<char*> argv{const_cast<char*>(QUENBSL_CLI)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string(*variable).rfind("COLUMNS=", 0) != 0) {
                variables.emplace_back(*variable);
            }
        }
        if (!columnsVariable.empty()) {
            variables.push_back("COLUMNS=" + columnsVariable);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(slave_, STDERR_FILENO);
            ::close(master_);
            ::close(slave_);
            ::execve(QUENBSL_CLI, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(slave_);
    }
    ~OnTerminal() {
        if (pid_ > 0) {
            finish();
        }
        ::close(master_);
    }
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // Reads what the terminal shows until `piece` appears; false when the
    // program ended first.
    bool waitFor(const std::string& piece) {
        while (shown_.find(piece) == std::string::npos) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }
    // Types on the terminal's keyboard.
    void type(const std::string& keys) {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads to the end; the exit status.
    int finish() {
        while (readSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    [[nodiscard]] const std::string& shown() const { return shown_; }

private:
    bool readSome() {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, 60000) <= 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false; // EIO once the program and its terminal have gone
        }
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
};

// Each progress drawing: the text after a carriage return up to the next
// control character.
std::vector<std::string> ProgressDrawings(const std::string& shown) {
    std::vector<std::string> drawings;
    for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at)) {
        ++at;
        const std::size_t end = shown.find_first_of("\r\n\033", at);
        const std::string drawn = shown.substr(at, end - at);
        if (drawn.rfind("Erasing", 0) == 0 || drawn.rfind("Writing", 0) == 0) {
            drawings.push_back(drawn);
        }
    }
    return drawings;
}

struct Width {
    const char* name;
    unsigned short terminal; // what the terminal reports; 0 says nothing
    const char* columns;     // $COLUMNS; "" unset
    std::size_t limit;
};

void PrintTo(const Width& width, std::ostream* out) {
    *out << width.name;
}

class NarrowTerminal : public ::testing::TestWithParam<Width> {};

// The progress line is fitted to the width the terminal reports, or to
// $COLUMNS when it reports none: it never reaches the last column.
TEST_P(NarrowTerminal, NeverWrapsTheProgressLine) {
    const Width& width = GetParam();
    DataFolder data;
    Sim sim({"--type", "TCD"});
    OnTerminal cli({"flash", "--port", sim.port(), "--log", data.file("log.txt")}, width.terminal,
                   width.columns);
    EXPECT_EQ(cli.finish(), 0) << cli.shown();
    const std::vector<std::string> drawings = ProgressDrawings(cli.shown());
    ASSERT_GT(drawings.size(), 4U) << cli.shown();
    for (const std::string& drawn : drawings) {
        EXPECT_LT(drawn.size(), width.limit) << drawn;
    }
    EXPECT_NE(cli.shown().find("100%"), std::string::npos) << cli.shown();
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowTerminal,
                         ::testing::Values(Width{"Terminal40", 40, "", 40},
                                           Width{"Terminal60", 60, "", 60},
                                           Width{"Columns40", 0, "40", 40},
                                           Width{"Columns60", 0, "60", 60}),
                         [](const auto& param) { return std::string(param.param.name); });

// Ctrl-C typed in the middle of the write: the terminal echoes "^C" where the
// cursor stood, and every word that follows starts on a line of its own.
TEST(CliTerminal, CtrlCStartsTheNextWordsOnALineOfTheirOwn) {
    DataFolder data;
    Sim sim({"--type", "TCD", "--pace"});
    OnTerminal cli({"flash", "--port", sim.port(), "--log", data.file("log.txt")}, 80, "");
    ASSERT_TRUE(cli.waitFor("Writing  [")) << cli.shown();
    cli.type("\x03");
    EXPECT_EQ(cli.finish(), 130) << cli.shown();
    const std::string& shown = cli.shown();
    for (const char* words : {"Stopping at the next safe point", "Stopped while writing"}) {
        const std::size_t at = shown.find(words);
        ASSERT_NE(at, std::string::npos) << shown;
        ASSERT_GT(at, 0U);
        EXPECT_EQ(shown[at - 1], '\n') << words << ":\n" << shown;
    }
    EXPECT_EQ(shown.find("^CStopping"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[Error -40]"), std::string::npos) << shown;
}

} // namespace

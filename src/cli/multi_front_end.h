#pragma once
// The front end of one port's run in an update on several ports: it renders
// on the shared board (cli/multi_board.h) and never asks: a question is
// answered OK by --yes, otherwise Cancel, and the board's table says which.

#include "cli/multi_board.h"

#include "update/app_state.h"
#include "update/front_end.h"

#include <atomic>
#include <functional>

class PortFrontEnd : public UpdateFrontEnd {
public:
    // `state` is the run's, read only from the run's own thread (in its
    // reports) for the instrument, serial number and versions it shows; its
    // keepRunning is made false once `interrupted` says so (Ctrl-C).
    PortFrontEnd(MultiBoard* board, std::size_t index, UpdateState* state, bool yes,
                 std::function<bool()> interrupted);

    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void setStatus(std::string_view text) override;
    void hideStatus() override {}
    void setProgress(int position) override;
    void setConnectLabel(std::string_view) override {}
    void step(UpdateStep step, std::uint32_t done, std::uint32_t total) override;
    void controlsBack() override {}
    void pump(unsigned maxWaitMs) override;

    // A remark about this port (stderr, prefixed with the port).
    void remark(const std::string& text);
    // Whether a question was answered Cancel (no --yes).
    [[nodiscard]] bool refusedQuestion() const { return refused_; }

private:
    // Copies what the run knows of its instrument into the row.
    void observe(PortRow& row) const;

    MultiBoard* board_;
    std::size_t index_;
    const UpdateState* state_;
    std::atomic<bool>* keepRunning_;
    bool yes_;
    std::function<bool()> interrupted_;
    bool refused_ = false;
    int shownTens_ = 0; // off a terminal: the last tenth of the bar printed
};

// A version number as the instrument shows it: 104 -> "1.04"; the loader's
// stand-in version -> "loader".
std::string VersionWords(std::uint32_t version);

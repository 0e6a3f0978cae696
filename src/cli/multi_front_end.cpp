/*
 * Adapts the update front-end callbacks of one port's run into calls on the shared MultiBoard.
 * Status, progress and step reports refresh the port's row through observe(), which copies the
 * instrument, serial number and old version from the run's UpdateState. Notices and questions are
 * printed through the board's say(). pump() is where an interrupt request turns into this run's
 * keepRunning flag being set to false. VersionWords formats versions for the row and the table.
 */
#include "cli/multi_front_end.h"

#include "update/update_constants.h"

#include <chrono>
#include <thread>

namespace {

// Caps each pump() sleep at 100 ms, so a Ctrl-C is noticed quickly even when the caller allows a
// long wait.
constexpr unsigned kPumpSliceMs = 100;

std::string Block(std::string_view title, std::string_view text) {
    // Produces "[title]\ntext".
    std::string block = "[";
    block.append(title).append("]\n").append(text);
    return block;
}

} // namespace

std::string VersionWords(std::uint32_t version) {
    if (version == kReplacedVersion) { // the identity of an instrument found in its loader
        return "loader";
    }
    char text[16];
    // Splits the number into hundreds, tens and units: 104 -> "1.04", and 1203 -> "12.03".
    std::snprintf(text, sizeof text, "%u.%u%u", version / 100, version / 10 % 10, version % 10);
    return text;
}

PortFrontEnd::PortFrontEnd(MultiBoard* board, std::size_t index, UpdateState* state, bool yes,
                           std::function<bool()> interrupted)
    : board_(board), index_(index), state_(state), keepRunning_(&state->hooks.keepRunning),
      yes_(yes), interrupted_(std::move(interrupted)) {}

void PortFrontEnd::observe(PortRow& row) const {
    const UpdateState& state = *state_;
    const DeviceIdentity& identity = state.deviceIdentity;
    // The identified type's name is used first, and otherwise the name the run recorded.
    row.instrument = identity.type != DeviceType::Unknown ? std::string(identity.name.view())
                                                          : state.instrumentName;
    // Takes the first non-empty serial number from the instrument info, then the device info, then
    // the journal.
    for (const std::string_view serial : {state.profile.instrumentInfo.serialNumber.view(),
                                          state.profile.deviceInfo.serialNumber.view(),
                                          std::string_view(state.journal.serialNumber)}) {
        if (!serial.empty()) {
            row.serial = serial;
            break;
        }
    }
    // The old version is recorded once, only while the instrument is still on its old firmware and
    // its version is known, so later reports do not overwrite it.
    if (state.instrumentState == InstrumentState::OldFirmware && identity.version != 0 &&
        row.oldVersion.empty()) {
        row.oldVersion = VersionWords(identity.version);
    }
}

void PortFrontEnd::notice(std::string_view text, std::string_view title, NoticeKind /*kind*/) {
    board_->say(index_, Block(title, text));
}

bool PortFrontEnd::ask(std::string_view text, std::string_view title) {
    // The answer is fixed by --yes, so this never waits for input.
    const std::string answer = yes_ ? "OK" : "Cancel";
    const std::string why =
        yes_ ? "--yes" : "questions are not asked with several ports; --yes answers OK";
    board_->say(index_, Block(title, text) + "\n(" + answer + ": " + why + ")");
    // Each question is appended to the row, with several joined by "; " for the summary.
    board_->update(index_, [&](PortRow& row) {
        row.question += (row.question.empty() ? "" : "; ") + std::string("asked \"") +
                        std::string(title) + "\": " + answer + " (" + why + ")";
    });
    // refused_ stays true once any question is answered Cancel. Report uses it to call the failure
    // "cancelled".
    refused_ = refused_ || !yes_;
    return yes_;
}

void PortFrontEnd::setStatus(std::string_view text) {
    // Every status report refreshes the row, so it picks up instrument details as the run learns
    // them.
    board_->update(index_, [&](PortRow& row) { observe(row); });
    board_->status(index_, std::string(text));
}

void PortFrontEnd::setProgress(int position) {
    board_->update(index_, [&](PortRow& row) {
        observe(row);
        row.percent = position;
    });
    // Off a terminal a line at each tenth the bar gains, so that a log shows
    // the run moving without a line per report (and no "0%" after a failure).
    if (const int tens = position / 10; tens > shownTens_) {
        shownTens_ = tens;
        board_->status(index_, std::to_string(tens * 10) + "%");
    }
}

void PortFrontEnd::step(UpdateStep step, std::uint32_t /*done*/, std::uint32_t /*total*/) {
    board_->update(index_, [&](PortRow& row) {
        observe(row);
        row.step = UpdateStepName(step);
    });
}

void PortFrontEnd::pump(unsigned maxWaitMs) {
    // keepRunning_ belongs to this port's run, and exchange(false) is true only on the call that
    // flips it. Every port flips its own flag, while sayOnce keeps the message to a single copy
    // across all ports.
    if (interrupted_ && interrupted_() && keepRunning_->exchange(false)) {
        // Each run sees it at its own next report or wait; the words are said once.
        board_->sayOnce("Stopping every run at its next safe point; a second Ctrl-C ends the "
                        "program at once. Saved settings are kept either way.");
    }
    // The sleep is the smaller of maxWaitMs and 100 ms; a wait of 0 does not sleep at all.
    const unsigned slice = maxWaitMs < kPumpSliceMs ? maxWaitMs : kPumpSliceMs;
    if (slice > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

void PortFrontEnd::remark(const std::string& text) {
    board_->say(index_, text);
}

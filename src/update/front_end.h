#pragma once
// What an update run needs from the program showing it. The window and
// quenbsl-cli implement it; tests implement it with a recorder. A run may
// call it from a worker thread: an implementation that owns a window passes
// each call over to its own thread and waits for it where an answer is due.

#include "update/update_step.h"

#include <cstdint>
#include <string>
#include <string_view>

// The kinds of ShowMessageBox: the dialog type and the sound played first.
enum class NoticeKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Plain = 4 };

class UpdateFrontEnd {
public:
    virtual ~UpdateFrontEnd() = default;

    // A notice with one OK button; returns when the user has closed it.
    virtual void notice(std::string_view text, std::string_view title, NoticeKind kind) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool ask(std::string_view text, std::string_view title) = 0;
    // The status line: shown with `text`, or hidden.
    virtual void setStatus(std::string_view text) = 0;
    virtual void hideStatus() = 0;
    // The progress bar, 0 to 100.
    virtual void setProgress(int position) = 0;
    // The line that tells whether the instrument may be disconnected.
    virtual void setConnectLabel(std::string_view text) = 0;
    // The run has entered `step`, or moved on within it: `done` of `total`
    // bytes while erasing and writing, 0 of 0 where a step has no measure.
    // Steps come in the order the run takes them.
    virtual void step(UpdateStep step, std::uint32_t done, std::uint32_t total);
    // The run has ended: Start, Close, the port choice and the menu work again.
    virtual void controlsBack() = 0;
    // Serves the front end's pending events for at most `maxWaitMs`; the
    // default has none to serve and only waits.
    virtual void pump(unsigned maxWaitMs);
};

#pragma once
// The screen of an update on several ports at once. On a terminal: one line
// per port, redrawn in place (port, instrument, serial number, step,
// percent), with notices printed above them; off a terminal: plain lines,
// each prefixed with its port. At the end a table of every port's outcome.
// The runs report from their own threads; every call takes the board's lock.

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What the board shows of one port.
struct PortRow {
    std::string port;
    std::string instrument;
    std::string serial;
    std::string oldVersion; // before the update: "1.03", "loader"
    std::string newVersion; // after a successful one
    std::string step;       // the step's name, or the last status line
    int percent = 0;
    // The end.
    bool finished = false;
    unsigned seconds = 0;
    std::string result;   // "updated", "failed [Error -40]", ...
    std::string where;    // after a failure: where the instrument is
    std::string question; // a question and how it was answered
};

class MultiBoard {
public:
    // `quiet`: neither live lines nor status lines; notices and the table stay.
    MultiBoard(const std::vector<std::string>& ports, bool terminal, bool quiet);

    // Changes the row of port `index` under the lock; the terminal shows it
    // at the next redraw().
    void update(std::size_t index, const std::function<void(PortRow&)>& change);
    // A status line of a port: printed at once off a terminal ("PORT: text").
    void status(std::size_t index, const std::string& text);
    // A notice or remark of a port (stderr), above the live lines on a terminal.
    void say(std::size_t index, const std::string& text);
    // A remark for every port, said once.
    void sayOnce(const std::string& text);
    // Draws the live lines again where they were (terminal only).
    void redraw();
    // Ends the live lines and prints the table of outcomes (stdout).
    void summary();
    [[nodiscard]] std::vector<PortRow> rows() const;

private:
    void eraseLive();
    void drawLive();
    std::string liveLine(const PortRow& row) const;

    mutable std::mutex mutex_;
    std::vector<PortRow> rows_;
    bool terminal_;
    bool quiet_;
    int drawn_ = 0;        // live lines on the screen
    bool changed_ = false; // since the last redraw
    bool saidOnce_ = false;
};

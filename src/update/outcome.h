#pragma once
// What ended a run, typed: the layer whose status it is, the status, and the
// operating system's failure when the system refused the port. The lower
// layers keep returning their signed statuses; the update sequences turn one
// into an Outcome where they put it into words, so that a status is never
// read in another layer's numbering and a port held by another program is
// never told as a cable fault.

#include "update/update_texts.h"

#include "transport/serial_channel.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class StatusLayer : std::uint8_t {
    Serial,
    Device,
    Profile,
    SettingsFile,
    Loader,
    Sdi12,
    Update
};

struct Outcome {
    StatusLayer layer = StatusLayer::Update;
    int code = 0;       // the layer's status: 1 success, negative a failure
    SystemError system; // kind None when the system refused nothing
};

// A status of `layer` met on `channel`: a refusal of the operating system
// (kSerialSystemError, which no other layer's status shares) is the serial
// layer's and carries the channel's record.
Outcome OutcomeOf(StatusLayer layer, int code, const SerialChannel& channel);
// The status of a connection to the normal firmware (QPConnect): the
// profile's own refusals, the port's, or the command protocol's.
Outcome ConnectOutcome(int status, const SerialChannel& channel);
// The status of reading the settings to save them (QPCollectVerified): the
// settings file's when no two readings agreed, else the command protocol's.
Outcome CollectOutcome(int status, const SerialChannel& channel);
// The status of a settings restore (QPRestoreInfo): the settings file's when
// the file could not be opened, the profile's for a refused serial number,
// else the command protocol's.
Outcome RestoreOutcome(int status);

// The port fault behind the outcome; None unless the port itself failed.
SerialFault OutcomePortFault(const Outcome& outcome);

// The number a message box shows: the status, or for a refusal of the
// operating system its number negated, as these boxes have always shown it.
int OutcomeBoxCode(const Outcome& outcome);

// What the status means, in a few words (for the log); empty for a status
// the table does not know.
std::string_view OutcomeMeaning(const Outcome& outcome);

// The one sentence that says why a run (or a connection) failed and what the
// user can do about it, the same in every front end and command: for a port
// that failed the port's own sentence (in use by another program, not a
// serial port, a folder, no such port, no permission), else the advice of the
// status's table entry, with the port and the instrument's name filled in.
std::string OutcomeSentence(const Outcome& outcome, const TextNames& names);

#pragma once
// What the update sequences tell the user, through the front end: the names a
// text is built from, a status line, an error box and an OK/Cancel question.

#include "update/app_state.h"
#include "update/update_texts.h"

#include <string>
#include <string_view>

// The caption, the instrument's name and the port's display name of `state`.
TextNames Names(const UpdateState& state);

// Shows `text` in the status line and lets the front end repaint.
void Status(UpdateState& state, const std::string& text);

// Shows `box` as an error and returns `code`, so a step can end with it.
int ErrorBox(UpdateState& state, const BoxText& box, int code);
// The same for a step that ends the run because of `cause`, a lower layer's
// status, kept as the run's outcome.
int ErrorBox(UpdateState& state, const BoxText& box, const Outcome& cause, int code);

// The loader error text (with the box code of `cause`) under `title`; ends
// the run with `cause` and returns its code.
int LoaderErrorBox(UpdateState& state, std::string_view title, const Outcome& cause);

// True when the user answers OK.
bool Ask(UpdateState& state, const BoxText& box);

#pragma once
// quenbsl-cli update on several ports at once: one run per port, each in a
// thread of its own with its own update state (contexts, link, loader), all
// with the command's options; the settings of each kept apart
// (update/settings_claims.h); one error log; a board that shows every port
// and a table of outcomes at the end. Only Ctrl-C is shared: it stops every
// run at its next safe point.

#include "cli/arguments.h"
#include "cli/update_run.h"

#include <string>
#include <vector>

// Runs `options.sequence` on each of `ports` (two or more, all different)
// with the options of `args`. The exit status is the worst of the ports':
// 0 when every one succeeded; then, rising, 3 (settings not all back), 1
// (failed), 130/143 (stopped by Ctrl-C or SIGTERM).
int RunSeveralPorts(const Arguments& args, const CliRunOptions& options,
                    const std::vector<std::string>& ports);

// The ports of a --ports-from file: one a line; blank lines and lines
// starting with '#' are skipped, blanks around a name trimmed. False with
// `problem` set when the file cannot be read.
bool ReadPortsFile(const std::string& path, std::vector<std::string>* ports, std::string* problem);

// Which of two exit statuses is worse (the one a command of several runs ends with).
int WorseExit(int a, int b);

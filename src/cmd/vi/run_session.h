// The parts of an editing session that are the same on every platform: what
// the editor does between the platform's set-up and its tear-down.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string_view>

#include "cmd/vi/run.h"
#include "pembit/core/editor.h"
#include "pembit/core/stop.h"
#include "pembit/storage/recovery.h"

namespace pembit::cmd {

// `vi -r` alone: the files with recovery copies, or "No files to recover.";
// returns the exit status.
int listRecovery(std::ostream& out, std::ostream& err);
// Whether the list shows a path as it is: one that holds no control
// character, line end or byte that is not UTF-8, and does not begin with a
// double quote (the quoted form's mark). Any other is shown quoted.
bool listedPlain(std::string_view path);

// What the platform gives an editing session; every piece outlives it.
struct SessionParts {
  Screen* terminal;
  Files* files;
  Shell* shell;
  RecoveryCopies* copies;
  Clipboard* clipboard;
  StopRequest* ending;  // set when the terminal goes away
  // Stops the platform's watcher of the ending notifications and closes the
  // terminal; runs before any message is written.
  std::function<void()> release;
  // For `vi -`: what standard input gave, read before the terminal opened.
  StandardInput* input = nullptr;
};

// The session from the first load to the exit status: builds the editor with
// the vi and ex commands over the platform's parts, loads the first file
// (recovering it in recover mode), runs the start-up commands and the command
// loop, and turns the outcome into the exit status with its messages.
int runSession(const SessionParts& parts, const Invocation& inv, std::ostream& err);

}  // namespace pembit::cmd

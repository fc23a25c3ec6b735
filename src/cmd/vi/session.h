// The parts of an editing session that are the same on every platform: what
// the editor does between the platform's set-up and its tear-down.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "cmd/vi/run.h"
#include "pembit/editor.h"
#include "pembit/stop.h"

namespace pembit::cmd {

// `vi -r` alone: the files with recovery copies, or "No files to recover.";
// returns the exit status.
int listRecovery(std::ostream& out, std::ostream& err);

// The session from the first load to the exit status: loads the first file
// (recovering it in recover mode), runs the start-up commands and the command
// loop, and turns the outcome into the exit status with its messages.
// `release` stops the platform's watcher of the ending notifications and
// closes the terminal, before any message is written; `ending` tells whether
// the terminal went away meanwhile.
int runSession(std::unique_ptr<Editor> ed, const Invocation& inv, const StopRequest& ending,
               const std::function<void()>& release, std::ostream& err);

}  // namespace pembit::cmd

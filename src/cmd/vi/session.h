// The parts of an editing session that are the same on every platform: what
// the editor does between the platform's set-up and its tear-down.
#pragma once

#include <memory>
#include <ostream>

#include "cmd/vi/run.h"
#include "pembit/editor.h"

namespace pembit::cmd {

// `vi -r` alone: the files with recovery copies, or "No files to recover.";
// returns the exit status.
int listRecovery(std::ostream& out, std::ostream& err);

// Loads the first file named, recovering it in recover mode; nothing to do
// when no file was named.
[[nodiscard]] Status loadFirst(Editor& ed, const Invocation& inv);

// Read-only mode, the files-given message, then the start-up commands: the
// first that fails ends the list, without a word, and the editor starts as
// far as the commands went.
void startUp(Editor& ed, const Invocation& inv);

// The exit status of the command loop's result, with its messages.
int exitStatus(const Editor& ed, const Status& result, std::ostream& err);

// The editor's end when the process ends next: its text and history are not
// given back line by line (a large file's lines take a noticeable time to
// free), since the system takes the process's memory at once. Builds with a
// leak checker free them as usual.
void endWithProcess(std::unique_ptr<Editor> ed);

}  // namespace pembit::cmd

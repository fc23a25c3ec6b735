// The terminal device on POSIX systems: a tty in raw mode, read as bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corvane/term/cell_screen.h"

namespace corvane::term {

// Standard input and output when both are terminals, else /dev/tty. Puts the
// device in raw mode: no echo, no line editing, no signal keys.
Result<std::unique_ptr<tty>> openPosixTTY();
// The same over given descriptors (for tests on a pseudo-terminal).
Result<std::unique_ptr<tty>> openPosixTTY(int in, int out);

// The bytes a crash sends to give the terminal back, signal-safe: those of a
// normal exit that showed a cursor shape, with mouse reports and bracketed
// paste on.
std::string_view crashRestoreBytes();

// The terminal the editor runs on: the cell screen over the POSIX device with
// the built-in description, 16 colours (none when NO_COLOR is set), cursor
// shapes and mouse reports.
Result<std::unique_ptr<Terminal>> Open();

}  // namespace corvane::term

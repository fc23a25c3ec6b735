// The terminal device on POSIX systems: a tty in raw mode, read as bytes.
#pragma once

#include <memory>
#include <string>

#include "corvane/term/screen.h"

namespace corvane::term {

struct OpenTTYResult {
  std::unique_ptr<tty> device;
  MaybeError err;
};

// Standard input and output when both are terminals, else /dev/tty. Puts the
// device in raw mode: no echo, no line editing, no signal keys.
OpenTTYResult openPosixTTY();
// The same over given descriptors (for tests on a pseudo-terminal).
OpenTTYResult openPosixTTY(int in, int out);

struct OpenResult {
  std::unique_ptr<Terminal> terminal;
  MaybeError err;
};

// The terminal the editor runs on: the cell screen over the POSIX device with
// the built-in description, 16 colours (none when NO_COLOR is set), cursor
// shapes and mouse reports.
OpenResult Open();

}  // namespace corvane::term

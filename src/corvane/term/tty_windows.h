// The terminal device on Windows: the console in virtual-terminal mode for
// output, read as input records (keys with their modifiers, the mouse).
#pragma once

#include <memory>

#include "corvane/term/cell_screen.h"

namespace corvane::term {

// The console of the standard handles, else CONIN$ and CONOUT$; the input in
// window and extended mode (with mouse records when `mouse`), the output in
// VT mode with the UTF-8 code page. The device puts all three back on Restore.
Result<std::unique_ptr<tty>> openTTY(bool mouse);

// The terminal the editor runs on: the cell screen over the console with the
// built-in description, 16 colours (none when NO_COLOR is set), cursor
// shapes, Alt taps, and the mouse from the input records.
Result<std::unique_ptr<Terminal>> Open();

}  // namespace corvane::term

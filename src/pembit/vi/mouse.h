// The mouse: a left click puts the cursor on the character under the pointer,
// the wheel moves it three lines. Not a command: no count, nothing for ".".
#pragma once

#include <optional>

#include "pembit/core/editor.h"

namespace pembit::vi {

// Acts on one mouse event (only while the first key of a command, or a key
// in insert mode, is awaited).
void mouse(Editor& e, const corvane::screen::Event& ev);

// The buffer position shown at screen cell (x, y), following the layout the
// screen shows; nothing on the status row or on a line cut off at the bottom.
std::optional<pos> posAtCell(Editor& e, int x, int y);

// Settles the cursor after the mouse moved it: into its line (outside insert
// mode) and the sticky column onto it.
void moved(Editor& e);

}  // namespace pembit::vi

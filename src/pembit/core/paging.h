// Output read a screenful at a time: lines wrapped at the screen's width and
// shown at the bottom of the screen over the editor's display, above a
// prompt, with the keys that page back and forth through them. The ex output
// and a message too wide for the message row are shown this way.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pembit/core/editor.h"

namespace pembit {

inline constexpr std::string_view kMorePrompt = "-- More --";
inline constexpr std::string_view kContinuePrompt = "Press ENTER or type command to continue";

// At a continue prompt, Ctrl-B, Ctrl-U and PageUp scroll back, Ctrl-F,
// Ctrl-D and PageDown forward: the rows to move by (a page or half of one,
// negative going back), or nothing for every other key.
std::optional<std::int64_t> scrollRows(Code k, std::int64_t page);

// Whether the key just leaves a continue prompt; any other key is the next
// command's first key.
bool dismissesPrompt(Code k);

// Shows the lines a page at a time, each wrapped at the screen's width, with
// "-- More --" while rows follow ("q" ends there, any other key shows the
// next page) and the continue prompt under the last page. `attr` marks every
// row (an error's reverse video). Returns with the message line cleared.
void pageOutput(Editor& e, std::span<const std::string> lines, corvane::screen::Attr attr = 0);

// A message wider than the message row, as a command left it, shown whole
// over as many rows as it needs with the continue prompt. A file message
// stays on one row (reading a file never asks for a key), where drawing
// shortens it.
void showWholeMessage(Editor& e);

}  // namespace pembit

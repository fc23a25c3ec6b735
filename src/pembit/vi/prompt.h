// The prompt line: a line of text typed on the bottom row after ":", "/",
// "?" or "!", edited at its cursor, with the prompt's history on Up and
// Down and, at ":", completion with Tab.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "pembit/core/editor.h"

namespace pembit::vi {

struct lineInput {
  std::string text;  // UTF-8; empty when cancelled
  bool ok = false;   // accepted with Enter rather than cancelled
};

// The text being typed and its cursor, a character index.
struct promptLine {
  std::u32string text;
  std::size_t cur = 0;
  // The keys that move the cursor or delete (Left, Right, Home or Ctrl-B,
  // End or Ctrl-E, Delete, Backspace, Ctrl-W and Ctrl-U before the
  // cursor): false for any other key.
  bool edit(Code k);
  void insert(std::u32string_view s);
};

// Up and Down through a prompt's lines: only those that start with what was
// typed before the first Up; Down past the newest gives that back.
struct promptRecall {
  bool walking = false;
  std::u32string typed;
  std::size_t at = 0;
  // False when no line is left that way (the line stays as it is).
  bool step(promptLine& line, const std::deque<std::string>& lines, bool back);
};

// Reads a line shown after `prompt`, starting with `initial` already typed.
// An accepted line joins the prompt's history.
lineInput readLineWith(Editor& e, std::string_view prompt, std::string_view initial);

}  // namespace pembit::vi

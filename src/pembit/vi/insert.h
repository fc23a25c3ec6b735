// Insert mode: typed keys become text until Escape; a count repeats what was
// typed, in one piece when it was plain typing.
#pragma once

#include <span>
#include <string>

#include "pembit/editor.h"

namespace pembit::vi {

// Above this many replayed keys a counted insertion is done once only.
inline constexpr long kMaxReplayed = 100000;

// Runs one insertion; `kind` is the starting command ("i", "a", "A", "I",
// "o", "O", "c"), of which "o" and "O" open a line first. The caller has
// placed the cursor.
void insert(Editor& e, long count, char32_t kind);
// Opens a line below the cursor's (above with `above`) and moves onto it.
void openLine(Editor& e, bool above);
// What one key does in insert mode (Escape and Ctrl-V are insert's own).
void insertKey(Editor& e, Code k);
void insertRune(Editor& e, char32_t r);

// The text that a list of keys types, and whether the list is plain typing
// at all (no key that edits or moves).
struct typed {
  std::u32string text;
  bool plain = false;
};
typed typedText(const Editor& e, std::span<const Code> keys);

}  // namespace pembit::vi

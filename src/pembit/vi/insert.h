// Insert mode: typed keys become text until Escape; a count repeats what was
// typed, in one piece when it was plain typing.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pembit/core/editor.h"

namespace pembit::vi {

// Above this many replayed keys a counted insertion is done once only.
inline constexpr std::int64_t kMaxReplayed = 100000;

// Runs one insertion; `kind` is the starting command ("i", "a", "A", "I",
// "o", "O", "c"), of which "o" and "O" open a line first. The caller has
// placed the cursor.
void insert(Editor& e, std::int64_t count, char32_t kind);
// Opens a line below the cursor's (above with `above`) and moves onto it.
void openLine(Editor& e, bool above);
// What one key does in insert mode (Escape and Ctrl-V are insert's own).
void insertKey(Editor& e, Code k);
void insertRune(Editor& e, char32_t r);
// A key that types its own character, a printable one, in insert mode and
// at the prompt alike.
constexpr bool typesItself(Code k) {
  return k >= 0x20 && k <= 0x10FFFF && k != 0x7F;
}
// Types characters at the cursor, in one change of its line.
void insertRunes(Editor& e, std::u32string_view text);

// The text that a list of keys types, and whether the list is plain typing
// at all (no key that edits or moves).
struct typed {
  std::u32string text;
  bool plain = false;
};
typed typedText(const Editor& e, std::span<const Code> keys);

}  // namespace pembit::vi

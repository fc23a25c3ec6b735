// Keys written as text: the lhs and rhs of maps and abbreviations, where a
// key is typed as itself (a control character put in with Ctrl-V is that
// key) or named in angle brackets, and the keys a register holds for «@».
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/screen/vocabulary.h"

namespace pembit {

using corvane::screen::Code;

// The keys of a map's side. Names are case-insensitive: <Esc>, <CR> (also
// <Enter>, <Return>), <NL>, <Tab>, <BS>, <Del>, <Space>, <Bar>, <lt>,
// <Bslash>, <Up>, <Down>, <Left>, <Right>, <Home>, <End>, <PageUp>,
// <PageDown>, <Insert>, <F1>…<F12>, and <C-x> for Ctrl with x (or with a
// named key). Anything else in angle brackets is the characters it is.
std::vector<Code> parseKeys(std::string_view text);
// The keys as the map listing shows them: printable characters as
// themselves, every other key by its name.
std::string keyNames(std::span<const Code> keys);

// The key a character stands for when typed: a control character is the
// Ctrl key that gives it (13 is Enter, 27 Escape, 9 Tab, 127 Backspace).
Code keyOfChar(char32_t c);
// Register text for keys and back: characters as they are, control keys as
// the control characters they type, and the keys that type nothing (the
// arrows, the function keys, a paste's marks) as characters of a private
// area, so that what «q» records runs again exactly.
std::string keysText(std::span<const Code> keys);
std::vector<Code> textKeys(std::string_view utf8);

}  // namespace pembit

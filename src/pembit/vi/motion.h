// Motions: the keys that name a position in the buffer. Normal mode moves the
// cursor to the target with moveTo; operators take the span from the cursor to
// the target. The word scanner, character search and bracket matching that the
// motions rest on live here too, as does the sticky column of vertical moves.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pembit/core/editor.h"

namespace pembit::vi {

// What a motion names. When `ok` is false nothing else is meaningful.
struct motionResult {
  pos to;
  bool linewise = false;   // an operator takes whole lines
  bool inclusive = false;  // a characterwise span includes the character at its end
  bool jump = false;       // the position left is remembered in prevMark
  bool keepCol = false;    // vertical: the column comes from the sticky column
  bool toEnd = false;      // wantEnd becomes this
  bool ok = false;
};

// A normal-mode key and what it does, for help.
struct keyHelp {
  Code key;
  std::string_view desc;
};
// The motions in table order.
std::vector<keyHelp> motionHelp();

// Whether `code` is a key that motion interprets.
bool isMotion(Code code);

// Interprets one motion key; reads any further keys it needs (the character
// after "f", a mark name, the second "g") through Editor::key. `count` is 0
// when none was typed; `op` is the pending operator ("c", "d", ...) or 0.
// Changes no text and leaves the cursor alone; "H", "M" and "L" may scroll.
motionResult motion(Editor& e, Code code, std::int64_t count, char32_t op);

// Moves the cursor to a successful motion's target and updates the sticky
// column (or, for a vertical motion, takes the column from it).
void moveTo(Editor& e, const motionResult& r);

// The column on `line` under the sticky column (the end of the line after "$").
CharIndex colForWant(const Editor& e, LineIndex line);

// The screen column at which character `col` of `line` starts; past the end,
// the line's width in cells.
CellIndex screenColOf(const Editor& e, LineIndex line, CharIndex col);

// Word classes. A word is a run of positions of one class; blanks and line
// ends separate words. With `big` every non-blank is punct, so a big word is
// any run of non-blanks.
enum class charClass { blank = 0, punct = 1, word = 2 };

// "_", Unicode letters and decimal digits.
bool isWordChar(char32_t r);
charClass classOf(const Editor& e, pos p, bool big);

// The word scanners move `p` in place and tell whether they succeeded; on
// failure `p` holds the position they reached. With `stopAtEol` the last pass
// of fwdWord stops at the end of its line (an operator keeps the line break).
bool fwdWord(const Editor& e, pos& p, std::int64_t count, bool big, bool stopAtEol);
bool bckWord(const Editor& e, pos& p, std::int64_t count, bool big);
// With `stay`, a word that ends right after `p` ends the first pass ("cw").
bool endWord(const Editor& e, pos& p, std::int64_t count, bool big, bool stay);
// Move `p` over positions of class `k`; true when they ran into the end
// (start) of the buffer still inside `k`.
bool skipFwd(const Editor& e, pos& p, charClass k, bool big);
bool skipBack(const Editor& e, pos& p, charClass k, bool big);

// The bracket matching the first bracket at or after the cursor on its line.
std::optional<pos> matchBracket(const Editor& e);

// The column of the count-th `c` in the cursor's line for `kind` "f", "F",
// "t" or "T"; `again` for the repeats ";" and ",", which step past an
// occurrence that "t" or "T" stopped in front of.
std::optional<CharIndex> find(const Editor& e, char32_t kind, char32_t c, std::int64_t count, bool again);

}  // namespace pembit::vi

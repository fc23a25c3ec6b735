// How characters and lines look on the screen: the cells of a character, the
// cells of a line with tabs expanded, and how a line wraps onto rows.
#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/text/line.h"
#include "pembit/text/position.h"

namespace pembit {

using corvane::screen::Attr;
using corvane::screen::Cell;
using Cells = std::vector<Cell>;

// A cell in the terminal's default colours.
constexpr Cell cell(char32_t r, Attr a = 0) { return Cell{r, 0, 0, a}; }

bool isWide(char32_t r);
// Whether r takes no cell of its own: combining marks, the joiners,
// variation selectors, conjoining Hangul vowels and finals, prepended
// concatenation marks. As in a terminal, it joins the cell before it.
bool isZeroWidth(char32_t r);
// Whether r always shows escaped, as <2028>: the line and paragraph
// separators, the other format characters, unassigned code points. Raw, a
// terminal would give it no cell, or move the cursor. The decisions and
// their reasons: celltable.inc.
bool isEscaped(char32_t r);
// The cells of a character on its own, and their count; a zero-width
// character so has nothing to join and shows escaped, as <200b>.
int runeWidth(char32_t r);
Cells runeCells(char32_t r, Attr a = 0);
void appendRuneCells(Cells& out, char32_t r, Attr a = 0);

// Cells made from characters one after the other. A zero-width character
// joins the last cell when that shows a character as itself; with nothing to
// join (at the start, after a tab, after an escaped form such as ^X) it shows
// escaped. A cell holds at most Cell::kMaxMarks of them; more are dropped.
class CellRow {
 public:
  // Appends r's cells (or joins r to the last); returns the index of the
  // cell r shows in, its first or the one it joined.
  std::size_t put(char32_t r, Attr a = 0);
  // Spaces, as a tab shows: nothing joins them.
  void blanks(std::size_t n, Attr a = 0);

  Cells cells;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t base_ = kNone;  // the cell a zero-width character would join
};

// The cells of a line and, for each character, the index of its first cell,
// plus one final entry with the cell count.
struct LineCells {
  Cells cells;
  std::vector<CellIndex> pos;
};
LineCells cellsOf(const Line& l, std::int64_t tabStop, bool list);

// The rest walks a line's characters without building the cells of the whole
// line, so that a frame costs what reaches the screen, not the line's length:
// each looks no further into the line than it must.

// How characters become cells: the tab stops (below 1 counts as 8), and list
// mode, where tabs show as ^I and a "$" cell follows the last character.
struct CellRules {
  std::int64_t tabStop = 8;
  bool list = false;
};

// The cells character r takes when it starts at cell `at` of its line.
std::int64_t charCells(char32_t r, CellIndex at, CellRules rules);

// The first cell of character `index`; for index >= size, the line's cell
// count without the "$".
CellIndex cellOf(const Line& l, CharIndex index, CellRules rules);

// The character that holds cell `c`, and its first cell; past the last
// character: {size, cell count without the "$"}.
struct CharCell {
  CharIndex index = 0;
  CellIndex cell = 0;
  friend bool operator==(const CharCell&, const CharCell&) = default;
};
CharCell charAtCell(const Line& l, CellIndex c, CellRules rules);

// Cells [from, from + count) of a line (fewer where it ends), as a row shows
// it when scrolled sideways. A wide character cut by either end of the row
// shows as a blank: half a glyph cannot be drawn.
Cells cellsFrom(const Line& l, CellIndex from, std::int64_t count, CellRules rules);

// Wrapping at `width` cells. A wide character that would straddle the end of
// a row moves whole to the next row and leaves a blank; one that is wider
// than a row shows as a blank. With `extraRow`, a full last row is followed
// by an empty one, where the cursor past the end of the line goes.
struct Wrap {
  std::int64_t width = 1;
  bool extraRow = false;
};

inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// The line's row count; counting stops past `limit`, which gives limit + 1.
std::int64_t wrapHeight(const Line& l, CellRules rules, Wrap wrap, std::int64_t limit = kNoLimit);

// Where cell `c` lands: its row and its column within the row. Past the last
// cell: where the line ends, or the start of the extra row.
std::pair<std::int64_t, std::int64_t> wrapAt(const Line& l, CellIndex c, CellRules rules, Wrap wrap);

// Rows [first, first + count) of the wrapped line (fewer where it ends).
std::vector<Cells> wrapRows(const Line& l, std::int64_t first, std::int64_t count, CellRules rules, Wrap wrap);

Cells numberCells(std::int64_t number, int numberWidth);
// A message fitted into `width` cells where it must stay on one row: both
// its ends, with "..." between them.
Cells shorten(const Cells& cells, std::int64_t width, Attr attr);

}  // namespace pembit

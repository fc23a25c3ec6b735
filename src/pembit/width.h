// How characters and lines look on the screen: the cells of a character, the
// cells of a line with tabs expanded, and how a line wraps onto rows.
#pragma once

#include <utility>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/line.h"

namespace pembit {

using corvane::screen::Attr;
using corvane::screen::Cell;
using Cells = std::vector<Cell>;

// A cell in the terminal's default colours.
constexpr Cell cell(char32_t r, Attr a = 0) { return Cell{r, 0, 0, a}; }

bool isWide(char32_t r);
int runeWidth(char32_t r);
Cells runeCells(char32_t r, Attr a = 0);
void appendRuneCells(Cells& out, char32_t r, Attr a = 0);

// The cells of a line and, for each character, the index of its first cell,
// plus one final entry with the cell count.
struct LineCells {
  Cells cells;
  std::vector<long> pos;
};
LineCells cellsOf(const Line& l, long tabStop, bool list);

// A line's rows when wrapped at `width`, and where each cell (and the one
// past the last) lands: its row and its column within the row.
struct Wrapped {
  std::vector<Cells> rows;
  std::vector<std::pair<long, long>> at;
};
Wrapped wrapRows(const Cells& cells, long width, bool extraRow);

Cells numberCells(long number, int numberWidth);
Cells shorten(const Cells& cells, long width, bool fileMessage, Attr attr);

}  // namespace pembit

/*
 * Turns characters into screen cells and lays those cells out as lines, wrapped rows and shortened
 * messages. A wide character is a pair of cells, the second holding R 0, by which wrapRows and
 * shorten recognise it. appendRuneCells decides how a character looks and cellsOf builds a line
 * from it, expanding tabs. runeWidth gives the width without building cells, so its cases must
 * stay in step with appendRuneCells.
 */
#include "pembit/width.h"

#include <algorithm>
#include <cstdio>

#include "pembit/text.h"

namespace pembit {

namespace {

struct Range {
  char32_t lo, hi;
};
constexpr Range kWide[] = {
#include "pembit/widetable.inc"
};
static_assert(std::size(kWide) == 120, "the wide table of Unicode 15.1 has 120 ranges");

void hexCells(Cells& out, unsigned v, Attr a) {
  static const char digits[] = "0123456789abcdef";
  out.push_back(cell(U'<', a));
  out.push_back(cell(static_cast<char32_t>(digits[(v >> 4) & 15]), a));
  out.push_back(cell(static_cast<char32_t>(digits[v & 15]), a));
  out.push_back(cell(U'>', a));
}

}  // namespace

bool isWide(char32_t r) {
  if (r < 0x1100) return false;
  // Finds the first range that does not end before r and then checks its start, which needs the
  // table sorted and without overlaps.
  const Range* it = std::lower_bound(std::begin(kWide), std::end(kWide), r,
                                     [](const Range& rg, char32_t c) { return rg.hi < c; });
  return it != std::end(kWide) && it->lo <= r;
}

int runeWidth(char32_t r) {
  if (r < 32 || r == 127) return 2;
  if ((r >= 128 && r <= 159) || isRawByte(r)) return 4;
  if (r < 0x1100) return 1;
  return isWide(r) ? 2 : 1;
}

void appendRuneCells(Cells& out, char32_t r, Attr a) {
  if (r < 32) {
    out.push_back(cell(U'^', a));
    // Adding 64 gives the caret form: 1 shows as ^A and 27 as ^[.
    out.push_back(cell(r + 64, a));
  } else if (r == 127) {
    out.push_back(cell(U'^', a));
    out.push_back(cell(U'?', a));
  } else if (r >= 128 && r <= 159) {
    hexCells(out, r, a);
  } else if (isRawByte(r)) {
    hexCells(out, r - 0x10FF00, a);
  } else if (isWide(r)) {
    out.push_back(cell(r, a));
    out.push_back(cell(0, a));
  } else {
    out.push_back(cell(r, a));
  }
}

Cells runeCells(char32_t r, Attr a) {
  Cells c;
  appendRuneCells(c, r, a);
  return c;
}

LineCells cellsOf(const Line& l, long tabStop, bool list) {
  LineCells lc;
  lc.cells.reserve(l.size() + 8);
  lc.pos.reserve(l.size() + 1);
  if (tabStop <= 0) tabStop = 8;
  for (char32_t r : l) {
    lc.pos.push_back(static_cast<long>(lc.cells.size()));
    if (r == U'\t' && !list) {
      // Tab stops count cells, not characters. With tabStop 8, a tab after 3 cells fills 5, and
      // one after 8 cells fills a whole 8.
      const long n = tabStop - static_cast<long>(lc.cells.size()) % tabStop;
      lc.cells.insert(lc.cells.end(), static_cast<std::size_t>(n), cell(U' '));
    } else {
      appendRuneCells(lc.cells, r);
    }
  }
  // Taken before the list mode's $ is added, so the end of the line maps to the cell of the $.
  lc.pos.push_back(static_cast<long>(lc.cells.size()));
  if (list) lc.cells.push_back(cell(U'$'));
  return lc;
}

Wrapped wrapRows(const Cells& cells, long width, bool extraRow) {
  Wrapped w;
  w.at.resize(cells.size() + 1);
  w.rows.emplace_back();
  if (width < 1) width = 1;
  for (std::size_t i = 0; i < cells.size();) {
    const std::size_t unit = (i + 1 < cells.size() && cells[i + 1].R == 0) ? 2 : 1;
    Cells* row = &w.rows.back();
    // A pair is not split: at width 5 with 4 cells filled it starts the next row and a space fills
    // the gap. An empty row takes its unit at once, so no blank row comes before a pair wider than
    // the row.
    if (!row->empty() && static_cast<long>(row->size() + unit) > width) {
      row->resize(static_cast<std::size_t>(width), cell(U' '));
      w.rows.emplace_back();
      row = &w.rows.back();
    }
    for (std::size_t k = 0; k < unit; ++k) {
      w.at[i + k] = {static_cast<long>(w.rows.size() - 1), static_cast<long>(row->size())};
      row->push_back(cells[i + k]);
    }
    i += unit;
  }
  w.at.back() = {static_cast<long>(w.rows.size() - 1), static_cast<long>(w.rows.back().size())};
  // At width 80, exactly 80 cells with extraRow put the end position at row 1, column 0, instead
  // of at column 80 of row 0.
  if (extraRow && !cells.empty() && static_cast<long>(w.rows.back().size()) >= width) {
    w.rows.emplace_back();
    w.at.back() = {static_cast<long>(w.rows.size() - 1), 0};
  }
  return w;
}

Cells numberCells(long number, int numberWidth) {
  char buf[32];
  // The number 42 at numberWidth 6 gives two spaces, 42 and two spaces. A number too long for the
  // field widens it and is not cut.
  std::snprintf(buf, sizeof buf, "%*ld  ", std::max(0, numberWidth - 2), number);
  Cells c;
  for (const char* p = buf; *p; ++p) c.push_back(cell(static_cast<char32_t>(*p)));
  return c;
}

Cells shorten(const Cells& cells, long width, bool fileMessage, Attr attr) {
  if (width < 4) return Cells(cells.begin(), cells.begin() + std::clamp<long>(width, 0, static_cast<long>(cells.size())));
  const auto n = static_cast<long>(cells.size());
  if (n <= width) return cells;
  Cells out;
  if (fileMessage) {
    out.push_back(cell(U'<', attr));
    out.insert(out.end(), cells.end() - (width - 1), cells.end());
    if (out.size() > 1 && out[1].R == 0) out[1] = cell(U' ', attr);
    return out;
  }
  // The odd column goes to the tail: width 10 leaves 7 beside the dots, 3 for the head and 4 for
  // the tail.
  const long head = (width - 3) / 2, tail = width - 3 - head;
  out.insert(out.end(), cells.begin(), cells.begin() + head);
  // A wide character whose right half would be cut off becomes a space.
  if (head > 0 && head < n && cells[static_cast<std::size_t>(head)].R == 0) out.back() = cell(U' ', attr);
  for (int k = 0; k < 3; ++k) out.push_back(cell(U'.', attr));
  const std::size_t from = static_cast<std::size_t>(n - tail);
  out.insert(out.end(), cells.begin() + static_cast<long>(from), cells.end());
  if (tail > 0 && out[static_cast<std::size_t>(head + 3)].R == 0) out[static_cast<std::size_t>(head + 3)] = cell(U' ', attr);
  return out;
}

}  // namespace pembit

// Layout and rendering: one full frame before every wait for a key; the
// screen sends only what changed. Only the visible lines are laid out.
#include <algorithm>

#include "pembit/editor.h"

namespace pembit {

using namespace corvane::screen;

namespace {
constexpr int kNumberWidth = 8;
}

// The bottom row is kept for the status line. With numbers on, a screen of 80 by 24 gives text 72
// wide and 23 high. Both sizes stay at least 1, so wrapping and scrolling never work with an empty
// area.
Editor::textAreaSize Editor::textArea() const {
  auto [cols, rows] = scr->Size();
  textAreaSize t;
  t.numberWidth = opt.number ? kNumberWidth : 0;
  t.width = std::max<long>(1, cols - t.numberWidth);
  t.height = std::max<long>(1, rows - 1);
  return t;
}

// Counts the screen rows of line i. The cursor line needs one more when the cursor stands after
// its last character and the last row is full: 80 cells at width 80 take one row, but two with the
// cursor at column 80.
long Editor::lineHeight(long i, long width) const {
  if (!opt.wrap) return 1;
  const Line l = line(i);
  LineCells lc = lineCells(i);
  Wrapped w = wrapRows(lc.cells, width, false);
  auto h = static_cast<long>(w.rows.size());
  if (i == cur.line && !l.empty() && static_cast<long>(w.rows.back().size()) >= width &&
      cur.col >= static_cast<long>(l.size()))
    ++h;
  return h;
}

// lc.pos[k + 1] is the cell just after character k, so the first one beyond col belongs to the
// character under it. If a tab fills 8 cells and "a" follows, cell 5 gives 0 and cell 8 gives 1.
// Past the end, the last character answers.
long Editor::colAtScreen(long i, long col) const {
  const Line l = line(i);
  if (l.empty()) return 0;
  LineCells lc = lineCells(i);
  for (std::size_t k = 0; k < l.size(); ++k)
    if (lc.pos[k + 1] > col) return static_cast<long>(k);
  return static_cast<long>(l.size()) - 1;
}

void Editor::scrollToCursor() {
  const long last = lineCount() - 1;
  // The buffer may have become shorter since top was last set.
  if (top > last) top = last;
  if (cur.line < top) {
    top = cur.line;
    return;
  }
  const textAreaSize t = textArea();
  long sum = lineHeight(cur.line, t.width);
  long newTop = cur.line;
  for (long i = cur.line - 1; i >= top; --i) {
    const long h = lineHeight(i, t.width);
    if (sum + h > t.height) break;
    sum += h;
    newTop = i;
  }
  // Only as far down as needed for the whole cursor line to fit.
  top = std::max(top, newTop);
}

void Editor::setCell(int x, int y, Cell c) {
  if (c.Fg == 0 && c.Bg == 0) c.Fg = c.Bg = ColorDefault;
  scr->SetCell(x, y, c);
}

// Writes every column up to width: numbers first, then cells, then blanks. Nothing of the row's
// former content can remain, so callers need not clear it.
void Editor::drawRow(int row, long width, const Cells& cells, int numberWidth, const Cells& number) {
  long x = 0;
  for (; x < numberWidth && x < width; ++x)
    setCell(static_cast<int>(x), row, x < static_cast<long>(number.size()) ? number[static_cast<std::size_t>(x)] : cell(U' '));
  for (std::size_t k = 0; k < cells.size() && x < width; ++k, ++x) setCell(static_cast<int>(x), row, cells[k]);
  for (; x < width; ++x) setCell(static_cast<int>(x), row, cell(U' '));
}

// One text wins the row: the open command line, then a message, then the insert mark. With none of
// them the row is drawn blank.
void Editor::drawStatus(int cols, int row) {
  std::string_view text;
  Attr a = 0;
  if (cmdActive) {
    text = cmdline;
  } else if (!message.msg.empty()) {
    text = message.msg;
    a = message.err ? AttrReverse : 0;
  } else if (inserting) {
    text = "-- INSERT --";
    a = AttrBold;
  }
  Cells cells;
  for (std::size_t i = 0; i < text.size();) {
    auto [r, n] = decodeRune(text, i);
    appendRuneCells(cells, r, a);
    i += static_cast<std::size_t>(n);
  }
  const long room = cols - 1;
  if (cmdActive) {
    // A long command line loses its start, since the cursor is at its end. With 80 columns and 85
    // cells the last 79 stay, which leaves the final column for the cursor.
    if (static_cast<long>(cells.size()) >= cols)
      cells.erase(cells.begin(), cells.end() - std::max<long>(0, room));
  } else if (static_cast<long>(cells.size()) > room) {
    cells = shorten(cells, room, message.msgFile, a);
  }
  drawRow(row, cols, cells, 0, {});
  if (cmdActive) {
    cursorX_ = static_cast<int>(std::min<long>(static_cast<long>(cells.size()), std::max<long>(0, room)));
    cursorY_ = row;
  }
}

// Scrolling comes first because it settles top, from which the rows are laid out. The status row
// comes after the text because an open command line takes the cursor over from it.
void Editor::render() {
  auto [cols, rows] = scr->Size();
  if (cols <= 0 || rows <= 0) return;
  scrollToCursor();
  const textAreaSize t = textArea();
  const int nw = t.numberWidth;
  long row = 0;
  long li = top;
  for (; li < lineCount() && row < t.height; ++li) {
    const Line l = line(li);
    LineCells lc = lineCells(li);
    const bool isCur = li == cur.line;
    long curCell = 0;
    if (isCur) {
      // The cursor may stand one past the last character, where pos still has an entry: the cell
      // at which the line ends.
      const auto idx = static_cast<std::size_t>(std::clamp<long>(cur.col, 0, static_cast<long>(lc.pos.size()) - 1));
      curCell = lc.pos[idx];
      // On a tab shown as spaces, vi's cursor sits on the tab's last cell.
      if (!inserting && !opt.list && idx < l.size() && l[idx] == U'\t') curCell = lc.pos[idx + 1] - 1;
    }
    std::vector<Cells> lineRows;
    std::pair<long, long> at{0, 0};
    if (opt.wrap) {
      Wrapped w = wrapRows(lc.cells, t.width, isCur && curCell >= static_cast<long>(lc.cells.size()));
      if (isCur) at = w.at[static_cast<std::size_t>(std::min<long>(curCell, static_cast<long>(w.at.size()) - 1))];
      lineRows = std::move(w.rows);
    } else {
      if (isCur) {
        if (curCell < left) left = curCell;
        if (curCell >= left + t.width) left = curCell - t.width + 1;
        at = {0, curCell - left};
      }
      Cells shown;
      if (left < static_cast<long>(lc.cells.size()))
        shown.assign(lc.cells.begin() + left,
                     lc.cells.begin() + std::min<long>(static_cast<long>(lc.cells.size()), left + t.width));
      lineRows.push_back(std::move(shown));
    }
    // A line that doesn't fit whole is shown as "@" rows: 5 rows with 3 left give three of them.
    // The top line is exempt and drawn cut off, or a line taller than the window would never be
    // seen.
    if (static_cast<long>(lineRows.size()) > t.height - row && li != top) {
      for (; row < t.height; ++row) drawRow(static_cast<int>(row), cols, {cell(U'@')}, 0, {});
      break;
    }
    for (std::size_t r = 0; r < lineRows.size() && row + static_cast<long>(r) < t.height; ++r)
      drawRow(static_cast<int>(row + static_cast<long>(r)), cols, lineRows[r], nw,
              r == 0 && nw ? numberCells(li + 1, nw) : Cells{});
    if (isCur) {
      cursorY_ = static_cast<int>(row + at.first);
      cursorX_ = static_cast<int>(nw + at.second);
    }
    row += static_cast<long>(lineRows.size());
  }
  // Rows after the buffer's end. After the "@" rows above, row already equals the height and this
  // does nothing.
  for (; row < t.height; ++row) drawRow(static_cast<int>(row), cols, {cell(U'~')}, 0, {});
  drawStatus(cols, rows - 1);
  const bool underline = inserting || (cmdActive && cursorY_ == rows - 1);
  // On a screen narrower than the number column the text still counts as one cell wide. With 5
  // columns the cursor would be at column 8, so it is held at 4.
  scr->ShowCursor(std::min(cursorX_, cols - 1), cursorY_, underline ? CursorUnderline : CursorBlock);
  (void)scr->Flush();  // a failed write shows up as the input error of the next wait
}

}  // namespace pembit

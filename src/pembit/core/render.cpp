// Layout and rendering: one full frame before every wait for a key; the
// screen sends only what changed. Only what reaches the text area is laid
// out, and no layout is kept between frames.
#include <algorithm>

#include "pembit/core/editor.h"
#include "pembit/text/graphemes.h"

namespace pembit {

using namespace corvane::screen;

namespace {
constexpr int kNumberWidth = 8;
}

Editor::textAreaSize Editor::textArea() const {
  auto [cols, rows] = scr->Size();
  textAreaSize t;
  t.numberWidth = view.opt.number ? kNumberWidth : 0;
  t.width = std::max<std::int64_t>(1, cols - t.numberWidth);
  t.height = std::max<std::int64_t>(1, rows - 1);
  return t;
}

namespace {

CellRules rulesOf(const Editor& e) {
  return {e.ses.opt.tabStop, e.view.opt.list};
}

// The paint of each cell of a line before cell `upTo`, from the paint of its
// characters: no further than the frame shows.
std::vector<Paint> cellPaints(const Line& l, const std::vector<Paint>& chars, CellRules rules,
                              std::int64_t upTo) {
  std::vector<Paint> out;
  CellIndex cell = 0;
  for (std::size_t i = 0; i < l.size() && i < chars.size() && cell < upTo; ++i) {
    const std::int64_t n = charCells(l[i], cell, rules);
    out.insert(out.end(), static_cast<std::size_t>(n), chars[i]);
    cell += n;
  }
  return out;
}

// Paints the cells of a row that the layout left in the default colours:
// the row's first cell is cell `from` of its line.
void paintRow(Cells& row, const std::vector<Paint>& paints, std::int64_t from) {
  for (std::size_t k = 0; k < row.size(); ++k) {
    const std::int64_t at = from + static_cast<std::int64_t>(k);
    if (at < 0 || at >= static_cast<std::int64_t>(paints.size())) continue;
    Cell& c = row[k];
    // Cells of the layout in the default colours come as black on black.
    if ((c.Fg != ColorDefault && c.Fg != 0) || c.attr != 0) continue;
    if (c.Fg == 0) c.Bg = ColorDefault;
    c.Fg = paints[static_cast<std::size_t>(at)].fg;
    c.attr = paints[static_cast<std::size_t>(at)].attr;
  }
}

}  // namespace

CellRules Editor::cellRules() const { return rulesOf(*this); }

Editor::CursorCell Editor::cursorCell() const {
  const Line l = line(view.cur.line);
  const auto size = static_cast<std::int64_t>(l.size());
  const auto idx = static_cast<std::size_t>(std::clamp<std::int64_t>(view.cur.col, 0, size));
  const CellRules rules = rulesOf(*this);
  CursorCell c{cellOf(l, idx, rules), view.cur.col >= size && !view.opt.list};
  // On a tab shown as spaces, vi's cursor sits on the tab's last cell.
  if (!ses.inserting && !view.opt.list && idx < l.size() && l[idx] == U'\t')
    c.cell += charCells(U'\t', c.cell, rules) - 1;
  return c;
}

std::int64_t Editor::rowsAbove(LineIndex i, std::int64_t room) const {
  if (!view.opt.wrap || i != view.cur.line) return 0;
  const CursorCell cc = cursorCell();
  const std::int64_t row = wrapAt(line(i), cc.cell, rulesOf(*this), Wrap{textArea().width, cc.pastEnd}).first;
  const std::int64_t kept = i == view.tallLine ? view.tallSkip : 0;
  return std::max(std::int64_t{0}, std::clamp(kept, row - room + 1, row));
}

std::int64_t Editor::lineHeight(LineIndex i, std::int64_t width, std::int64_t limit) const {
  if (!view.opt.wrap) return 1;
  const Line l = line(i);
  const bool extraRow = i == view.cur.line && !view.opt.list && view.cur.col >= static_cast<std::int64_t>(l.size());
  return wrapHeight(l, rulesOf(*this), {width, extraRow}, limit);
}

CharIndex Editor::colAtScreen(LineIndex i, CellIndex cell) const {
  const Line l = line(i);
  if (l.empty()) return 0;
  const CharCell at = charAtCell(l, cell, rulesOf(*this));
  return clusterStart(l, std::min<CharIndex>(at.index, l.size() - 1));
}

LineIndex Editor::topFor(LineIndex line, Placement where) const {
  if (where == Placement::top) return line;
  const textAreaSize t = textArea();
  const std::int64_t own = lineHeight(line, t.width, t.height);
  const std::int64_t room =
      std::max<std::int64_t>(0, where == Placement::middle ? (t.height - own) / 2 : t.height - own);
  LineIndex top = line;
  for (std::int64_t sum = 0; top > 0;) {
    const std::int64_t h = lineHeight(top - 1, t.width, room - sum);
    if (sum + h > room) break;
    sum += h;
    --top;
  }
  return top;
}

void Editor::scrollToCursor() {
  const LineIndex last = lineCount() - 1;
  if (view.top > last) view.top = last;
  if (view.jumped) {
    view.jumped = false;
    // Far from where the view was, the line is shown with what surrounds it.
    const textAreaSize t = textArea();
    const std::int64_t half = t.height / 2;
    LineIndex bottom = view.top;
    for (std::int64_t rows = lineHeight(view.top, t.width, t.height); bottom < last;) {
      rows += lineHeight(bottom + 1, t.width, t.height);
      if (rows > t.height) break;
      ++bottom;
    }
    if (view.cur.line < view.top - half || view.cur.line > bottom + half) {
      // Near the end, no rows are given to what lies past it.
      view.top =
          std::min(topFor(view.cur.line, Placement::middle), topFor(last, Placement::bottom));
      return;
    }
  }
  if (view.cur.line < view.top) {
    view.top = view.cur.line;
    return;
  }
  const textAreaSize t = textArea();
  // Heights are counted only as far as they can matter: past the text area's
  // height a line does not fit whatever its length.
  std::int64_t sum = lineHeight(view.cur.line, t.width, t.height);
  LineIndex newTop = view.cur.line;
  for (LineIndex i = view.cur.line - 1; i >= view.top && sum < t.height; --i) {
    const std::int64_t h = lineHeight(i, t.width, t.height - sum);
    if (sum + h > t.height) break;
    sum += h;
    newTop = i;
  }
  // Only as far down as needed for the whole cursor line to fit.
  view.top = std::max<LineIndex>(view.top, newTop);
}

void Editor::fillWindow() {
  if (!scr) return;
  auto [cols, rows] = scr->Size();
  if (cols <= 0 || rows <= 0) return;
  scrollToCursor();
  // Where the end of the text would leave rows empty, the lines above it
  // fill them: no further up than the top that puts the last line at the
  // bottom.
  view.top = std::min(view.top, topFor(lineCount() - 1, Placement::bottom));
}

void Editor::settleView() {
  if (!scr) return;
  auto [cols, rows] = scr->Size();
  if (cols <= 0 || rows <= 0) return;  // no frame would be drawn either
  scrollToCursor();
  if (view.opt.wrap) return;
  // Every row of a frame shows the same columns: `left` follows the cursor.
  const std::int64_t width = textArea().width;
  const CellIndex cell = cursorCell().cell;
  // A wide character under the cursor shows whole: both its cells.
  // On a zero-width character the cursor stands on its base, before it.
  const Line l = line(view.cur.line);
  std::size_t under = static_cast<std::size_t>(std::max<std::int64_t>(0, view.cur.col));
  while (under > 0 && under < l.size() && isZeroWidth(l[under])) --under;
  const std::int64_t w = under < l.size() && isWide(l[under]) && !isZeroWidth(l[under]) ? std::min(std::int64_t{2}, width) : 1;
  if (cell < view.left) view.left = cell;
  if (cell + w > view.left + width) view.left = cell + w - width;
}

void Editor::setCell(int x, int y, Cell c) {
  if (c.Fg == 0 && c.Bg == 0) c.Fg = c.Bg = ColorDefault;
  scr->SetCell(x, y, c);
}

void Editor::drawRow(int row, std::int64_t width, const Cells& cells, int numberWidth, const Cells& number) {
  std::int64_t x = 0;
  for (; x < numberWidth && x < width; ++x)
    setCell(static_cast<int>(x), row, x < static_cast<std::int64_t>(number.size()) ? number[static_cast<std::size_t>(x)] : cell(U' '));
  for (std::size_t k = 0; k < cells.size() && x < width; ++k, ++x) setCell(static_cast<int>(x), row, cells[k]);
  for (; x < width; ++x) setCell(static_cast<int>(x), row, cell(U' '));
}

void Editor::drawPrompt(int cols, int row) {
  std::string_view text = ses.cmdline;
  std::size_t cursor = std::min(ses.cmdCursor, text.size());
  // Only the part around the cursor can show: enough of it for the row (a
  // character takes at least one cell, but for the rare ones of none),
  // from the start of a character.
  const std::size_t keep = 16 * static_cast<std::size_t>(std::max(cols, 1));
  bool cut = false;
  if (cursor > keep) {
    std::size_t from = cursor - keep;
    while (from < cursor && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    text.remove_prefix(from);
    cursor -= from;
    cut = true;
  }
  if (text.size() - cursor > keep) {
    std::size_t to = cursor + keep;
    while (to > cursor && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) --to;
    text = text.substr(0, to);
  }
  CellRow made;
  std::int64_t at = -1;  // the cursor's cell
  for (std::size_t i = 0; i < text.size();) {
    if (i == cursor) at = static_cast<std::int64_t>(made.cells.size());
    auto [r, n] = decodeRune(text, i);
    made.put(r, 0);
    i += static_cast<std::size_t>(n);
  }
  if (at < 0) at = static_cast<std::int64_t>(made.cells.size());
  Cells cells = std::move(made.cells);
  const std::int64_t room = std::max<std::int64_t>(0, cols - 1);
  const std::int64_t total = static_cast<std::int64_t>(cells.size());
  // The line moves sideways only as far as keeps the cursor in view.
  std::int64_t& left = ses.cmdLeft;
  if (cut) left = std::max<std::int64_t>(0, at - room);
  if (total < cols) left = 0;
  // Back out of view: half a row's room before the cursor shows again.
  if (at < left) left = std::max<std::int64_t>(0, at - room / 2);
  if (at > left + room) left = at - room;
  left = std::clamp<std::int64_t>(left, 0, total);
  cells.erase(cells.begin(), cells.begin() + left);
  // The line's start is cut off: a wide character's lone right half shows as a blank.
  if (left > 0 && !cells.empty() && cells.front().R == 0) cells.front() = cell(U' ');
  drawRow(row, cols, cells, 0, {});
  cursorX_ = static_cast<int>(std::clamp<std::int64_t>(at - left, 0, room));
  cursorY_ = row;
  // A completion's candidates, on the row above, the chosen one in reverse.
  if (!ses.cmdChoices.empty() && row > 0) {
    CellRow choices;
    for (std::size_t k = 0; k < ses.cmdChoices.size(); ++k) {
      if (k > 0) choices.put(U' ', 0), choices.put(U' ', 0);
      const Attr a = static_cast<int>(k) == ses.cmdChosen ? AttrReverse : 0;
      const std::string& c = ses.cmdChoices[k];
      for (std::size_t i = 0; i < c.size();) {
        auto [r, n] = decodeRune(c, i);
        choices.put(r, a);
        i += static_cast<std::size_t>(n);
      }
    }
    Cells shownChoices = std::move(choices.cells);
    if (static_cast<std::int64_t>(shownChoices.size()) > room) shownChoices = shorten(shownChoices, room, 0);
    drawRow(row - 1, cols, shownChoices, 0, {});
  }
}

void Editor::drawStatus(int cols, int row) {
  if (ses.cmdActive) {
    drawPrompt(cols, row);
    return;
  }
  std::string_view text;
  std::string mode;
  Attr a = 0;
  if (!ses.message.msg.empty()) {
    text = ses.message.msg;
    a = ses.message.err ? AttrReverse : 0;
  } else if (ses.inserting || ses.input.recording) {
    if (ses.inserting) mode = ses.replacing ? "-- REPLACE --" : "-- INSERT --";
    if (ses.input.recording) {
      mode += ses.inserting ? " recording @" : "recording @";
      appendUTF8(mode, ses.input.recording);
    }
    text = mode;
    a = AttrBold;
  }
  CellRow made;
  for (std::size_t i = 0; i < text.size();) {
    auto [r, n] = decodeRune(text, i);
    made.put(r, a);
    i += static_cast<std::size_t>(n);
  }
  Cells cells = std::move(made.cells);
  const std::int64_t room = cols - 1;
  if (static_cast<std::int64_t>(cells.size()) > room) {
    // What stays on one row (a file message, one that came while a key was
    // awaited, "-- INSERT --"); the command loop shows a longer one whole.
    cells = shorten(cells, room, a);
  }
  drawRow(row, cols, cells, 0, {});
}

void Editor::render() {
  auto [cols, rows] = scr->Size();
  if (cols <= 0 || rows <= 0) return;
  settleView();
  const textAreaSize t = textArea();
  const int nw = t.numberWidth;
  const CellRules rules = rulesOf(*this);
  const CursorCell cc = cursorCell();
  // Each line takes a row at least: the rows that can show.
  FramePaint paint;
  if (colouring) colouring->paint(*this, view.top, std::min<LineIndex>(lineCount(), view.top + t.height), paint);
  std::int64_t row = 0;
  LineIndex li = view.top;
  for (; li < lineCount() && row < t.height; ++li) {
    const Line l = line(li);
    const bool isCur = li == view.cur.line;
    const std::int64_t room = t.height - row;
    std::vector<Cells> lineRows;
    std::pair<std::int64_t, std::int64_t> at{0, 0};
    std::int64_t skip = 0;  // rows of the line above the text area
    if (view.opt.wrap) {
      const Wrap wrap{t.width, isCur && cc.pastEnd};
      const std::int64_t h = wrapHeight(l, rules, wrap, room);
      if (h > room && li != view.top) {
        for (; row < t.height; ++row) drawRow(static_cast<int>(row), cols, {cell(U'@')}, 0, {});
        break;
      }
      if (isCur) {
        at = wrapAt(l, cc.cell, rules, wrap);
        skip = rowsAbove(li, room);
        view.tallLine = li;
        view.tallSkip = skip;
      }
      lineRows = wrapRows(l, skip, room, rules, wrap);
    } else {
      if (isCur) at = {0, cc.cell - view.left};
      lineRows.push_back(cellsFrom(l, view.left, t.width, rules));
    }
    // A tall line shown from a later row is drawn plain: its first cells are not counted.
    if (const std::vector<Paint>* p = paint.row(li); p && skip == 0) {
      std::int64_t from = view.opt.wrap ? 0 : static_cast<std::int64_t>(view.left);
      std::int64_t shown = from;
      for (const Cells& r : lineRows) shown += static_cast<std::int64_t>(r.size());
      const std::vector<Paint> cells = cellPaints(l, *p, rules, shown);
      for (Cells& r : lineRows) {
        paintRow(r, cells, from);
        from += static_cast<std::int64_t>(r.size());
      }
    }
    for (std::size_t r = 0; r < lineRows.size(); ++r)
      drawRow(static_cast<int>(row + static_cast<std::int64_t>(r)), cols, lineRows[r], nw,
              r == 0 && skip == 0 && nw ? numberCells(li + 1, nw) : Cells{});
    if (isCur) {
      cursorY_ = static_cast<int>(row + at.first - skip);
      cursorX_ = static_cast<int>(nw + at.second);
    }
    row += static_cast<std::int64_t>(lineRows.size());
  }
  for (; row < t.height; ++row) drawRow(static_cast<int>(row), cols, {cell(U'~')}, 0, {});
  drawStatus(cols, rows - 1);
  const bool underline = ses.inserting || (ses.cmdActive && cursorY_ == rows - 1);
  scr->ShowCursor(std::min(cursorX_, cols - 1), cursorY_, underline ? CursorUnderline : CursorBlock);
  (void)scr->Flush();  // a failed write shows up as the input error of the next wait
}

}  // namespace pembit

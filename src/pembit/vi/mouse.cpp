#include "pembit/vi/mouse.h"

#include <algorithm>

#include "pembit/vi/motion.h"

namespace pembit::vi {

namespace {

constexpr long kWheelLines = 3;

void wheel(Editor& e, long by) {
  const long last = e.lineCount() - 1;
  e.cur.line = std::clamp(e.cur.line + by, 0L, std::max(0L, last));
  e.cur.col = std::min(e.cur.col, static_cast<long>(e.line(e.cur.line).size()));
  moved(e);
}

// The cell of a line's layout that a click at row `r`, column `x` of the line
// selects.
long cellAt(const Editor& e, const LineCells& lc, const Wrapped* w, long r, long x) {
  const auto cells = static_cast<long>(lc.cells.size());
  if (!w) return std::min(x + e.left, cells);
  long found = -1;
  for (long i = 0; i < cells; ++i) {
    const auto [row, col] = w->at[static_cast<std::size_t>(i)];
    if (row == r && col <= x) found = i;
    if (row > r) break;
  }
  if (found >= 0) return found;
  const bool lastRow = r == static_cast<long>(w->rows.size()) - 1;
  return lastRow ? cells : std::max(0L, cells - 1);
}

}  // namespace

void mouse(Editor& e, const corvane::screen::Event& ev) {
  using namespace corvane::screen;
  switch (ev.Mouse) {
    case MouseWheelUp:
      wheel(e, -kWheelLines);
      break;
    case MouseWheelDown:
      wheel(e, kWheelLines);
      break;
    case MousePress:
      if (const auto p = posAtCell(e, ev.X, ev.Y)) {
        e.cur = *p;
        moved(e);
      }
      break;
    default:
      break;  // dragging and releasing select nothing
  }
}

std::optional<pos> posAtCell(Editor& e, int x, int y) {
  e.scrollToCursor();
  const Editor::textAreaSize t = e.textArea();
  if (y < 0 || y >= t.height) return std::nullopt;
  long used = 0;
  for (long i = e.top; i < e.lineCount(); ++i) {
    const Line l = e.line(i);
    const LineCells lc = e.lineCells(i);
    std::optional<Wrapped> w;
    long rows = 1;
    if (e.opt.wrap) {
      // The cursor's line may have an extra row for the cursor past its end,
      // as the screen draws it.
      const bool extra =
          i == e.cur.line && screenColOf(e, i, e.cur.col) >= static_cast<long>(lc.cells.size());
      w = wrapRows(lc.cells, t.width, extra);
      rows = static_cast<long>(w->rows.size());
    }
    if (used + rows > t.height && i != e.top) return std::nullopt;
    if (y < used + rows) {
      const long cell = cellAt(e, lc, w ? &*w : nullptr, y - used,
                               std::max(0L, x - static_cast<long>(t.numberWidth)));
      const auto len = static_cast<long>(l.size());
      long col = 0;
      while (col < len && lc.pos[static_cast<std::size_t>(col + 1)] <= cell) ++col;
      return pos{i, col};
    }
    used += rows;
  }
  const long last = e.lineCount() - 1;
  return pos{last, static_cast<long>(e.line(last).size())};
}

void moved(Editor& e) {
  if (!e.inserting) e.clampCursor();
  e.want = screenColOf(e, e.cur.line, e.cur.col);
  e.wantEnd = false;
}

}  // namespace pembit::vi

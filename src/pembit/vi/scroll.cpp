/*
 * Moves the window by changing e.view.top, a line index, and then puts the cursor where the new
 * view can show it. Page and line scrolling move the top first and fit the cursor to it, half
 * pages move both by the same amount, and placing a line starts from the cursor and derives the
 * top. Limits are in buffer lines, while visibleLinesFrom adds up screen rows to find the last
 * line that fits.
 */
#include "pembit/vi/scroll.h"

#include <algorithm>

#include "pembit/vi/motion.h"

namespace pembit::vi {

namespace {

LineIndex lastLine(const Editor& e) {
  return e.lineCount() - 1;
}

void toFirstNonBlank(Editor& e, LineIndex line) {
  e.view.cur = {line, firstNonBlank(e.line(line))};
}

}  // namespace

std::pair<LineIndex, LineIndex> visibleLinesFrom(const Editor& e, LineIndex start) {
  const Editor::textAreaSize t = e.textArea();
  std::int64_t bottom = start;
  std::int64_t rows = e.lineHeight(start, t.width);
  // Starts with the whole height of `start`, so a line taller than the area still yields {start,
  // start}.
  for (std::int64_t i = start + 1; i < e.lineCount(); ++i) {
    rows += e.lineHeight(i, t.width);
    if (rows > t.height) break;
    bottom = i;
  }
  return {start, bottom};
}

std::pair<LineIndex, LineIndex> visibleLines(Editor& e) {
  e.scrollToCursor();
  return visibleLinesFrom(e, e.view.top);
}

void scrollPages(Editor& e, std::int64_t count) {
  const std::int64_t page = std::max(std::int64_t{1}, e.textArea().height - 2);
  // Beyond the buffer's length every count scrolls as far as there is to go.
  const std::int64_t pages = std::clamp(count, -e.lineCount(), e.lineCount());
  // Both factors are bounded by now, so a huge count cannot overflow the product. With 24 rows a
  // page is 22, and a count of 2 moves the top 44 lines.
  const std::int64_t move = pages * page;
  if (count > 0) {
    if (e.view.top >= lastLine(e)) return;
    e.view.top = std::min(e.view.top + move, lastLine(e));
    toFirstNonBlank(e, e.view.top);
    return;
  }
  if (e.view.top <= 0) return;
  e.view.top = std::max<LineIndex>(0, e.view.top + move);
  const std::int64_t bottom = visibleLinesFrom(e, e.view.top).second;
  if (e.view.cur.line > bottom) toFirstNonBlank(e, bottom);
}

void scrollHalf(Editor& e, std::int64_t count, int direction) {
  if (count > 0) e.view.scroll = count;
  const std::int64_t amount = e.view.scroll > 0 ? e.view.scroll : std::max(std::int64_t{1}, e.textArea().height / 2);
  const LineIndex last = lastLine(e);
  if (direction > 0) {
    if (e.view.cur.line >= last) return;
    // The step is cut to the distance left before it is added: top 90, last 99 and amount 12 give
    // 99.
    e.view.top = e.view.top + std::min<std::int64_t>(amount, last - e.view.top);
    e.view.cur.line += std::min<std::int64_t>(amount, last - e.view.cur.line);
  } else {
    if (e.view.cur.line <= 0) return;
    e.view.top -= std::min<std::int64_t>(amount, e.view.top);
    e.view.cur.line -= std::min<std::int64_t>(amount, e.view.cur.line);
  }
  toFirstNonBlank(e, e.view.cur.line);
}

void scrollLines(Editor& e, std::int64_t count) {
  const LineIndex last = lastLine(e);
  e.view.top = count >= 0 ? e.view.top + std::min<std::int64_t>(count, last - e.view.top) : e.view.top - std::min<std::int64_t>(-count, e.view.top);
  const auto [first, bottom] = visibleLinesFrom(e, e.view.top);
  e.view.cur.line = std::clamp(e.view.cur.line, first, bottom);
  e.view.cur.col = colForWant(e, e.view.cur.line);
}

void placeLine(Editor& e, std::int64_t count, Editor::Placement where) {
  const LineIndex line =
      count > 0 ? LineIndex(std::min(count, e.lineCount()) - 1) : e.view.cur.line;
  if (line != e.view.cur.line) {
    e.view.cur.line = line;
    e.view.cur.col = colForWant(e, line);
  }
  e.view.top = e.topFor(line, where);
}

}  // namespace pembit::vi

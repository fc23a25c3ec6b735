#include "pembit/vi/scroll.h"

#include <algorithm>

#include "pembit/vi/motion.h"

namespace pembit::vi {

namespace {

long lastLine(const Editor& e) {
  return e.lineCount() - 1;
}

void toFirstNonBlank(Editor& e, long line) {
  e.cur = {line, firstNonBlank(e.line(line))};
}

}  // namespace

std::pair<long, long> visibleLinesFrom(const Editor& e, long start) {
  const Editor::textAreaSize t = e.textArea();
  long bottom = start;
  long rows = e.lineHeight(start, t.width);
  for (long i = start + 1; i < e.lineCount(); ++i) {
    rows += e.lineHeight(i, t.width);
    if (rows > t.height) break;
    bottom = i;
  }
  return {start, bottom};
}

std::pair<long, long> visibleLines(Editor& e) {
  e.scrollToCursor();
  return visibleLinesFrom(e, e.top);
}

void scrollPages(Editor& e, long count) {
  const long page = std::max(1L, e.textArea().height - 2);
  // Beyond the buffer's length every count scrolls as far as there is to go.
  const long pages = std::clamp(count, -e.lineCount(), e.lineCount());
  const long move = pages * page;
  if (count > 0) {
    if (e.top >= lastLine(e)) return;
    e.top = std::min(e.top + move, lastLine(e));
    toFirstNonBlank(e, e.top);
    return;
  }
  if (e.top <= 0) return;
  e.top = std::max(0L, e.top + move);
  const long bottom = visibleLinesFrom(e, e.top).second;
  if (e.cur.line > bottom) toFirstNonBlank(e, bottom);
}

void scrollHalf(Editor& e, long count, int direction) {
  if (count > 0) e.scroll = count;
  const long amount = e.scroll > 0 ? e.scroll : std::max(1L, e.textArea().height / 2);
  const long last = lastLine(e);
  if (direction > 0) {
    if (e.cur.line >= last) return;
    e.top = e.top + std::min(amount, last - e.top);
    e.cur.line += std::min(amount, last - e.cur.line);
  } else {
    if (e.cur.line <= 0) return;
    e.top -= std::min(amount, e.top);
    e.cur.line -= std::min(amount, e.cur.line);
  }
  toFirstNonBlank(e, e.cur.line);
}

void scrollLines(Editor& e, long count) {
  const long last = lastLine(e);
  e.top = count >= 0 ? e.top + std::min(count, last - e.top) : e.top - std::min(-count, e.top);
  const auto [first, bottom] = visibleLinesFrom(e, e.top);
  e.cur.line = std::clamp(e.cur.line, first, bottom);
  e.cur.col = colForWant(e, e.cur.line);
}

}  // namespace pembit::vi

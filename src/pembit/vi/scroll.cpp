#include "pembit/vi/scroll.h"

#include <algorithm>

#include "pembit/vi/motion.h"

namespace pembit::vi {

namespace {

long lastLine(const Editor& e) {
  return e.lineCount() - 1;
}

void toFirstNonBlank(Editor& e, long line) {
  e.view.cur = {line, firstNonBlank(e.line(line))};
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
  return visibleLinesFrom(e, e.view.top);
}

void scrollPages(Editor& e, long count) {
  const long page = std::max(1L, e.textArea().height - 2);
  // Beyond the buffer's length every count scrolls as far as there is to go.
  const long pages = std::clamp(count, -e.lineCount(), e.lineCount());
  const long move = pages * page;
  if (count > 0) {
    if (e.view.top >= lastLine(e)) return;
    e.view.top = std::min(e.view.top + move, lastLine(e));
    toFirstNonBlank(e, e.view.top);
    return;
  }
  if (e.view.top <= 0) return;
  e.view.top = std::max(0L, e.view.top + move);
  const long bottom = visibleLinesFrom(e, e.view.top).second;
  if (e.view.cur.line > bottom) toFirstNonBlank(e, bottom);
}

void scrollHalf(Editor& e, long count, int direction) {
  if (count > 0) e.view.scroll = count;
  const long amount = e.view.scroll > 0 ? e.view.scroll : std::max(1L, e.textArea().height / 2);
  const long last = lastLine(e);
  if (direction > 0) {
    if (e.view.cur.line >= last) return;
    e.view.top = e.view.top + std::min(amount, last - e.view.top);
    e.view.cur.line += std::min(amount, last - e.view.cur.line);
  } else {
    if (e.view.cur.line <= 0) return;
    e.view.top -= std::min(amount, e.view.top);
    e.view.cur.line -= std::min(amount, e.view.cur.line);
  }
  toFirstNonBlank(e, e.view.cur.line);
}

void scrollLines(Editor& e, long count) {
  const long last = lastLine(e);
  e.view.top = count >= 0 ? e.view.top + std::min(count, last - e.view.top) : e.view.top - std::min(-count, e.view.top);
  const auto [first, bottom] = visibleLinesFrom(e, e.view.top);
  e.view.cur.line = std::clamp(e.view.cur.line, first, bottom);
  e.view.cur.col = colForWant(e, e.view.cur.line);
}

}  // namespace pembit::vi

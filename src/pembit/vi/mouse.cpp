#include "pembit/vi/mouse.h"

#include <algorithm>

#include "pembit/text/graphemes.h"
#include "pembit/vi/motion.h"

namespace pembit::vi {

namespace {

constexpr std::int64_t kWheelLines = 3;

void wheel(Editor& e, std::int64_t by) {
  const LineIndex last = e.lineCount() - 1;
  e.view.cur.line = std::clamp<LineIndex>(e.view.cur.line + by, 0, std::max<std::int64_t>(0, last));
  e.view.cur.col = std::min<CharIndex>(e.view.cur.col, e.line(e.view.cur.line).size());
  moved(e);
}

// The character of line l that a click on `row` (of the wrapped line) at
// column x selects: the last one that starts at or before it; past the end
// of the line's last row, the line's length (insert mode puts the cursor
// there, normal mode on the last character).
CharIndex charAtWrapped(const Line& l, std::int64_t row, std::int64_t x, CellRules rules, Wrap wrap) {
  auto startsBy = [&](std::size_t k) {
    const auto at = wrapAt(l, cellOf(l, k, rules), rules, wrap);
    return at.first < row || (at.first == row && at.second <= x);
  };
  std::size_t lo = 0, hi = l.size();  // startsBy(lo) holds
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (startsBy(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return static_cast<std::int64_t>(lo);
}

// The middle button pastes the primary selection as the terminal's own
// paste would come: its text between the paste's start and end, next in the
// input, where insert mode and normal mode take it as a paste. Where no
// helper reads the selection nothing happens here; Shift with the middle
// button is the terminal's paste.
void pastePrimary(Editor& e) {
  using namespace corvane::screen;
  Clipboard* clip = e.ses.registers.clip;
  if (!clip) return;
  auto got = clip->GetPrimary();
  if (!got) return;
  if (!*got) {
    e.setMsg(got->error().message, true);
    return;
  }
  const std::string text = cleanClipboard(**got);
  if (text.empty()) return;
  auto key = [](Code c) { return event{c, false, std::nullopt}; };
  std::vector<event> in{key(CodePasteStart)};
  for (std::size_t i = 0; i < text.size();) {
    const auto [r, n] = decodeRune(text, i);
    if (isRawByte(r)) {  // as its bytes, as a file or a key gives it
      for (int k = 0; k < n; ++k)
        in.push_back(
            key(0x10FF00 + static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])));
    } else {
      in.push_back(key(static_cast<Code>(r)));
    }
    i += static_cast<std::size_t>(n);
  }
  in.push_back(key(CodePasteEnd));
  e.ses.input.evbuf.insert(e.ses.input.evbuf.begin(), in.begin(), in.end());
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
        e.view.cur = *p;
        moved(e);
      }
      break;
    case MouseMiddle:
      pastePrimary(e);
      break;
    default:
      break;  // dragging and releasing select nothing
  }
}

std::optional<pos> posAtCell(Editor& e, int x, int y) {
  e.scrollToCursor();
  const Editor::textAreaSize t = e.textArea();
  if (y < 0 || y >= t.height) return std::nullopt;
  const CellRules rules = e.cellRules();
  const std::int64_t cx = std::max(std::int64_t{0}, x - static_cast<std::int64_t>(t.numberWidth));
  std::int64_t used = 0;
  for (LineIndex i = e.view.top; i < e.lineCount() && used < t.height; ++i) {
    const Line l = e.line(i);
    const std::int64_t room = t.height - used;
    if (!e.view.opt.wrap) {
      if (y == used) return pos{i, charAtCell(l, e.view.left + cx, rules).index};
      ++used;
      continue;
    }
    // As the screen draws it: the cursor's line may have an extra row for the
    // cursor past its end, and a line taller than the text area shows the
    // part that holds the cursor.
    const Wrap wrap{t.width, i == e.view.cur.line && e.cursorCell().pastEnd};
    const std::int64_t rows = wrapHeight(l, rules, wrap, room);
    if (rows > room && i != e.view.top) return std::nullopt;
    const std::int64_t skip = e.rowsAbove(i, room);
    const std::int64_t shown = std::min(rows - skip, room);
    if (y < used + shown) return pos{i, charAtWrapped(l, y - used + skip, cx, rules, wrap)};
    used += shown;
  }
  const LineIndex last = e.lineCount() - 1;
  return pos{last, e.line(last).size()};
}

void moved(Editor& e) {
  if (e.ses.inserting)
    e.view.cur.col = clusterStart(e.line(e.view.cur.line), e.view.cur.col);
  else
    e.clampCursor();
  e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
  e.view.wantEnd = false;
}

}  // namespace pembit::vi

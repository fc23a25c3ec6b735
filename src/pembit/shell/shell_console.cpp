// The console's transcript, its input line and its drawing. One lock
// serialises the command's output, its input and all drawing during a
// command; it is released while a key is awaited so output keeps flowing.
#include "pembit/shell/shell_console.h"

#include <algorithm>

namespace pembit {

namespace {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::CodeTab;

constexpr Code ctrl(char32_t c) {
  return CodeCtrl + c;
}

Error endOfInputError() {
  Error err("end of input");
  err.endOfInput = true;
  return err;
}

// Whether s[i..] is the start of a UTF-8 sequence that more bytes may
// complete.
bool incomplete(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  if (b >= 0xC2 && b <= 0xDF)
    need = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    need = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    need = 4;
  // Bytes that cannot lead a sequence leave `need` at 0 and are decoded at once. With E2 82 at the
  // end, 3 bytes are needed and 2 are there, so the tail waits; E2 followed by 'A' can never
  // complete and does not.
  if (need == 0 || s.size() - i >= need) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  return true;
}

// The cells of a kept row.
Cells rowCells(const Line& text) {
  CellRow out;
  for (char32_t c : text) out.put(c);
  return std::move(out.cells);
}

}  // namespace

void console::keepRows(std::u32string_view line) {
  if (rowWidth == 0) rowWidth = std::max(1, e.scr->Size().first);
  // Most output is printable ASCII, a cell per character: its rows are
  // slices of the line.
  if (std::all_of(line.begin(), line.end(), [](char32_t c) { return c >= 0x20 && c < 0x7F; })) {
    const auto w = static_cast<std::size_t>(rowWidth);
    std::size_t at = 0;
    do {
      rows.push_back(Row{Line(line.substr(at, w)), at > 0});
      at += w;
    } while (at < line.size());
    while (rows.size() > kMaxRows) rows.pop_front();
    return;
  }
  CellRow made;
  for (char32_t c : line) made.put(c);
  const Cells& cells = made.cells;
  // Cells are placed as the drawing of the line being written places them:
  // a wide character that would straddle the row's end starts the next row.
  std::u32string row;
  std::int64_t x = 0;
  bool continued = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    if (c.R == 0) continue;  // the right half of the wide character before it
    const bool wide = i + 1 < cells.size() && cells[i + 1].R == 0;
    if (x > 0 && x + (wide ? 2 : 1) > rowWidth) {
      rows.push_back(Row{Line(row), continued});
      row.clear();
      x = 0;
      continued = true;
    }
    if (wide && rowWidth < 2) {
      row += U' ';  // half a glyph cannot be drawn
      x = rowWidth;
      continue;
    }
    row += c.R;
    for (int k = 0; k < c.MarkCount(); ++k) row += c.Mark(k);
    x += wide ? 2 : 1;
  }
  rows.push_back(Row{Line(row), continued});
  while (rows.size() > kMaxRows) rows.pop_front();
}

void console::rewrap(std::int64_t width) {
  std::deque<Row> old = std::exchange(rows, {});
  rowWidth = width;
  std::u32string line;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (i > 0 && !old[i].continued) {
      keepRows(line);
      line.clear();
    }
    line += old[i].text.str();
  }
  if (!old.empty()) keepRows(line);
}

void console::setPump(std::shared_ptr<keyPump> p) {
  std::lock_guard lk(mu);
  pump = std::move(p);
}

Status console::Write(std::string_view data) {
  std::lock_guard lk(mu);
  std::string joinedBytes;
  if (!partial.empty()) {
    // `data` becomes a view of `joinedBytes`, which therefore has to outlive the loop. An é split
    // as C3 and A9 over two writes is decoded here as one character.
    joinedBytes = std::move(partial) + std::string(data);
    partial.clear();
    data = joinedBytes;
  }
  for (std::size_t i = 0; i < data.size();) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b < 0x80) {
      put(b);
      ++i;
      continue;
    }
    if (incomplete(data, i)) {
      partial.assign(data.substr(i));
      break;
    }
    const Decoded d = decodeRune(data, i);
    put(d.rune);
    i += static_cast<std::size_t>(d.len);
  }
  drawLocked();
  return {};
}

void console::put(char32_t c) {
  switch (esc) {
    case 1:
      esc = c == U'[' ? 2 : (c == U'P' || c == U']' || c == U'^' || c == U'_') ? 3 : 0;
      return;
    case 2:
      if (c >= 0x40 && c <= 0x7E) esc = 0;
      return;
    case 3:
      if (c == 7) esc = 0;
      if (c == 0x1B) esc = 4;
      return;
    case 4:
      esc = c == U'\\' ? 0 : 3;
      return;
    default:
      break;
  }
  std::u32string& last = current;
  switch (c) {
    case 8:
      col = std::max(std::int64_t{0}, col - 1);
      return;
    case U'\t':
      do put(U' ');
      while (col % 8 != 0);
      return;
    case U'\n':
      keepRows(current);
      current.clear();
      col = 0;
      return;
    case U'\r':
      col = 0;
      return;
    case 0x1B:
      esc = 1;
      return;
    default:
      break;
  }
  if (c < 32 || c == 127) return;
  if (static_cast<std::size_t>(col) >= kLongestLine) {
    put(U'\n');
    put(c);
    return;
  }
  const auto at = static_cast<std::size_t>(col);
  if (at < last.size())
    last[at] = c;
  else {
    last.resize(at, U' ');
    last.push_back(c);
  }
  ++col;
}

void console::echo() {
  // Going through `put` makes the input part of the transcript and moves `col` as output would.
  // The keys are forgotten because the line has left the editor's hands; `takeTyped` must not
  // return them.
  for (char32_t c : typed) put(c);
  put(U'\n');
  typed.clear();
  typedKeys.clear();
}

// Called with `lk` holding mu, and returns with it held; nothing means that the command is over or
// input failed.
std::optional<Code> console::key(std::unique_lock<std::mutex>& lk) {
  std::optional<Code> k;
  // A resize while the key is awaited draws the transcript at the new size.
  if (!pump) {
    try {
      k = e.rawTextKey([&] { drawLocked(); });  // mu is held throughout
    } catch (errInput&) {
      return std::nullopt;
    }
  } else {
    // A copy of its own keeps the pump alive while mu is released.
    auto p = pump;
    for (;;) {
      lk.unlock();
      const std::optional<event> ev = p->commandEvent();
      lk.lock();
      if (!ev) break;
      if (!ev->resize) {
        k = ev->key;
        break;
      }
      drawLocked();
    }
  }
  // Editing keys are recorded too, so that an unsent line goes back to the editor key by key as it
  // was typed.
  if (k) typedKeys.push_back(*k);
  return k;
}

std::size_t console::deliver(std::span<char> buf) {
  // What does not fit stays for the next read: "ls\n" into two bytes gives "ls", then "\n".
  const std::size_t n = std::min(buf.size(), pending.size());
  pending.copy(buf.data(), n);
  pending.erase(0, n);
  return n;
}

Result<std::size_t> console::Read(std::span<char> buf) {
  std::unique_lock lk(mu);
  if (!pending.empty()) return deliver(buf);
  if (eof) return std::unexpected(endOfInputError());
  for (;;) {
    drawLocked();
    auto k = key(lk);
    if (!k) {
      eof = true;
      return std::unexpected(endOfInputError());
    }
    const Code c = *k;
    if (c == CodeEnter || c == ctrl(U'j')) {
      std::string line = toUTF8(typed) + "\n";
      echo();
      pending = std::move(line);
      drawLocked();
      return deliver(buf);
    }
    if (c == CodeBackspace || c == ctrl(U'h')) {
      if (!typed.empty()) typed.pop_back();
    } else if (c == ctrl(U'c')) {
      typed += U"^C";
      echo();
      drawLocked();
      if (ctrlCSent) {
        typedKeys.clear();  // the terminal took them
        pending = "\x03";
        return deliver(buf);
      }
      return fail("interrupt");
    } else if (c == ctrl(U'd') || c == ctrl(U'z')) {
      if (typed.empty()) {
        typedKeys.clear();  // the command took them as the end of its input
        eof = true;
        return std::unexpected(endOfInputError());
      }
    } else if (c == ctrl(U'u')) {
      typed.clear();
    } else if (c == ctrl(U'w')) {
      while (!typed.empty() && typed.back() == U' ') typed.pop_back();
      while (!typed.empty() && typed.back() != U' ') typed.pop_back();
    } else if (c == ctrl(U'v')) {
      auto next = key(lk);
      if (!next) continue;
      if (auto r = corvane::screen::CodeRune(*next)) typed += *r;
    } else if (c == CodeTab || c == corvane::screen::CodeBackTab) {
      typed += U'\t';
    } else if (c >= 32 && c <= 0x10FFFF && c != 127) {
      typed += static_cast<char32_t>(c);
    }
  }
}

void console::Cancel() {
  std::shared_ptr<keyPump> p;
  {
    std::lock_guard lk(mu);
    p = pump;
  }
  // Called without mu. Finishing the pump wakes a read blocked in `key`, which then reports the
  // end of input.
  if (p) p->finish();
}

void console::drawLocked() {
  auto [w, h] = e.scr->Size();
  if (w < 1 || h < 1) return;
  if (w != rowWidth) rewrap(w);
  const CellRules rules{8, false};
  // The line being written, with the input being typed after it, takes the
  // bottom rows; the kept rows fill the rows above it.
  const Line l(current + typed);
  const CellIndex cells = cellOf(l, l.size(), rules);
  const CellIndex cursorCell = std::min(cellOf(l, static_cast<std::size_t>(col) + typed.size(), rules), cells);
  const Wrap wrap{w, cursorCell == cells};
  const std::int64_t height = wrapHeight(l, rules, wrap);
  const std::int64_t first = std::max(std::int64_t{0}, height - h);
  std::vector<Cells> last = wrapRows(l, first, height - first, rules, wrap);
  last.resize(static_cast<std::size_t>(height - first));
  const auto cursor = wrapAt(l, cursorCell, rules, wrap);
  const std::int64_t area = h - static_cast<std::int64_t>(last.size());
  const auto kept = static_cast<std::int64_t>(rows.size());
  pageRows = std::max<std::int64_t>(1, area);
  back = std::clamp<std::int64_t>(back, 0, std::max<std::int64_t>(0, kept - area));
  const std::int64_t end = kept - back;  // after the last kept row shown
  static const Cells empty;
  for (std::int64_t y = 0; y < h; ++y) {
    if (y >= area) {
      e.drawRow(static_cast<int>(y), w, last[static_cast<std::size_t>(y - area)], 0, empty);
      continue;
    }
    const std::int64_t r = end - area + y;  // rows above the transcript stay empty
    e.drawRow(static_cast<int>(y), w, r < 0 ? empty : rowCells(rows[static_cast<std::size_t>(r)].text), 0, empty);
  }
  const std::int64_t cy = std::clamp(h - height + cursor.first, std::int64_t{0}, static_cast<std::int64_t>(h - 1));
  const std::int64_t cx = std::clamp(cursor.second, std::int64_t{0}, static_cast<std::int64_t>(w - 1));
  e.scr->ShowCursor(static_cast<int>(cx), static_cast<int>(cy), corvane::screen::CursorUnderline);
  (void)e.scr->Flush();
}

void console::draw() {
  std::lock_guard lk(mu);
  drawLocked();
}

void console::endLine() {
  std::lock_guard lk(mu);
  if (col > 0 || !current.empty()) put(U'\n');
}

std::vector<Code> console::takeTyped() {
  std::lock_guard lk(mu);
  typed.clear();
  return std::exchange(typedKeys, {});
}

void console::waitForEnter() {
  {
    std::lock_guard lk(mu);
    if (col > 0 || !current.empty()) put(U'\n');
    for (char c : kContinuePrompt) put(static_cast<unsigned char>(c));
    back = 0;
    drawLocked();
  }
  const auto redraw = [&] {
    std::lock_guard lk(mu);
    drawLocked();
  };
  for (;;) {
    const Code k = e.rawKey(redraw);
    std::optional<std::int64_t> step;
    {
      std::lock_guard lk(mu);
      step = scrollRows(k, pageRows);
      if (step) {
        back -= *step;
        drawLocked();
      }
    }
    if (step) continue;
    if (!dismissesPrompt(k)) e.ses.input.queue.push_front(k);
    return;
  }
}

std::vector<std::string> console::transcript() {
  std::lock_guard lk(mu);
  std::vector<std::string> out;
  std::u32string line;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && !rows[i].continued) {
      out.push_back(toUTF8(line));
      line.clear();
    }
    line += rows[i].text.str();
  }
  if (!rows.empty()) out.push_back(toUTF8(line));
  out.push_back(toUTF8(current));
  return out;
}

}  // namespace pembit

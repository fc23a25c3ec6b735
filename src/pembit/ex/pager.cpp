// The output pager: ex output longer than one plain line is shown at the
// bottom of the screen, a screenful at a time.
#include "pembit/ex/ex.h"

namespace pembit {

using namespace corvane::screen;

namespace {

constexpr std::string_view kMore = "-- More --";
constexpr std::string_view kContinue = "Press ENTER or type command to continue";

bool dismisses(Code k) {
  return k == U' ' || k == CodeEnter || k == CodeEscape || k == CodeCtrl + U'c' ||
         k == CodeCtrl + U'j';
}

}  // namespace

Cells textCells(std::u32string_view text) {
  CellRow out;
  for (char32_t c : text) {
    if (c == U'\t') {
      // Output is not text being edited: tabs stop every 8 columns.
      out.blanks(8 - out.cells.size() % 8);
      continue;
    }
    out.put(c);
  }
  return std::move(out.cells);
}

Cells textCells(std::string_view utf8) {
  return textCells(fromUTF8(utf8));
}

void show(Editor& e, const Output& lines) {
  if (lines.empty()) return;
  if (lines.size() == 1 && lines[0].find('\t') == std::string::npos) {
    e.setMsg(lines[0]);
    return;
  }
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t k = 0;
    bool more = false;
    // The page from `at`, laid out for the screen as it is now: drawn again
    // at once when the screen is resized while the page waits.
    const auto draw = [&] {
      const auto [cols, rows] = e.scr->Size();
      const std::size_t page = static_cast<std::size_t>(std::max(1, rows - 1));
      k = std::min(page, lines.size() - at);
      more = at + k < lines.size();
      e.render();
      for (std::size_t i = 0; i < k; ++i)
        e.drawRow(rows - 1 - static_cast<int>(k) + static_cast<int>(i), cols,
                  textCells(lines[at + i]), 0, {});
      const std::string_view prompt = more ? kMore : kContinue;
      e.drawRow(rows - 1, cols, textCells(prompt), 0, {});
      e.scr->ShowCursor(std::min(static_cast<int>(prompt.size()), cols - 1), rows - 1,
                        CursorUnderline);
      (void)e.scr->Flush();  // a failed write shows up as the input error of the key read next
    };
    draw();
    const Code key = e.rawKey(draw);
    at += k;
    if (more) {
      if (key == U'q') break;
      continue;
    }
    // Any other key is the next command's first key: ":" opens the command line at once.
    if (!dismisses(key)) e.ses.input.queue.push_front(key);
  }
  e.ses.message.clear();
}

}  // namespace pembit

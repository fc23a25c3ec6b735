// The output pager: ex output of more than one line is shown at the bottom
// of the screen, a screenful at a time; one line goes to the message line,
// which shows it whole however long it is.
#include "pembit/core/paging.h"
#include "pembit/ex/ex.h"

namespace pembit {

using namespace corvane::screen;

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

namespace {

// Tabs as the output shows them, so that a line that holds one reads the
// same on the message line.
std::string expandTabs(std::string_view utf8) {
  if (utf8.find('\t') == std::string_view::npos) return std::string(utf8);
  std::string out;
  CellRow cells;
  for (std::size_t i = 0; i < utf8.size();) {
    auto [r, n] = decodeRune(utf8, i);
    if (r == U'\t') {
      const std::size_t blanks = 8 - cells.cells.size() % 8;
      cells.blanks(blanks);
      out.append(blanks, ' ');
    } else {
      cells.put(r);
      out.append(utf8.substr(i, static_cast<std::size_t>(n)));
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

void show(Editor& e, const Output& lines) {
  if (lines.empty()) return;
  if (lines.size() == 1) {
    e.setMsg(expandTabs(lines[0]));
    return;
  }
  pageOutput(e, lines);
}

}  // namespace pembit

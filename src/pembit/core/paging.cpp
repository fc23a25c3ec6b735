// Output read a screenful at a time, back and forth. Lines are wrapped only
// as far as the pages shown reach, so a long output costs what is read of it.
#include "pembit/core/paging.h"

#include <algorithm>
#include <vector>

namespace pembit {

using namespace corvane::screen;

namespace {

// Output is not text being edited: tabs stop every 8 columns.
constexpr CellRules kOutputRules{8, false};

// The rows of the lines at one width, laid out from the first line as far as
// asked: starts_[i] is the first row of line i, and the last entry the row
// after the lines laid out so far.
class WrappedLines {
 public:
  explicit WrappedLines(std::span<const std::string> lines) : lines_(lines) {}

  std::int64_t width() const { return width_; }
  void setWidth(std::int64_t w) {
    width_ = std::max<std::int64_t>(1, w);
    starts_.assign(1, 0);
  }
  // Whether row r exists.
  bool has(std::int64_t r) {
    while (starts_.back() <= r && laid() < lines_.size()) starts_.push_back(starts_.back() + wrapHeight(line(laid()), kOutputRules, {width_, false}));
    return r < starts_.back();
  }
  std::size_t lineOf(std::int64_t r) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), r) - starts_.begin() - 1);
  }
  std::int64_t firstRowOf(std::size_t li) {
    while (laid() <= li && laid() < lines_.size()) (void)has(starts_.back());
    return starts_[std::min(li, laid())];
  }
  // Up to `count` rows from row `from`, each of its cells marked with `attr`.
  std::vector<Cells> rows(std::int64_t from, std::int64_t count, Attr attr) {
    std::vector<Cells> out;
    for (std::int64_t r = from; r < from + count && has(r);) {
      const std::size_t li = lineOf(r);
      const std::int64_t n = std::min(from + count, starts_[li + 1]) - r;
      std::vector<Cells> got = wrapRows(line(li), r - starts_[li], n, kOutputRules, {width_, false});
      if (got.empty()) break;
      r += static_cast<std::int64_t>(got.size());
      for (Cells& row : got) {
        for (Cell& c : row) c.attr = attr;
        out.push_back(std::move(row));
      }
    }
    return out;
  }

 private:
  std::size_t laid() const { return starts_.size() - 1; }
  Line line(std::size_t i) const { return Line(fromUTF8(lines_[i])); }

  std::span<const std::string> lines_;
  std::int64_t width_ = 0;
  std::vector<std::int64_t> starts_{0};
};

std::size_t cellCount(std::string_view text) {
  CellRow made;
  for (std::size_t i = 0; i < text.size();) {
    auto [r, n] = decodeRune(text, i);
    made.put(r);
    i += static_cast<std::size_t>(n);
  }
  return made.cells.size();
}

}  // namespace

std::optional<std::int64_t> scrollRows(Code k, std::int64_t page) {
  page = std::max<std::int64_t>(1, page);
  const std::int64_t half = std::max<std::int64_t>(1, page / 2);
  if (k == CodeCtrl + U'b' || k == codeOf(KeyPageUp)) return -page;
  if (k == CodeCtrl + U'u') return -half;
  if (k == CodeCtrl + U'f' || k == codeOf(KeyPageDown)) return page;
  if (k == CodeCtrl + U'd') return half;
  return std::nullopt;
}

bool dismissesPrompt(Code k) {
  return k == U' ' || k == CodeEnter || k == CodeEscape || k == CodeCtrl + U'c' || k == CodeCtrl + U'j';
}

void pageOutput(Editor& e, std::span<const std::string> lines, Attr attr) {
  if (lines.empty()) return;
  WrappedLines out(lines);
  std::int64_t first = 0;  // the first row of the page shown
  std::int64_t page = 1;
  bool more = false;
  // The page laid out for the screen as it is now: drawn again at once when
  // the screen is resized while the page waits, from the same line.
  const auto draw = [&] {
    const auto [cols, rows] = e.scr->Size();
    if (cols <= 0 || rows <= 0) return;
    if (cols != out.width()) {
      const std::size_t li = out.width() == 0 ? 0 : out.lineOf(first);
      out.setWidth(cols);
      first = out.firstRowOf(li);
    }
    page = std::max(1, rows - 1);
    more = out.has(first + page);
    const std::vector<Cells> shown = out.rows(first, page, attr);
    e.render();
    const auto k = static_cast<int>(shown.size());
    for (int i = 0; i < k; ++i) e.drawRow(rows - 1 - k + i, cols, shown[static_cast<std::size_t>(i)], 0, {});
    const std::string_view prompt = more ? kMorePrompt : kContinuePrompt;
    e.drawRow(rows - 1, cols, cellsFrom(Line(fromUTF8(prompt)), 0, cols, kOutputRules), 0, {});
    e.scr->ShowCursor(std::min(static_cast<int>(prompt.size()), cols - 1), rows - 1, CursorUnderline);
    (void)e.scr->Flush();  // a failed write shows up as the input error of the key read next
  };
  for (;;) {
    draw();
    const Code key = e.rawKey(draw);
    if (const auto step = scrollRows(key, page)) {
      if (*step < 0)
        first = std::max<std::int64_t>(0, first + *step);
      else if (more)
        first += *step;
      continue;
    }
    if (more) {
      if (key == U'q') break;
      first += page;
      continue;
    }
    // Any other key is the next command's first key: ":" opens the command line at once.
    if (!dismissesPrompt(key)) e.ses.input.queue.push_front(key);
    break;
  }
  e.ses.message.clear();
}

void showWholeMessage(Editor& e) {
  const Message& m = e.ses.message;
  if (!e.scr || m.msg.empty() || m.msgFile || e.ses.cmdActive) return;
  const auto [cols, rows] = e.scr->Size();
  // A screen of one row has no row above the prompt to show it on.
  if (cols <= 0 || rows < 2) return;
  // The message row leaves its last column free.
  if (static_cast<std::int64_t>(cellCount(m.msg)) <= cols - 1) return;
  const std::string text = m.msg;
  pageOutput(e, std::span(&text, 1), m.err ? AttrReverse : Attr{0});
}

}  // namespace pembit

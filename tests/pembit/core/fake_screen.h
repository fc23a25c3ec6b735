// A screen in memory for the editor's tests: a grid of cells, the cursor, and
// a queue of input events to hand out.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/text/text.h"

namespace pembit {

class FakeScreen : public corvane::screen::Screen {
 public:
  using Event = corvane::screen::Event;
  FakeScreen(int cols, int rows) { resize(cols, rows); }

  void resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    grid.assign(static_cast<std::size_t>(cols * rows), corvane::screen::Cell{0, 0, 0, 0});
  }
  corvane::screen::Caps caps() override { return {}; }
  corvane::screen::Status Flush() override {
    ++flushes;
    return {};
  }
  // With `typeAhead`, queued input counts as already arrived, as when keys
  // are pasted or typed faster than frames are drawn.
  bool Pending() override { return typeAhead && !input.empty(); }
  corvane::screen::Result<Event> PollEvent() override {
    if (input.empty()) return corvane::screen::endOfInput();
    Event e = input.front();
    input.pop_front();
    return e;
  }
  void SetCell(int x, int y, corvane::screen::Cell c) override {
    if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return;
    grid[static_cast<std::size_t>(y * cols_ + x)] = c;
  }
  void ShowCursor(int x, int y, corvane::screen::Cursor s) override {
    cx = x;
    cy = y;
    shape = s;
  }
  std::pair<int, int> Size() override { return {cols_, rows_}; }
  void Sync() override { ++syncs; }
  corvane::screen::Status Bell(corvane::screen::BellKind kind) override {
    bells.push_back(kind);
    return {};
  }
  corvane::screen::Status Suspend() override {
    if (!canSuspend) return Screen::Suspend();
    ++suspends;
    return {};
  }

  const corvane::screen::Cell& at(int x, int y) const { return grid[static_cast<std::size_t>(y * cols_ + x)]; }
  // A row's text, trailing blanks removed; right halves of wide characters skipped.
  std::string row(int y) const {
    std::u32string s;
    for (int x = 0; x < cols_; ++x) {
      const corvane::screen::Cell& c = at(x, y);
      if (c.R != 0) s += c.R;
      for (int k = 0; k < c.MarkCount(); ++k) s += c.Mark(k);  // as a terminal shows them
    }
    std::string out = toUTF8(s);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  void keys(std::u32string_view text) {
    for (char32_t c : text) input.push_back(Event{corvane::screen::KeyRune, c});
  }

  std::vector<corvane::screen::Cell> grid;
  std::deque<Event> input;
  int cx = 0, cy = 0;
  corvane::screen::Cursor shape = 0;
  int flushes = 0;
  int syncs = 0;
  bool canSuspend = false;
  int suspends = 0;
  std::vector<corvane::screen::BellKind> bells;
  bool typeAhead = false;

 private:
  int cols_ = 0, rows_ = 0;
};

}  // namespace pembit

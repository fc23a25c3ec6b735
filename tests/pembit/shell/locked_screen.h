// A screen for the threaded tests: input arrives while the editor waits, from
// the test's thread; PollEvent blocks until an event is pushed or the screen
// is closed. Drawing goes to a FakeScreen under the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "pembit/core/fake_screen.h"

namespace pembit {

class LockedScreen : public corvane::screen::Screen {
 public:
  using Event = corvane::screen::Event;
  LockedScreen(int cols, int rows, bool readAhead = true)
      : draw_(cols, rows), readAhead_(readAhead) {}

  void push(Event e) {
    std::lock_guard lk(mu_);
    input_.push_back(e);
    cond_.notify_all();
  }
  void keys(std::u32string_view text) {
    for (char32_t c : text) push(Event{corvane::screen::KeyRune, c});
  }
  void ctrl(char32_t c) { push(Event{corvane::screen::KeyRune, c, corvane::screen::ModCtrl}); }
  void close() {
    std::lock_guard lk(mu_);
    closed_ = true;
    cond_.notify_all();
  }
  // Waits until the input pushed so far has all been taken.
  void awaitTaken() {
    std::unique_lock lk(mu_);
    cond_.wait(lk, [&] { return input_.empty(); });
  }
  std::int64_t polls() {
    std::lock_guard lk(mu_);
    return polls_;
  }
  std::string row(int y) {
    std::lock_guard lk(mu_);
    return draw_.row(y);
  }
  std::pair<int, int> cursor() {
    std::lock_guard lk(mu_);
    return {draw_.cx, draw_.cy};
  }

  // What the editor asked of the terminal's paste marks, in order.
  std::string pasteMarks() {
    std::lock_guard lk(mu_);
    return pasteMarks_;
  }
  corvane::screen::Status BracketedPaste(bool on) override {
    std::lock_guard lk(mu_);
    pasteMarks_ += on ? '+' : '-';
    return {};
  }

  corvane::screen::Caps caps() override { return {}; }
  corvane::screen::Status Flush() override { return {}; }
  corvane::screen::Result<Event> PollEvent() override {
    std::unique_lock lk(mu_);
    ++polls_;
    cond_.wait(lk, [&] { return closed_ || !input_.empty(); });
    if (input_.empty()) return corvane::screen::endOfInput();
    Event e = input_.front();
    input_.pop_front();
    cond_.notify_all();
    return e;
  }
  // A wait with a real time limit, as the terminal's: a timed wait for a
  // key the pump no longer reads ends on time here too.
  corvane::screen::Result<std::optional<Event>> PollEventFor(std::chrono::milliseconds limit) override {
    std::unique_lock lk(mu_);
    ++polls_;
    if (!cond_.wait_for(lk, limit, [&] { return closed_ || !input_.empty(); }))
      return std::optional<Event>();
    if (input_.empty()) return corvane::screen::endOfInput();
    Event e = input_.front();
    input_.pop_front();
    cond_.notify_all();
    return std::optional<Event>(e);
  }
  bool Pending() override {
    std::lock_guard lk(mu_);
    return !input_.empty();
  }
  bool ReadAhead() const override { return readAhead_; }
  void SetCell(int x, int y, corvane::screen::Cell c) override {
    std::lock_guard lk(mu_);
    draw_.SetCell(x, y, c);
  }
  void ShowCursor(int x, int y, corvane::screen::Cursor s) override {
    std::lock_guard lk(mu_);
    draw_.ShowCursor(x, y, s);
  }
  std::pair<int, int> Size() override {
    std::lock_guard lk(mu_);
    return draw_.Size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cond_;
  std::deque<Event> input_;
  bool closed_ = false;
  std::int64_t polls_ = 0;
  std::string pasteMarks_;
  FakeScreen draw_;
  bool readAhead_;
};

}  // namespace pembit

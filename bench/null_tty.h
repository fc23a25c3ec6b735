// A terminal device that takes every write and never has input, for
// benchmarks of the screen. It remembers the size of the last write.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "corvane/term/cell_screen.h"

namespace benchsupport {

class NullSignal : public corvane::term::ResizeSignal {
 public:
  bool wait(int timeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
};

class NullTTY : public corvane::term::tty {
 public:
  explicit NullTTY(std::size_t* lastWrite = nullptr) : last_(lastWrite) {}
  corvane::screen::Result<std::size_t> ReadTimeout(std::span<char>, int timeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return 0;
  }
  corvane::term::ResizeSignal& Resized() override { return sig_; }
  corvane::screen::Status Restore() override { return {}; }
  corvane::screen::Result<std::pair<int, int>> Size() override { return std::pair{200, 60}; }
  corvane::screen::Status Write(std::string_view b) override {
    if (last_) *last_ = b.size();
    return {};
  }

 private:
  std::size_t* last_;
  NullSignal sig_;
};

// The cell screen over a NullTTY, for benchmarks that drive the editor: all
// but input goes to the real screen code, and each benchmark supplies its
// own keys by overriding PollEvent.
class NullCellScreen : public corvane::screen::Screen {
 public:
  NullCellScreen()
      : cells_(corvane::term::newScreen(std::make_unique<NullTTY>(), corvane::term::ANSI(),
                                        corvane::screen::Caps{16, false, false}, true, false)
                   .value()) {}
  corvane::screen::Caps caps() override { return cells_->caps(); }
  corvane::screen::Status Flush() override { return cells_->Flush(); }
  void SetCell(int x, int y, corvane::screen::Cell c) override { cells_->SetCell(x, y, c); }
  void ShowCursor(int x, int y, corvane::screen::Cursor s) override { cells_->ShowCursor(x, y, s); }
  std::pair<int, int> Size() override { return cells_->Size(); }

 private:
  std::unique_ptr<corvane::term::CellScreen> cells_;
};

// Keys handed out from a list instead of read from the device; the end of
// the list is the end of input. With a `readSize`, they arrive that many at
// a time, as a terminal hands out what one read brought: `Pending` holds
// until the end of each read, where the editor draws a frame.
class KeyFeed : public NullCellScreen {
 public:
  corvane::screen::Result<corvane::screen::Event> PollEvent() override {
    if (keys.empty()) return std::unexpected(corvane::screen::DeviceError{"end", true});
    corvane::screen::Event ev = keys.front();
    keys.pop_front();
    ++taken;
    return ev;
  }
  bool Pending() override { return readSize != 0 && !keys.empty() && taken % readSize != 0; }

  std::deque<corvane::screen::Event> keys;
  std::size_t readSize = 0;
  std::size_t taken = 0;
};

}  // namespace benchsupport

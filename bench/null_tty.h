// A terminal device that takes every write and never has input, for
// benchmarks of the screen. It remembers the size of the last write.
#pragma once

#include <chrono>
#include <thread>

#include "corvane/term/screen.h"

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

}  // namespace benchsupport

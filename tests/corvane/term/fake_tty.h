// A terminal device in memory: records every write, and feeds bytes and
// resize signals that a test pushes.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/term/screen.h"

namespace corvane::term {

class FakeSignal : public ResizeSignal {
 public:
  void post() {
    std::lock_guard lk(mu_);
    pending_ = true;
    cv_.notify_all();
  }
  bool wait(int timeoutMs) override {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pending_; });
    return std::exchange(pending_, false);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

class FakeTTY : public tty {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> writes;
    std::string input;
    int cols = 20, rows = 5;
    int restores = 0;
    MaybeError readErr, writeErr;
    FakeSignal resized;
  };
  explicit FakeTTY(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  ReadResult ReadTimeout(std::span<char> buf, int timeoutMs) override {
    std::unique_lock lk(s_->mu);
    s_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !s_->input.empty() || s_->readErr; });
    if (s_->readErr) return {0, s_->readErr};
    const std::size_t n = std::min(buf.size(), s_->input.size());
    s_->input.copy(buf.data(), n);
    s_->input.erase(0, n);
    return {n, std::nullopt};
  }
  ResizeSignal& Resized() override { return s_->resized; }
  MaybeError Restore() override {
    std::lock_guard lk(s_->mu);
    ++s_->restores;
    return std::nullopt;
  }
  SizeResult Size() override {
    std::lock_guard lk(s_->mu);
    return {s_->cols, s_->rows, std::nullopt};
  }
  MaybeError Write(std::string_view b) override {
    std::lock_guard lk(s_->mu);
    if (s_->writeErr) return s_->writeErr;
    s_->writes.emplace_back(b);
    return std::nullopt;
  }

 private:
  std::shared_ptr<Shared> s_;
};

}  // namespace corvane::term

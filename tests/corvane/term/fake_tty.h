// A terminal device in memory: records every write, and feeds bytes and
// resize signals that a test pushes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/term/cell_screen.h"

namespace corvane::term {

// A latch: a post with nobody waiting is kept for the next wait, and several posts before it count
// as one.
class FakeSignal : public ResizeSignal {
 public:
  void post() {
    std::lock_guard lk(mu_);
    pending_ = true;
    cv_.notify_all();
  }
  bool wait(int timeoutMs) override {
    std::unique_lock lk(mu_);
    // The predicate is tested before sleeping and after each wake-up, so an earlier post returns
    // at once and a spurious wake-up is not taken for a signal.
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
  // Held through a shared_ptr, so a test can still inspect it after the screen has destroyed the
  // device. Changing cols or rows signals nothing: a test posts resized itself. After adding input
  // or setting readResult, notify cv, or a blocked reader sleeps until its timeout.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> writes;
    std::string input;
    int cols = 20, rows = 5;
    int restores = 0;
    bool canSuspend = false;
    int suspends = 0, retakes = 0;
    // Called with mu already held, so it may change the fields directly but must not lock mu
    // again.
    std::function<void(Shared&)> whileSuspended;  // what the shell does meanwhile
    Status readResult, writeResult;  // set to a failure to make reads or writes fail
    FakeSignal resized;
  };
  explicit FakeTTY(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  // A timeout is a successful read of 0 bytes. A set failure wins over waiting input, and bytes
  // that do not fit in buf stay for the next read.
  Result<std::size_t> ReadTimeout(std::span<char> buf, int timeoutMs) override {
    std::unique_lock lk(s_->mu);
    s_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                    [&] { return !s_->input.empty() || !s_->readResult; });
    if (!s_->readResult) return std::unexpected(s_->readResult.error());
    const std::size_t n = std::min(buf.size(), s_->input.size());
    s_->input.copy(buf.data(), n);
    s_->input.erase(0, n);
    return n;
  }
  ResizeSignal& Resized() override { return s_->resized; }
  Status Restore() override {
    std::lock_guard lk(s_->mu);
    ++s_->restores;
    return {};
  }
  bool CanSuspend() const override { return s_->canSuspend; }
  Status Suspend() override {
    std::unique_lock lk(s_->mu);
    ++s_->suspends;
    if (s_->whileSuspended) s_->whileSuspended(*s_);
    return {};
  }
  Status Retake() override {
    std::lock_guard lk(s_->mu);
    ++s_->retakes;
    return {};
  }
  Result<std::pair<int, int>> Size() override {
    std::lock_guard lk(s_->mu);
    return std::pair{s_->cols, s_->rows};
  }
  Status Write(std::string_view b) override {
    std::lock_guard lk(s_->mu);
    if (!s_->writeResult) return s_->writeResult;
    // One entry per successful call, so tests can see how output was split into writes; a failed
    // write leaves no entry.
    s_->writes.emplace_back(b);
    return {};
  }

 private:
  std::shared_ptr<Shared> s_;
};

}  // namespace corvane::term

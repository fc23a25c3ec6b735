// Readers and writers in memory for commands whose input and output the
// editor holds itself, and the interrupt signal a command is given.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "pembit/core/shellio.h"

namespace pembit {

// Reads fixed bytes, then the end of input.
class bytesReader : public ByteReader {
 public:
  explicit bytesReader(std::string data) : data_(std::move(data)) {}
  Result<std::size_t> Read(std::span<char> buf) override {
    const std::size_t n = std::min(buf.size(), data_.size() - at_);
    data_.copy(buf.data(), n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t at_ = 0;
};

// Collects everything written. The output copy writes from its own task, so
// `take` waits for nothing but the lock.
class bytesWriter : public ByteWriter {
 public:
  Status Write(std::string_view data) override {
    std::lock_guard lk(mu_);
    data_.append(data);
    return {};
  }
  std::string take() {
    std::lock_guard lk(mu_);
    return std::move(data_);
  }

 private:
  std::mutex mu_;
  std::string data_;
};

// An interrupt raised at most once; every later wait sees it at once.
class onceSignal : public Interrupt {
 public:
  void raise() {
    std::lock_guard lk(mu_);
    raised_ = true;
    cond_.notify_all();
  }
  bool Wait(int ms) override {
    std::unique_lock lk(mu_);
    return cond_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cond_;
  bool raised_ = false;
};

}  // namespace pembit

// A file store with recovery copies in memory, a clock the test moves, and
// an editor whose recovery hooks go to a `RecoveryCopies`.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pembit/storage/recovery.h"
#include "pembit/testing.h"

namespace pembit {

class FakeStore : public FakeFiles, public RecoveryStore {
 public:
  Result<Bytes> LoadRecovery(const std::string& name) override {
    std::lock_guard lock(mu_);
    if (loadError) return std::unexpected(Error(*loadError));
    auto it = copies_.find(name);
    if (it == copies_.end())
      return std::unexpected(Error("no such file or directory",
                                   std::make_error_code(std::errc::no_such_file_or_directory)));
    return it->second;
  }
  Status RemoveRecovery(const std::string& name) override {
    std::lock_guard lock(mu_);
    copies_.erase(name);
    return {};
  }
  // Runs on the writer's thread; waits while the test holds the store.
  Status SaveRecovery(const std::string& name, std::string_view data) override {
    std::unique_lock lock(mu_);
    ++started_;
    cond_.notify_all();
    cond_.wait(lock, [&] { return !held_; });
    saves_.emplace_back(data);
    if (saveError) return std::unexpected(Error(*saveError));
    copies_[name] = std::string(data);
    return {};
  }

  void putCopy(const std::string& name, std::string data) {
    std::lock_guard lock(mu_);
    copies_[name] = std::move(data);
  }
  std::optional<std::string> copy(const std::string& name) {
    std::lock_guard lock(mu_);
    auto it = copies_.find(name);
    return it == copies_.end() ? std::nullopt : std::optional(it->second);
  }
  // Every text passed to SaveRecovery, failed ones included.
  std::vector<std::string> saves() {
    std::lock_guard lock(mu_);
    return saves_;
  }
  void hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cond_.notify_all();
  }
  // Waits until `n` saves have begun.
  void waitStarted(int n) {
    std::unique_lock lock(mu_);
    cond_.wait(lock, [&] { return started_ >= n; });
  }

  // Set before the writer runs.
  std::optional<std::string> saveError, loadError;

 private:
  std::mutex mu_;
  std::condition_variable cond_;
  std::map<std::string, std::string> copies_;
  std::vector<std::string> saves_;
  bool held_ = false;
  int started_ = 0;
};

class FakeClock : public Clock {
 public:
  time_point t{std::chrono::hours(1)};
  time_point now() override { return t; }
};

// The recovery hooks as the program installs them.
class RecoveryHooks : public Commands {
 public:
  explicit RecoveryHooks(RecoveryCopies& c) : copies_(c) {}
  bool normal(Editor&, corvane::screen::Code, long, char32_t) override { return false; }
  void saveRecovery(Editor& e, bool force) override { copies_.saveRecovery(e, force); }
  void keepSnapshot(Editor& e) override { copies_.keepSnapshot(e); }
  void removeRecovery(Editor& e) override { copies_.removeRecovery(e); }
  void checkRecovery(Editor& e) override { copies_.checkRecovery(e); }

 private:
  RecoveryCopies& copies_;
};

}  // namespace pembit

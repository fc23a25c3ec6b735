// A file store with recovery copies in memory, a clock the test moves, and
// an editor whose recovery hooks go to a `RecoveryCopies`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pembit/storage/recovery.h"
#include "pembit/text/testing.h"

namespace pembit {

class FakeStore : public FakeFiles, public RecoveryStore {
 public:
  Result<Bytes> LoadRecovery(const std::string& name, CopySlot slot) override {
    std::lock_guard lock(mu_);
    if (loadError) return std::unexpected(Error(*loadError));
    auto it = copies_.find({name, slot});
    if (it == copies_.end()) return missing();
    return it->second.text;
  }
  Result<std::optional<CopyStamp>> StatRecovery(const std::string& name, CopySlot slot) override {
    std::lock_guard lock(mu_);
    ++stats_;
    if (loadError) return std::unexpected(Error(*loadError));
    auto it = copies_.find({name, slot});
    if (it == copies_.end()) return std::optional<CopyStamp>();
    return std::optional(it->second.stamp);
  }
  Status RemoveRecovery(const std::string& name, CopySlot slot,
                        std::optional<CopyStamp> only) override {
    std::lock_guard lock(mu_);
    auto it = copies_.find({name, slot});
    if (it != copies_.end() && (!only || it->second.stamp == *only)) copies_.erase(it);
    return {};
  }
  // Runs on the writer's thread; waits while the test holds the store.
  using RecoveryStore::SaveRecovery;
  Result<CopyStamp> SaveRecovery(const std::string& name, ByteSource& blocks, CopySlot slot) override {
    std::unique_lock lock(mu_);
    ++started_;
    cond_.notify_all();
    cond_.wait(lock, [&] { return !held_; });
    if (outOfMemory > 0) {
      // As the encoder would, making a block there is no memory for.
      --outOfMemory;
      blocks.Restart();
      (void)blocks.Next();
      throw std::bad_alloc();
    }
    const std::string data = gather(blocks);
    saves_.emplace_back(data);
    if (saveError) return std::unexpected(Error(*saveError));
    return (copies_[{name, slot}] = stored(std::string(data))).stamp;
  }

  // A copy as another editor (or one that ended) left it.
  void putCopy(const std::string& name, std::string data, CopySlot slot = CopySlot::first) {
    std::lock_guard lock(mu_);
    copies_[{name, slot}] = stored(std::move(data));
  }
  std::optional<std::string> copy(const std::string& name, CopySlot slot = CopySlot::first) {
    std::lock_guard lock(mu_);
    auto it = copies_.find({name, slot});
    return it == copies_.end() ? std::nullopt : std::optional(it->second.text);
  }
  std::optional<CopyStamp> stampOf(const std::string& name, CopySlot slot = CopySlot::first) {
    std::lock_guard lock(mu_);
    auto it = copies_.find({name, slot});
    return it == copies_.end() ? std::nullopt : std::optional(it->second.stamp);
  }
  // Every text passed to SaveRecovery, failed ones included.
  std::vector<std::string> saves() {
    std::lock_guard lock(mu_);
    return saves_;
  }
  // How often a copy's metadata was asked for.
  int stats() {
    std::lock_guard lock(mu_);
    return stats_;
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
  // The copies after which the block source runs out of memory.
  std::atomic<int> outOfMemory{0};
  // The time the copies stored next are stamped with.
  std::chrono::sys_time<std::chrono::nanoseconds> copyTime{};

 private:
  struct entry {
    std::string text;
    CopyStamp stamp;
  };
  static std::unexpected<Error> missing() {
    return std::unexpected(Error("no such file or directory",
                                 std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  // Every copy stored is a new file.
  entry stored(std::string text) {
    const auto size = static_cast<std::int64_t>(text.size());
    return entry{std::move(text), CopyStamp{1, ++serial_, size, copyTime}};
  }

  std::mutex mu_;
  std::condition_variable cond_;
  std::map<std::pair<std::string, CopySlot>, entry> copies_;
  std::vector<std::string> saves_;
  bool held_ = false;
  int started_ = 0;
  int stats_ = 0;
  std::uint64_t serial_ = 0;
};

class FakeClock : public Clock {
 public:
  time_point t{std::chrono::hours(1)};
  time_point now() override { return t; }
};


}  // namespace pembit

// A request that the command running give up, made from another thread while
// the editor's thread may be deep in a long command: the one that takes the
// termination signals asks the editor to end, the key reader asks on Ctrl-C
// that the command alone be given up. The commands that walk the whole text
// or wait for a pipe look at it between lines and give up, leaving the text
// as it was before them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pembit/core/error.h"

namespace pembit {

class StopRequest {
 public:
  using clock = std::chrono::steady_clock;
  // The editor is to end, by `by` at the latest: past it the process ends
  // whatever the editor's thread is doing.
  void request(clock::time_point by = clock::time_point::max()) noexcept {
    by_.store(by.time_since_epoch().count(), std::memory_order_relaxed);
    ending_.store(true, std::memory_order_release);
  }
  bool ending() const noexcept { return ending_.load(std::memory_order_acquire); }
  // When the editor must have ended, once it is to end.
  clock::time_point deadline() const noexcept {
    return clock::time_point(clock::duration(by_.load(std::memory_order_relaxed)));
  }
  // The editor is to end and its time is up: what is put right now (a file
  // written in place, put back) would be cut off half done.
  bool outOfTime() const noexcept { return ending() && clock::now() >= deadline(); }
  // The command running is to give up; the editor goes on.
  void interrupt() noexcept { interrupted_.store(true, std::memory_order_release); }
  void clearInterrupt() noexcept { interrupted_.store(false, std::memory_order_release); }
  bool interrupted() const noexcept { return interrupted_.load(std::memory_order_acquire); }
  // Either: what a long command looks at.
  bool requested() const noexcept { return ending() || interrupted(); }

  // What the user must be told on standard error as the editor ends, however
  // it ends, while it holds: a backup that is a file's only whole copy. The
  // ticket settles it (0: the note could not be kept).
  std::uint64_t leave(std::string note) noexcept {
    try {
      std::lock_guard lk(mu_);
      notes_.emplace(++tickets_, std::move(note));
      return tickets_;
    } catch (...) {
      return 0;  // no room for it: told in the command's message alone
    }
  }
  void settle(std::uint64_t ticket) noexcept {
    std::lock_guard lk(mu_);
    notes_.erase(ticket);
  }
  // The notes that hold, oldest first; each is handed out once.
  std::vector<std::string> takeNotes() {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (auto& [t, n] : notes_) out.push_back(std::move(n));
    notes_.clear();
    return out;
  }

 private:
  std::atomic<bool> ending_{false};
  std::atomic<bool> interrupted_{false};
  std::atomic<clock::rep> by_{clock::time_point::max().time_since_epoch().count()};
  std::mutex mu_;  // guards the two below
  std::map<std::uint64_t, std::string> notes_;
  std::uint64_t tickets_ = 0;
};

// What a command that gave up returns.
inline std::unexpected<Error> stopped() {
  return fail("Interrupted");
}

}  // namespace pembit

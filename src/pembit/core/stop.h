// A request that the command running give up, made from another thread while
// the editor's thread may be deep in a long command: the one that takes the
// termination signals asks the editor to end, the key reader asks on Ctrl-C
// that the command alone be given up. The commands that walk the whole text
// or wait for a pipe look at it between lines and give up, leaving the text
// as it was before them.
#pragma once

#include <atomic>

#include "pembit/core/error.h"

namespace pembit {

class StopRequest {
 public:
  // The editor is to end.
  void request() noexcept { ending_.store(true, std::memory_order_release); }
  bool ending() const noexcept { return ending_.load(std::memory_order_acquire); }
  // The command running is to give up; the editor goes on.
  void interrupt() noexcept { interrupted_.store(true, std::memory_order_release); }
  void clearInterrupt() noexcept { interrupted_.store(false, std::memory_order_release); }
  bool interrupted() const noexcept { return interrupted_.load(std::memory_order_acquire); }
  // Either: what a long command looks at.
  bool requested() const noexcept { return ending() || interrupted(); }

 private:
  std::atomic<bool> ending_{false};
  std::atomic<bool> interrupted_{false};
};

// What a command that gave up returns.
inline std::unexpected<Error> stopped() {
  return fail("Interrupted");
}

}  // namespace pembit

// A request that the editor end, made from another thread (the one that takes
// the termination signals) while the editor's thread may be deep in a long
// command. The commands that walk the whole text look at it between lines and
// give up, leaving the text as it was before them.
#pragma once

#include <atomic>

#include "pembit/error.h"

namespace pembit {

class StopRequest {
 public:
  void request() noexcept { flag_.store(true, std::memory_order_release); }
  bool requested() const noexcept { return flag_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flag_{false};
};

// What a command that gave up returns.
inline std::unexpected<Error> stopped() {
  return fail("Interrupted");
}

}  // namespace pembit

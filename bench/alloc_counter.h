// Counts heap allocations made through operator new, so that benchmarks can
// report allocations and bytes per operation and the live bytes of a structure.
#pragma once

#include <cstddef>

namespace benchsupport {

struct AllocStats {
  std::size_t allocs = 0;
  std::size_t bytes = 0;  // requested by every allocation so far
  long long live = 0;     // held and not yet freed
  long long peak = 0;     // the most held at once since the last resetPeak
};

AllocStats allocStats();
void resetPeak();

}  // namespace benchsupport

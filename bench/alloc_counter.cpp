/*
 * Replaces the global operator new and delete, routing them through count and uncount, which share
 * process-wide atomic counters. Allocations and requested bytes only grow, while live follows the
 * usable size of held blocks and pushes up the peak.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<std::size_t> gAllocs{0}, gBytes{0};
std::atomic<long long> gLive{0}, gPeak{0};

void* count(std::size_t n, std::size_t align) {
  // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128. malloc(0)
  // may return null, which would throw below, hence one byte.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                              : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(n, std::memory_order_relaxed);
  // Usable size, not n, because uncount has only the pointer to work from.
  const long long now =
      gLive.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
      static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once another thread has stored a higher one.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void uncount(void* p) {
  if (!p) return;
  // The size must be read before the block is freed.
  gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return count(n, 0); }
void* operator new[](std::size_t n) { return count(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return count(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return count(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { uncount(p); }
void operator delete[](void* p) noexcept { uncount(p); }
void operator delete(void* p, std::size_t) noexcept { uncount(p); }
void operator delete[](void* p, std::size_t) noexcept { uncount(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncount(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncount(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncount(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncount(p); }

namespace benchsupport {
AllocStats allocStats() { return {gAllocs.load(), gBytes.load(), gLive.load(), gPeak.load()}; }
// Blocks still held count towards the new peak.
void resetPeak() { gPeak.store(gLive.load()); }
}  // namespace benchsupport

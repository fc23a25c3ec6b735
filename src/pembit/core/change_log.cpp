#include "pembit/core/change_log.h"

#include <algorithm>

namespace pembit {

Change Change::inverse() const {
  return Change{0, at, inserted, removed, start, newEnd, oldEnd};
}

LineIndex Change::mapLine(LineIndex line) const {
  const std::int64_t l = static_cast<std::int64_t>(line), a = static_cast<std::int64_t>(at);
  if (l < a) return line;
  if (l >= a + removed) return l + inserted - removed;
  return l - a < inserted ? line : LineIndex(a + inserted);
}

// In the text between the two, the first change's lines and the second's
// removed ones lie in one stretch; the rows before it are those of the text
// before and after, and the rows after it shift by each change's difference.
Change merged(const Change& first, const Change& second) {
  const std::int64_t a1 = static_cast<std::int64_t>(first.at),
                     a2 = static_cast<std::int64_t>(second.at);
  const std::int64_t lo = std::min(a1, a2);
  const std::int64_t hi = std::max(a1 + first.inserted, a2 + second.removed);
  const std::uint64_t startByte = std::min(first.start, second.start);
  const std::uint64_t hiByte = std::max(first.newEnd, second.oldEnd);
  Change c;
  c.seq = second.seq;
  c.at = lo;
  c.removed = hi - first.inserted + first.removed - lo;
  c.inserted = hi - second.removed + second.inserted - lo;
  c.start = startByte;
  c.oldEnd = hiByte - first.newEnd + first.oldEnd;
  c.newEnd = hiByte - second.oldEnd + second.newEnd;
  return c;
}

std::optional<std::span<const Change>> ChangeLog::since(std::uint64_t pos) const {
  if (pos < dropped_) return std::nullopt;
  auto it = std::upper_bound(changes_.begin(), changes_.end(), pos,
                             [](std::uint64_t p, const Change& c) { return p < c.seq; });
  return std::span<const Change>(it, changes_.end());
}

void ChangeLog::record(Change c, bool fold) {
  c.seq = ++end_;
  if (fold && !changes_.empty() && (readers_.empty() || *readers_.rbegin() < changes_.back().seq)) {
    changes_.back() = merged(changes_.back(), c);
    return;
  }
  changes_.push_back(c);
}

void ChangeLog::trim() {
  const std::uint64_t upTo = readers_.empty() ? end_ : std::min(*readers_.begin(), end_);
  auto it = std::upper_bound(changes_.begin(), changes_.end(), upTo,
                             [](std::uint64_t p, const Change& c) { return p < c.seq; });
  changes_.erase(changes_.begin(), it);
  dropped_ = std::max(dropped_, upTo);
}

}  // namespace pembit

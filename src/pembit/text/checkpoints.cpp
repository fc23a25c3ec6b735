#include "pembit/text/checkpoints.h"

#include <algorithm>
#include <memory>

namespace pembit {

namespace {

// Lines at least this long get a table.
constexpr std::size_t kTableFrom = 2 * LineCheckpoints::kEvery;
// Lines whose tables are kept, and wrap widths a table keeps.
constexpr std::size_t kLines = 8;
constexpr std::size_t kWidths = 3;

struct Entry {
  Line line;
  std::int64_t tabStop = 0;
  bool list = false;
  std::uint64_t used = 0;
  std::unique_ptr<LineCheckpoints> table;
};

// Per thread: the main thread lays out the text, another may lay out a
// command's output.
struct Cache {
  std::vector<Entry> entries;
  std::uint64_t clock = 0;
};

Cache& cache() {
  thread_local Cache c;
  return c;
}

// How many characters from the start two lines hold in the same storage:
// an edit's new version of a line shares its pieces up to the change.
std::size_t sharedPrefix(const Line& a, const Line& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < n) {
    Chars ca, cb;
    a.forEachSpan(at, n, [&](Chars c) {
      ca = c;
      return false;
    });
    b.forEachSpan(at, n, [&](Chars c) {
      cb = c;
      return false;
    });
    if (ca.data != cb.data || ca.width != cb.width) break;
    at += std::min(ca.size, cb.size);
  }
  return at;
}

}  // namespace

void LineCheckpoints::inherit(const LineCheckpoints& older, std::size_t prefix) {
  // A checkpoint depends only on the characters before it.
  const std::size_t k = prefix / kEvery;
  points_.assign(
      older.points_.begin(),
      older.points_.begin() + static_cast<std::ptrdiff_t>(std::min(k, older.points_.size())));
  places_.clear();
  for (const Places& p : older.places_)
    places_.push_back(Places{
        p.width, std::vector<PlacePoint>(
                     p.points.begin(), p.points.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              points_.size(), p.points.size())))});
}

LineCheckpoints* LineCheckpoints::of(const Line& l, std::int64_t tabStop, bool list) {
  if (l.size() < kTableFrom) return nullptr;
  Cache& c = cache();
  ++c.clock;
  // A line only the cache still holds is let go, and its table with it.
  std::erase_if(c.entries, [](const Entry& e) { return !e.line.heldElsewhere(); });
  for (Entry& e : c.entries)
    if (e.line.sameAs(l) && e.tabStop == tabStop && e.list == list) {
      e.used = c.clock;
      return e.table.get();
    }
  if (c.entries.size() < kLines) {
    c.entries.emplace_back();
  } else {
    auto oldest = std::min_element(c.entries.begin(), c.entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    std::rotate(oldest, oldest + 1, c.entries.end());
    c.entries.back() = Entry{};
  }
  Entry& e = c.entries.back();
  e.line = l;
  e.tabStop = tabStop;
  e.list = list;
  e.used = c.clock;
  e.table = std::make_unique<LineCheckpoints>();
  // A new version of a line met before starts with the old one's
  // checkpoints up to the change.
  const Entry* best = nullptr;
  std::size_t longest = 0;
  for (const Entry& o : c.entries) {
    if (&o == &e || o.tabStop != tabStop || o.list != list) continue;
    if (const std::size_t shared = sharedPrefix(o.line, l); shared > longest) {
      longest = shared;
      best = &o;
    }
  }
  if (best && longest >= kEvery) e.table->inherit(*best->table, longest);
  return e.table.get();
}

void LineCheckpoints::record(const WalkPoint& p) {
  if (p.index == (points_.size() + 1) * kEvery) points_.push_back(p);
}

void LineCheckpoints::recordPlace(std::int64_t width, std::size_t index, const PlacePoint& p) {
  auto it = std::find_if(places_.begin(), places_.end(),
                         [&](const Places& s) { return s.width == width; });
  if (it == places_.end()) {
    if (places_.size() == kWidths) places_.erase(places_.begin());
    places_.push_back(Places{width, {}});
    it = places_.end() - 1;
  }
  // A wrapping is only known where the walk point is.
  if (index == (it->points.size() + 1) * kEvery && it->points.size() < points_.size())
    it->points.push_back(p);
}

WalkPoint LineCheckpoints::beforeIndex(std::size_t index) const {
  const std::size_t k = std::min(index / kEvery, points_.size());
  return k == 0 ? WalkPoint{} : points_[k - 1];
}

WalkPoint LineCheckpoints::beforeCell(std::int64_t cell) const {
  const auto it = std::upper_bound(points_.begin(), points_.end(), cell,
                                   [](std::int64_t c, const WalkPoint& p) { return c < p.cell; });
  return it == points_.begin() ? WalkPoint{} : *(it - 1);
}

LineCheckpoints::Placed LineCheckpoints::placedBefore(std::int64_t width, std::int64_t cell,
                                                      std::int64_t row) const {
  const auto it = std::find_if(places_.begin(), places_.end(),
                               [&](const Places& s) { return s.width == width; });
  if (it == places_.end()) return {};
  // Cells and rows grow along the line: the last point within both bounds.
  std::size_t lo = 0, hi = it->points.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (points_[mid].cell <= cell && it->points[mid].row < row)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return {};
  return {points_[lo - 1], it->points[lo - 1]};
}

}  // namespace pembit

// Checkpoints of the walk over a long line: every 64K characters, where the
// walk stands there (the cell, the cell a zero-width character would join)
// and, for each wrap width met, where the wrapping stands. A layout starts
// from the nearest one instead of the line's start, so that a frame at the
// end of a long line costs what it shows. Built as walks pass them; kept for
// the few lines met last, each held with its table, so that a table never
// outlives or mistakes its line (lines are immutable); a line nothing else
// holds any more is let go at the next look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pembit/text/line.h"

namespace pembit {

// A walk before character `index`: its first cell, and the cell a
// zero-width character there would join (-1 for none).
struct WalkPoint {
  std::size_t index = 0;
  std::int64_t cell = 0;
  std::int64_t base = -1;
};

// The wrapping there: the row and the cells used on it, and where the last
// character placed is.
struct PlacePoint {
  std::int64_t row = 0, x = 0;
  std::int64_t lastRow = 0, lastCol = 0;
};

class LineCheckpoints {
 public:
  static constexpr std::size_t kEvery = std::size_t{1} << 16;

  // The table of `l` under these rules, from the cache; null for a line
  // short enough to walk whole.
  static LineCheckpoints* of(const Line& l, std::int64_t tabStop, bool list);

  // Checkpoint k (from 1) stands before character k * kEvery; 0 is the start.
  static bool at(std::size_t index) { return index > 0 && index % kEvery == 0; }
  // Walks record the checkpoints they pass; only the next unknown one is taken.
  void record(const WalkPoint& p);
  void recordPlace(std::int64_t width, std::size_t index, const PlacePoint& p);

  // The last known checkpoint at or before character `index`, or at or
  // before cell `cell`; the start when there is none.
  WalkPoint beforeIndex(std::size_t index) const;
  WalkPoint beforeCell(std::int64_t cell) const;
  // The last checkpoint with a wrapping known for `width` whose walk point
  // is at or before cell `cell` and whose row is below `row`; nothing
  // (index 0) when there is none.
  struct Placed {
    WalkPoint walk;
    PlacePoint place;
  };
  Placed placedBefore(std::int64_t width, std::int64_t cell, std::int64_t row) const;

  // The checkpoints of `older` within its first `prefix` characters, which
  // this line shares.
  void inherit(const LineCheckpoints& older, std::size_t prefix);

 private:
  std::vector<WalkPoint> points_;  // checkpoints 1, 2, ... as far as known
  struct Places {
    std::int64_t width = 0;
    std::vector<PlacePoint> points;  // checkpoints 1, 2, ... as far as known
  };
  std::vector<Places> places_;  // a few widths
};

}  // namespace pembit

// A substitute on one long line, built piece by piece: the unchanged
// stretches stay shared with the old line, the result is never a flat copy,
// and a request to give up is looked at every few megabytes of the line.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "pembit/text/line.h"

namespace pembit {

// Lines at least this long are substituted in pieces.
inline constexpr std::size_t kSubstituteInPieces = std::size_t{1} << 16;

struct piecesResult {
  std::vector<Line> lines;  // the new text split at its line feeds; empty without a match
  std::size_t used = 0;     // the matches replaced (or counted)
  bool stopped = false;     // given up: nothing else holds
  bool tooLong = false;     // a resulting line holds more characters than a line can
};

// The matches of `re` in `l` replaced by `rep` (the first only unless
// `global`), as the line-by-line substitute does; with `build` false the
// matches are only counted. `stopping` is asked every few megabytes.
piecesResult substituteInPieces(const re2::RE2& re, const Line& l, std::string_view rep,
                                bool global, bool build, const std::function<bool()>& stopping);

}  // namespace pembit

// Grapheme clusters: a base character with the characters joined to it, the
// unit the cursor moves by. Columns stay character indexes; these give the
// ones that start a cluster. The breaks are utf8proc's (extended grapheme
// clusters), made to agree with the cells a line shows: a character that
// joins the cell before it (isZeroWidth) never starts a cluster, and a
// prepended mark, which shows in the cell before it, does not hold on to
// the character after it.
#pragma once

#include <cstdint>

#include "pembit/text/line.h"
#include "pembit/text/position.h"

namespace pembit {

// Whether a cluster starts at `col`; 0 and the line's length always do.
bool startsCluster(const Line& l, CharIndex col);
// The start of the cluster that holds `col`; the line's length stays.
CharIndex clusterStart(const Line& l, CharIndex col);
// Where the cluster that holds `col` ends (the next start).
CharIndex clusterEnd(const Line& l, CharIndex col);
// The start `n` clusters after (before) `col`, stopping at the line's
// length (0).
CharIndex clustersAfter(const Line& l, CharIndex col, std::int64_t n);
CharIndex clustersBefore(const Line& l, CharIndex col, std::int64_t n);
// The start of the last cluster; 0 on an empty line.
CharIndex lastCluster(const Line& l);

}  // namespace pembit

/*
 * Decides from the arena's usage totals when dead line storage outweighs live, and rebuilds the
 * given versions of the text into denser storage.
 */
#include "pembit/text/compact.h"

#include <vector>

namespace pembit {

bool compactionDue() {
  constexpr std::size_t kSmall = std::size_t{8} << 20;
  const LineArena::Usage u = LineArena::usage();
  // With 20 MB live, 30 MB dead is not yet due, but 41 MB is.
  return u.dead > kSmall && u.dead > 2 * u.live;
}

void compactLines(std::span<Lines* const> versions) {
  LineCompactor moved;
  // One memo serves every version, so a node they share is rewritten once and stays shared.
  Lines::RewriteMemo memo;
  std::vector<Lines> out;
  out.reserve(versions.size());
  for (const Lines* v : versions) {
    out.push_back(v->rewrite(
        [&](const auto& item) -> std::optional<LineEntry> {
          // The moved line keeps its identity: marks, :g and findLine follow it.
          if (auto l = moved.move(item.text)) return LineEntry{std::move(*l), item.id};
          return std::nullopt;
        },
        memo));
  }
  // Assigned only after every rewrite succeeded: an exception before this leaves all versions as
  // they were.
  for (std::size_t i = 0; i < versions.size(); ++i) *versions[i] = std::move(out[i]);
}

}  // namespace pembit

#include "pembit/text/graphemes.h"

#include <utf8proc.h>

#include <algorithm>

#include "pembit/text/width.h"

namespace pembit {

namespace {

int classOf(char32_t r) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(r))->boundclass;
}

// Whether the rules break before l[j] whatever came before it, and a scan
// may begin there with no state: before most of what text is made of (no
// rule joins a plain letter, a control or a space to what precedes it),
// before a Hangul syllable that follows no leading consonant, and before a
// pictograph that follows no joiner.
bool safeAt(const Line& l, std::size_t j) {
  if (j == 0) return true;
  const char32_t r = l[j];
  if (r < 0x80) return r != U'\n';  // CR LF is one cluster
  if (r < 0x300) return true;         // no marks, joiners or prepended marks here
  if (isZeroWidth(r)) return false;
  switch (classOf(r)) {
    case UTF8PROC_BOUNDCLASS_OTHER:
    case UTF8PROC_BOUNDCLASS_CONTROL:
      return true;
    case UTF8PROC_BOUNDCLASS_LV:
    case UTF8PROC_BOUNDCLASS_LVT:
      return classOf(l[j - 1]) != UTF8PROC_BOUNDCLASS_L;
    case UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC:
      return l[j - 1] != 0x200D;
    default:
      return false;
  }
}

std::int64_t sizeOf(const Line& l) {
  return static_cast<std::int64_t>(l.size());
}

// A scan of the breaks from a point where no state carries over.
class breaks {
 public:
  breaks(const Line& l, std::int64_t from) : l_(l), at_(from) {}

  // The next start after the current one; the line's length at the end.
  std::int64_t next() {
    const std::int64_t n = sizeOf(l_);
    while (at_ < n) {
      const std::int64_t k = ++at_;
      if (k >= n) break;
      const char32_t a = l_[static_cast<std::size_t>(k - 1)], b = l_[static_cast<std::size_t>(k)];
      bool brk = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(a),
                                                  static_cast<utf8proc_int32_t>(b), &state_);
      // As the cells show them: what joins the cell before belongs to it; a
      // prepended mark shows in the cell before, not with what follows.
      if (isZeroWidth(b))
        brk = false;
      else if (classOf(a) == UTF8PROC_BOUNDCLASS_PREPEND)
        brk = true;
      if (brk) return k;
    }
    return at_ = n;
  }

 private:
  const Line& l_;
  std::int64_t at_;
  utf8proc_int32_t state_ = 0;
};

// A point at or before `col` where a scan may begin.
std::int64_t safeBefore(const Line& l, std::int64_t col) {
  std::int64_t j = std::clamp<std::int64_t>(col, 0, sizeOf(l) - 1);
  while (j > 0 && !safeAt(l, static_cast<std::size_t>(j))) --j;
  return std::max<std::int64_t>(j, 0);
}

}  // namespace

bool startsCluster(const Line& l, CharIndex col) {
  return clusterStart(l, col) == col;
}

CharIndex clusterStart(const Line& l, CharIndex c) {
  const std::int64_t n = sizeOf(l);
  const std::int64_t col = c;
  if (col <= 0) return 0;
  if (col >= n) return n;
  if (safeAt(l, static_cast<std::size_t>(col))) return col;  // no scan
  std::int64_t start = safeBefore(l, col);
  breaks b(l, start);
  for (std::int64_t k = b.next(); k <= col && k < n; k = b.next()) start = k;
  return start;
}

CharIndex clusterEnd(const Line& l, CharIndex c) {
  const std::int64_t n = sizeOf(l);
  const std::int64_t col = c;
  if (col >= n) return n;
  if (col < 0) return 0;
  if (col + 1 < n && safeAt(l, static_cast<std::size_t>(col + 1))) return col + 1;
  breaks b(l, safeBefore(l, col));
  std::int64_t k = b.next();
  while (k <= col) k = b.next();
  return k;
}

CharIndex clustersAfter(const Line& l, CharIndex col, std::int64_t n) {
  CharIndex at = std::max<CharIndex>(0, col);
  for (std::int64_t i = 0; i < n && at < sizeOf(l); ++i) at = clusterEnd(l, at);
  return at;
}

CharIndex clustersBefore(const Line& l, CharIndex col, std::int64_t n) {
  CharIndex at = std::min<CharIndex>(col, sizeOf(l));
  for (std::int64_t i = 0; i < n && at > 0; ++i) at = clusterStart(l, at - 1);
  return at;
}

CharIndex lastCluster(const Line& l) {
  return l.empty() ? CharIndex(0) : clusterStart(l, sizeOf(l) - 1);
}

}  // namespace pembit

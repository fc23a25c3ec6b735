#include "pembit/text/width.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <utf8proc.h>

#include "pembit/text/checkpoints.h"
#include "pembit/text/text.h"

namespace pembit {

namespace {

struct Range {
  char32_t lo, hi;
};
constexpr Range kWide[] = {
#include "pembit/text/widetable.inc"
};
static_assert(std::size(kWide) == 120, "the wide table of Unicode 15.1 has 120 ranges");

// What a character that is not plainly one cell or two shows as; the
// reasons are in celltable.inc.
enum Decision : std::uint8_t { Shown, Join, Escape };
struct Decided {
  char32_t lo, hi;
  Decision d;
};
constexpr Decided kDecided[] = {
#include "pembit/text/celltable.inc"
};

constexpr bool sortedByHi() {
  for (std::size_t i = 1; i < std::size(kDecided); ++i)
    if (kDecided[i - 1].hi >= kDecided[i].lo) return false;
  return true;
}
static_assert(sortedByHi(), "the ranges of celltable.inc are sorted and apart");

// For r from U+0300 on, raw byte characters aside.
Decision decide(char32_t r) {
  const Decided* it = std::lower_bound(std::begin(kDecided), std::end(kDecided), r,
                                       [](const Decided& d, char32_t c) { return d.hi < c; });
  if (it != std::end(kDecided) && it->lo <= r) return it->d;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(r));
  switch (p->category) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return p->charwidth == 0 ? Join : Shown;
    case UTF8PROC_CATEGORY_CF:
      switch (p->boundclass) {
        case UTF8PROC_BOUNDCLASS_EXTEND:
        case UTF8PROC_BOUNDCLASS_ZWJ:
        case UTF8PROC_BOUNDCLASS_PREPEND:
          return Join;
        default:
          return Escape;
      }
    case UTF8PROC_CATEGORY_CS:
      return Escape;
    case UTF8PROC_CATEGORY_CN:
      return isWide(r) ? Shown : Escape;
    default:
      return Shown;
  }
}

void hexCells(Cells& out, unsigned v, Attr a) {
  static const char digits[] = "0123456789abcdef";
  out.push_back(cell(U'<', a));
  out.push_back(cell(static_cast<char32_t>(digits[(v >> 4) & 15]), a));
  out.push_back(cell(static_cast<char32_t>(digits[v & 15]), a));
  out.push_back(cell(U'>', a));
}

// A zero-width character on its own, or one shown escaped: "<", at least
// four lower-case hexadecimal digits, ">".
std::int64_t escapeWidth(char32_t r) {
  int digits = 4;
  while (digits < 8 && (r >> (4 * digits)) != 0) ++digits;
  return digits + 2;
}

void escapeCells(Cells& out, char32_t r, Attr a) {
  static const char digits[] = "0123456789abcdef";
  out.push_back(cell(U'<', a));
  for (std::int64_t k = escapeWidth(r) - 3; k >= 0; --k)
    out.push_back(cell(static_cast<char32_t>(digits[(r >> (4 * k)) & 15]), a));
  out.push_back(cell(U'>', a));
}

// Whether r shows as itself, so that a zero-width character after it can
// join its cell; the escaped forms (^X, <85>, <e9>) cannot take one.
bool showsItself(char32_t r) {
  return r >= 0x20 && r != 0x7F && !(r >= 0x80 && r <= 0x9F) && !isRawByte(r) && !isZeroWidth(r) &&
         !isEscaped(r);
}

}  // namespace

bool isZeroWidth(char32_t r) {
  if (r < 0x300 || r > 0x10FFFF || isRawByte(r)) return false;  // U+0300 is the first one
  return decide(r) == Join;
}

bool isEscaped(char32_t r) {
  if (r < 0x300 || isRawByte(r)) return false;
  return r > 0x10FFFF || decide(r) == Escape;
}

bool isWide(char32_t r) {
  if (r < 0x1100) return false;
  const Range* it = std::lower_bound(std::begin(kWide), std::end(kWide), r,
                                     [](const Range& rg, char32_t c) { return rg.hi < c; });
  return it != std::end(kWide) && it->lo <= r;
}

int runeWidth(char32_t r) {
  if (r < 32 || r == 127) return 2;
  if ((r >= 128 && r <= 159) || isRawByte(r)) return 4;
  if (isZeroWidth(r) || isEscaped(r)) return static_cast<int>(escapeWidth(r));
  if (r < 0x1100) return 1;
  return isWide(r) ? 2 : 1;
}

void appendRuneCells(Cells& out, char32_t r, Attr a) {
  if (r < 32) {
    out.push_back(cell(U'^', a));
    out.push_back(cell(r + 64, a));
  } else if (r == 127) {
    out.push_back(cell(U'^', a));
    out.push_back(cell(U'?', a));
  } else if (r >= 128 && r <= 159) {
    hexCells(out, r, a);
  } else if (isRawByte(r)) {
    hexCells(out, r - 0x10FF00, a);
  } else if (isZeroWidth(r) || isEscaped(r)) {
    escapeCells(out, r, a);
  } else if (isWide(r)) {
    out.push_back(cell(r, a));
    out.push_back(cell(0, a));
  } else {
    out.push_back(cell(r, a));
  }
}

Cells runeCells(char32_t r, Attr a) {
  Cells c;
  appendRuneCells(c, r, a);
  return c;
}

std::size_t CellRow::put(char32_t r, Attr a) {
  if (isZeroWidth(r) && base_ != kNone) {
    (void)cells[base_].Join(r);  // a full cell drops it, as terminals do
    return base_;
  }
  const std::size_t at = cells.size();
  appendRuneCells(cells, r, a);
  base_ = showsItself(r) ? at : kNone;
  return at;
}

void CellRow::blanks(std::size_t n, Attr a) {
  cells.insert(cells.end(), n, cell(U' ', a));
  base_ = kNone;
}

LineCells cellsOf(const Line& l, std::int64_t tabStop, bool list) {
  LineCells lc;
  CellRow row;
  row.cells.reserve(l.size() + 8);
  lc.pos.reserve(l.size() + 1);
  if (tabStop <= 0) tabStop = 8;
  for (char32_t r : l) {
    if (r == U'\t' && !list) {
      lc.pos.push_back(static_cast<std::int64_t>(row.cells.size()));
      row.blanks(static_cast<std::size_t>(tabStop - static_cast<std::int64_t>(row.cells.size()) % tabStop));
    } else {
      lc.pos.push_back(static_cast<std::int64_t>(row.put(r)));
    }
  }
  lc.cells = std::move(row.cells);
  lc.pos.push_back(static_cast<std::int64_t>(lc.cells.size()));
  if (list) lc.cells.push_back(cell(U'$'));
  return lc;
}

namespace {

std::int64_t stopOf(CellRules rules) {
  return rules.tabStop > 0 ? rules.tabStop : 8;
}

// The cells of one character: `n` of them, one unit of two when `wide`.
struct Span {
  std::int64_t n;
  bool wide;
};

inline Span spanOf(char32_t r, std::int64_t at, std::int64_t tabStop, bool list) {
  if (r < 0x80) {
    if (r >= 0x20 && r != 0x7F) return {1, false};
    if (r == U'\t' && !list) return {tabStop - at % tabStop, false};
    return {2, false};
  }
  if (r < 0x300) return {r <= 0x9F ? 4 : 1, false};
  if (isRawByte(r)) return {4, false};
  if (isEscaped(r)) return {escapeWidth(r), false};
  if (r < 0x1100) return {1, false};
  if (isWide(r)) return {2, true};
  return {1, false};
}

// One cell showing itself: printable ASCII and printable Latin-1.
bool plain(unsigned char b) {
  return (b >= 0x20 && b < 0x7F) || b >= 0xA0;
}

// The end of the run of plain characters (one cell each) from i, eight at a
// time while no byte in a word is below 0x20 or above 0x7E.
// A run is cut at 4096 characters, so that a walk that stops early does not
// read a whole long line first.
std::size_t plainEnd(std::string_view bytes, std::size_t i) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  bytes = bytes.substr(0, std::min(bytes.size(), i + 4096));
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    const std::uint64_t below = (w - ones * 0x20) & ~w & highs;
    const std::uint64_t above = ((w + ones) | w) & highs;
    if (below | above) break;
  }
  while (i < bytes.size() && plain(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
}

// Calls f(index, count, character, first cell, span) for the characters in
// order until f returns false, then in list mode once more for the "$" with
// index size. Usually count is 1 and `character` is the character at index;
// a run of plain characters, each one cell, may come as one call with the
// run's length as count and as span (what long lines of text are made of).
// A zero-width character that joins the cell of the character before it
// comes with a span of no cells and that cell as its first.
// Returns the cell count without the "$", or 0 when f stopped the walk.
//
// A walk may start at a checkpoint of the line (`at.from`) and records in
// `at.marks` the checkpoints it passes; a run never crosses one.
struct Resume {
  WalkPoint from;
  LineCheckpoints* marks = nullptr;
};

template <class F>
std::int64_t walk(const Line& l, CellRules rules, Resume at, F&& f) {
  const std::int64_t ts = stopOf(rules);
  const std::size_t n = l.size();
  LineCheckpoints* const marks = at.marks;
  std::int64_t cell = at.from.cell;
  std::size_t first = at.from.index;  // the index of the span's first character
  bool stopped = false;
  // The cell a zero-width character would join, while there is one; it
  // carries over from one stored piece of the line to the next.
  std::optional<std::int64_t> base;
  if (at.from.base >= 0) base = at.from.base;
  auto mark = [&](std::size_t index) {
    if (marks && LineCheckpoints::at(index)) marks->record({index, cell, base ? *base : -1});
  };
  constexpr std::size_t kEvery = LineCheckpoints::kEvery;
  l.forEachSpan(first, n, [&](Chars chars) {
    if (const std::string_view bytes = chars.narrow(); !bytes.empty()) {
      for (std::size_t i = 0; i < bytes.size();) {
        mark(first + i);
        std::size_t j = plainEnd(bytes, i);
        if (marks) j = std::min(j, ((first + i) / kEvery + 1) * kEvery - first);
        if (j > i) {
          const auto run = static_cast<std::int64_t>(j - i);
          const auto r = static_cast<char32_t>(static_cast<unsigned char>(bytes[i]));
          if (!f(first + i, j - i, r, cell, Span{run, false})) return !(stopped = true);
          cell += run;
          base = cell - 1;
          i = j;
          if (i == bytes.size()) break;
        }
        mark(first + i);
        const auto r = static_cast<char32_t>(static_cast<unsigned char>(bytes[i]));
        const Span s = spanOf(r, cell, ts, rules.list);
        if (!f(first + i, std::size_t{1}, r, cell, s)) return !(stopped = true);
        base = showsItself(r) ? std::optional<std::int64_t>(cell) : std::nullopt;
        cell += s.n;
        ++i;
      }
    } else {
      for (std::size_t i = 0; i < chars.size; ++i) {
        mark(first + i);
        const char32_t r = chars[i];
        if (r >= 0x300 && isZeroWidth(r)) {
          if (base) {
            if (!f(first + i, std::size_t{1}, r, *base, Span{0, false})) return !(stopped = true);
          } else {
            if (!f(first + i, std::size_t{1}, r, cell, Span{escapeWidth(r), false})) return !(stopped = true);
            cell += escapeWidth(r);
          }
          continue;
        }
        const Span s = spanOf(r, cell, ts, rules.list);
        if (!f(first + i, std::size_t{1}, r, cell, s)) return !(stopped = true);
        base = showsItself(r) ? std::optional<std::int64_t>(cell) : std::nullopt;
        cell += s.n;
      }
    }
    first += chars.size;
    return true;
  });
  if (stopped) return 0;
  if (rules.list && !f(n, std::size_t{1}, U'$', cell, Span{1, false})) return 0;
  return cell;
}

// Places characters on rows of `width` cells, one after the other.
struct Placer {
  std::int64_t width;
  std::int64_t row = 0;
  std::int64_t x = 0;  // cells used on the row; may reach `width` before the next row starts
  std::pair<std::int64_t, std::int64_t> last{0, 0};  // where the last character placed is

  static Placer from(std::int64_t width, const PlacePoint& p) { return {width, p.row, p.x, {p.lastRow, p.lastCol}}; }
  PlacePoint point() const { return {row, x, last.first, last.second}; }

  // Where the first cell of a character lands; moves past its cells. A
  // character of no cells is where the one before it is.
  std::pair<std::int64_t, std::int64_t> place(Span s) {
    if (s.n == 0) return last;
    if (x > 0 && x + (s.wide ? 2 : 1) > width) {
      ++row;
      x = 0;
    }
    const std::pair<std::int64_t, std::int64_t> at{row, x};
    if (s.wide || x + s.n <= width) {
      x += s.n;
    } else {
      const std::int64_t end = x + s.n;
      row += (end - 1) / width;
      x = (end - 1) % width + 1;
    }
    last = s.wide ? at : cellAt(at, s, s.n - 1);
    return at;
  }
  // Where the k-th cell of a character whose first cell landed at `at` is.
  std::pair<std::int64_t, std::int64_t> cellAt(std::pair<std::int64_t, std::int64_t> at, Span s, std::int64_t k) const {
    if (s.wide) return {at.first, at.second + k};
    const std::int64_t p = at.second + k;
    return {at.first + p / width, p % width};
  }
  // Where the position after the last cell is.
  std::pair<std::int64_t, std::int64_t> end(bool extraRow, bool anyCells) const {
    if (extraRow && anyCells && x >= width) return {row + 1, 0};
    return {row, x};
  }
};

// Cells k0..k1 (not included) of what a walk step covers: a tab as spaces
// (outside list mode), a run as its characters, anything else as
// appendRuneCells shows it.
void stepCells(Cells& out, const Line& l, std::size_t i, std::size_t count, char32_t r, bool list,
               std::int64_t k0, std::int64_t k1) {
  if (count > 1) {
    for (std::int64_t k = k0; k < k1; ++k) out.push_back(cell(l[i + static_cast<std::size_t>(k)]));
  } else if (r == U'\t' && !list) {
    out.insert(out.end(), static_cast<std::size_t>(k1 - k0), cell(U' '));
  } else {
    const Cells all = runeCells(r);
    out.insert(out.end(), all.begin() + k0, all.begin() + k1);
  }
}

// The checkpoints of a long line under these rules, if it has them.
LineCheckpoints* checkpointsOf(const Line& l, CellRules rules) {
  return LineCheckpoints::of(l, stopOf(rules), rules.list);
}

}  // namespace

std::int64_t charCells(char32_t r, CellIndex at, CellRules rules) {
  return spanOf(r, at, stopOf(rules), rules.list).n;
}

CellIndex cellOf(const Line& l, CharIndex character, CellRules rules) {
  const auto index = static_cast<std::size_t>(std::max<std::int64_t>(0, character));
  std::optional<std::int64_t> found;
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const Resume from{marks ? marks->beforeIndex(index) : WalkPoint{}, marks};
  const std::int64_t total =
      walk(l, rules, from, [&](std::size_t i, std::size_t count, char32_t, std::int64_t at, Span) {
        if (index < i + count)
          found = at + static_cast<std::int64_t>(index - i);  // within a run every character is one cell
        return !found;
      });
  return found ? *found : total;
}

CharCell charAtCell(const Line& l, CellIndex cell, CellRules rules) {
  const std::int64_t c = cell;
  const std::size_t n = l.size();
  std::optional<CharCell> found;
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const Resume from{marks ? marks->beforeCell(c) : WalkPoint{}, marks};
  const std::int64_t total =
      walk(l, rules, from, [&](std::size_t i, std::size_t count, char32_t, std::int64_t at, Span s) {
        if (i < n && at + s.n > c) {
          const std::int64_t k = count > 1 ? std::max(std::int64_t{0}, c - at) : 0;
          found = CharCell{i + static_cast<std::size_t>(k), at + k};
        }
        return !found;
      });
  return found ? *found : CharCell{n, total};
}

Cells cellsFrom(const Line& l, CellIndex first, std::int64_t count, CellRules rules) {
  std::int64_t from = first;
  Cells out;
  if (count <= 0) return out;
  from = std::max(std::int64_t{0}, from);
  count = std::min(count, std::numeric_limits<std::int64_t>::max() - from);
  const std::int64_t to = from + count;
  bool baseShown = false;  // the last character shows as itself, not as a blank
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const Resume start{marks ? marks->beforeCell(from) : WalkPoint{}, marks};
  walk(l, rules, start, [&](std::size_t i, std::size_t n, char32_t r, std::int64_t at, Span s) {
    if (s.n == 0) {
      if (baseShown && at >= from && at < to) (void)out[static_cast<std::size_t>(at - from)].Join(r);
      return true;
    }
    if (at >= to) return false;
    baseShown = false;
    if (at + s.n <= from) return true;
    if (s.wide) {
      if (at < from || at + 1 >= to) {
        out.push_back(cell(U' '));
      } else {
        out.push_back(cell(r));
        out.push_back(cell(0));
        baseShown = true;
      }
      return true;
    }
    baseShown = at + s.n - 1 >= from && at + s.n - 1 < to;
    stepCells(out, l, i, n, r, rules.list, std::max(std::int64_t{0}, from - at), std::min(s.n, to - at));
    return true;
  });
  return out;
}

std::int64_t wrapHeight(const Line& l, CellRules rules, Wrap wrap, std::int64_t limit) {
  const std::int64_t width = std::max(std::int64_t{1}, wrap.width);
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const auto start = marks ? marks->placedBefore(width, kNoLimit, limit) : LineCheckpoints::Placed{};
  Placer p = Placer::from(width, start.place);
  bool any = start.walk.index > 0;
  walk(l, rules, {start.walk, marks}, [&](std::size_t i, std::size_t, char32_t, std::int64_t, Span s) {
    if (marks && LineCheckpoints::at(i) && i < l.size()) marks->recordPlace(width, i, p.point());
    any = true;
    p.place(s);
    return p.row < limit;  // row `limit` is one more than wanted
  });
  const std::int64_t rows = p.end(wrap.extraRow, any).first + 1;
  return rows > limit ? limit + 1 : rows;
}

std::pair<std::int64_t, std::int64_t> wrapAt(const Line& l, CellIndex cell, CellRules rules, Wrap wrap) {
  const std::int64_t c = cell;
  const std::int64_t width = std::max(std::int64_t{1}, wrap.width);
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const auto start = marks ? marks->placedBefore(width, c, kNoLimit) : LineCheckpoints::Placed{};
  Placer p = Placer::from(width, start.place);
  bool any = start.walk.index > 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> found;
  walk(l, rules, {start.walk, marks}, [&](std::size_t i, std::size_t, char32_t, std::int64_t at, Span s) {
    if (marks && LineCheckpoints::at(i) && i < l.size()) marks->recordPlace(width, i, p.point());
    any = true;
    const auto first = p.place(s);
    if (c < at + s.n) found = p.cellAt(first, s, std::max(std::int64_t{0}, c - at));
    return !found;
  });
  return found ? *found : p.end(wrap.extraRow, any);
}

std::vector<Cells> wrapRows(const Line& l, std::int64_t first, std::int64_t count, CellRules rules, Wrap wrap) {
  std::vector<Cells> rows;
  first = std::max(std::int64_t{0}, first);
  count = std::min(count, std::numeric_limits<std::int64_t>::max() - first);
  if (count <= 0) return rows;
  const std::int64_t width = std::max(std::int64_t{1}, wrap.width);
  const std::int64_t last = first + count;
  auto row = [&](std::int64_t r) -> Cells& {
    const auto k = static_cast<std::size_t>(r - first);
    if (rows.size() <= k) rows.resize(k + 1);
    return rows[k];
  };
  LineCheckpoints* marks = checkpointsOf(l, rules);
  const auto start = marks ? marks->placedBefore(width, kNoLimit, first) : LineCheckpoints::Placed{};
  Placer p = Placer::from(width, start.place);
  bool any = start.walk.index > 0, more = false;
  bool baseShown = false;  // the last character shows as itself, not as a blank
  walk(l, rules, {start.walk, marks}, [&](std::size_t i, std::size_t n, char32_t r, std::int64_t, Span s) {
    if (marks && LineCheckpoints::at(i) && i < l.size()) marks->recordPlace(width, i, p.point());
    any = true;
    const auto at = p.place(s);
    if (s.n == 0) {
      if (baseShown && at.first >= first && at.first < last)
        (void)row(at.first)[static_cast<std::size_t>(at.second)].Join(r);
      return true;
    }
    if (at.first >= last) {
      more = true;
      return false;
    }
    baseShown = !s.wide || width >= 2;
    if (p.row < first) return true;  // all of it above the rows wanted
    if (s.wide) {
      if (width < 2) {
        row(at.first).push_back(cell(U' '));
      } else {
        Cells& out = row(at.first);
        out.push_back(cell(r));
        out.push_back(cell(0));
      }
      return true;
    }
    // Cells k of the step land on row at.first + (at.second + k) / width: a
    // piece per row, and only for the rows wanted.
    for (std::int64_t rr = std::max(at.first, first); rr <= std::min(p.row, last - 1); ++rr) {
      const std::int64_t k0 = std::max(std::int64_t{0}, (rr - at.first) * width - at.second);
      const std::int64_t k1 = std::min(s.n, (rr - at.first + 1) * width - at.second);
      if (k0 < k1) stepCells(row(rr), l, i, n, r, rules.list, k0, k1);
    }
    return true;
  });
  const std::int64_t total = more ? last : p.end(wrap.extraRow, any).first + 1;
  rows.resize(static_cast<std::size_t>(std::clamp(total - first, std::int64_t{0}, count)));
  // A row that ends early (a wide character moved on) is filled with blanks.
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (first + static_cast<std::int64_t>(r) < total - 1 || more)
      rows[r].resize(static_cast<std::size_t>(width), cell(U' '));
  return rows;
}

Cells numberCells(std::int64_t number, int numberWidth) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld  ", std::max(0, numberWidth - 2), static_cast<long long>(number));
  Cells c;
  for (const char* p = buf; *p; ++p) c.push_back(cell(static_cast<char32_t>(*p)));
  return c;
}

Cells shorten(const Cells& cells, std::int64_t width, Attr attr) {
  if (width < 4) return Cells(cells.begin(), cells.begin() + std::clamp<std::int64_t>(width, 0, static_cast<std::int64_t>(cells.size())));
  const auto n = static_cast<std::int64_t>(cells.size());
  if (n <= width) return cells;
  Cells out;
  const std::int64_t head = (width - 3) / 2, tail = width - 3 - head;
  out.insert(out.end(), cells.begin(), cells.begin() + head);
  // A wide character whose right half would be cut off becomes a space.
  if (head > 0 && head < n && cells[static_cast<std::size_t>(head)].R == 0) out.back() = cell(U' ', attr);
  for (int k = 0; k < 3; ++k) out.push_back(cell(U'.', attr));
  const std::size_t from = static_cast<std::size_t>(n - tail);
  out.insert(out.end(), cells.begin() + static_cast<std::int64_t>(from), cells.end());
  if (tail > 0 && out[static_cast<std::size_t>(head + 3)].R == 0) out[static_cast<std::size_t>(head + 3)] = cell(U' ', attr);
  return out;
}

}  // namespace pembit

/*
 * Converts between UTF-8 bytes and the character lines of an editor text, and keeps the
 * measurements that go with them. Bytes come in through splitLines, which cuts at newlines and
 * decodes each piece with decodeRune; joinLines is the way back. A second group condenses line ids
 * into at most two ranges, built from a store by IdRange::of and merged by IdRange::join, both
 * through coverOf. The last group counts how many UTF-8 bytes a line needs beyond one per
 * character, with a shortcut after edits, and maps between lines and byte offsets.
 */
#include "pembit/text/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pembit {

// An empty view counts as ASCII. The loads go through memcpy, so the data needs no alignment.
bool allASCII(std::string_view s) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const char* p = s.data();
  std::size_t n = s.size();
  // Four words a step, tested once: the loads run side by side.
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & kHigh) return false;
  }
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & kHigh) return false;
  }
  // The last zero to seven bytes are ORed together and tested once.
  unsigned char acc = 0;
  while (n--) acc |= static_cast<unsigned char>(*p++);
  return acc < 0x80;
}

// Needs i < s.size(). Malformed or cut-off input gives RuneError with length 1, so a caller that
// advances by the length always moves on and tries again at the very next byte.
Decoded decodeRune(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = s.size() - i;
  auto cont = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Lead bytes C0 and C1 could only start overlong forms of ASCII, so they fall through to the
  // error. Example: C3 A9 gives 3 << 6 | 0x29 = U+00E9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left >= 2 && (cont(1) & 0xC0) == 0x80) return {char32_t((b0 & 0x1F) << 6 | (cont(1) & 0x3F)), 2};
    return {RuneError, 1};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return {RuneError, 1};
    const unsigned b1 = cont(1), b2 = cont(2);
    // The second byte carries the limits: after E0 anything below A0 would be an overlong form of
    // a character under U+0800, and after ED anything above 9F would be a surrogate.
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80) return {RuneError, 1};
    return {char32_t((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)), 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return {RuneError, 1};
    const unsigned b1 = cont(1), b2 = cont(2), b3 = cont(3);
    // Same idea: F0 below 90 would be overlong, F4 above 8F would pass U+10FFFF.
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) return {RuneError, 1};
    return {char32_t((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F)), 4};
  }
  return {RuneError, 1};
}

std::string toUTF8(std::u32string_view s) {
  std::string out;
  // A lower bound, since a character takes at least one byte; other scripts make the string grow.
  out.reserve(s.size());
  for (char32_t c : s) appendUTF8(out, c);
  return out;
}

std::string toUTF8(const Line& l) {
  std::string out;
  out.reserve(l.size());
  for (char32_t c : l) appendUTF8(out, c);
  return out;
}

std::u32string fromUTF8(std::string_view s) {
  std::u32string out;
  // An upper bound: each decoded character uses up at least one byte.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto [r, n] = decodeRune(s, i);
    out.push_back(r);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

char32_t upperOf(char32_t c) {
  // utf8proc adds one mapping of its own, U+00DF to U+1E9E, which
  // UnicodeData leaves to the full mapping "SS".
  if (c == 0xDF) return c;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

char32_t lowerOf(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// Category Lu only, so titlecase letters such as U+01C5 are not upper case here.
bool isUpperCase(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU;
}

namespace {

bool isPrint(char32_t r) {
  if (r == U' ') return true;
  if (r < 0x80) return r > 0x20 && r < 0x7F;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (std::size_t i = 0; i < s.size();) {
    auto [r, n] = decodeRune(s, i);
    // The length tells a bad byte from a replacement character that really stands in the text: the
    // latter decodes with length 3 and is copied as it is.
    if (r == RuneError && n == 1) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
    } else if (r == U'"' || r == U'\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrint(r)) {
      out.append(s.substr(i, static_cast<std::size_t>(n)));
    } else {
      switch (r) {
        case U'\a': out += "\\a"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F)
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
          else if (r < 0x10000)
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
          else
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
          out += buf;
      }
    }
    i += static_cast<std::size_t>(n);
  }
  out += '"';
  return out;
}

// A last line without a newline still counts: "a\nb" gives 2, "a\n" gives 1, and empty data gives
// 0.
std::size_t lineCount(std::string_view data) {
  std::size_t n = 0;
  for (char c : data) n += c == '\n';
  if (!data.empty() && data.back() != '\n') ++n;
  return n;
}

// One final newline ends the last line instead of opening another, so "a\n" gives one line and
// "a\n\n" gives two. Empty text still gives one empty line, where lineCount says 0.
std::vector<Line> splitLines(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<Line> out;
  for (;;) {
    const std::size_t nl = text.find('\n');
    out.emplace_back(fromUTF8(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

namespace {
// These two overloads let joinRange walk both plain lines and store entries with the same loop.
const Line& textOf(const Line& l) {
  return l;
}
const Line& textOf(const LineStore::reference& e) {
  return e.text;
}

template <class Range>
std::string joinRange(const Range& lines) {
  std::string out;
  for (const auto& item : lines) {
    const Line& l = textOf(item);
    // Raw byte characters are written as their four-byte form so that
    // splitLines gives them back unchanged.
    for (char32_t c : l) appendUTF8(out, c);
    out += '\n';
  }
  return out;
}
}  // namespace

std::string joinLines(std::span<const Line> lines) { return joinRange(lines); }
std::string joinLines(const Lines& lines) { return joinRange(lines); }

// Ids run upward without gaps from firstId, in line order.
Lines numberLines(std::span<const Line> lines, std::uint64_t firstId) {
  Lines::Builder b;
  for (const Line& l : lines) b.push_back(LineEntry{l, firstId++});
  return std::move(b).finish();
}

CharIndex firstNonBlank(const Line& l) {
  const std::int64_t n = static_cast<std::int64_t>(l.size());
  for (std::int64_t i = 0; i < n; ++i)
    if (l[static_cast<std::size_t>(i)] != U' ' && l[static_cast<std::size_t>(i)] != U'\t') return i;
  return n > 0 ? n - 1 : 0;
}

namespace {

// The best cover by two ranges of ranges sorted by their start: the largest
// gap between them is left out, every other one filled.
IdRange::type coverOf(IdRange::span* r, std::size_t n) {
  // The folding below starts from default spans, so their bounds must give way to any real id in
  // min and max.
  IdRange::type t;
  if (n == 0) return t;
  std::size_t cut = n;  // the range after the largest gap
  std::uint64_t reach = r[0].hi, widest = 0;
  for (std::size_t i = 1; i < n; ++i) {
    // Only a real hole counts, not touching ranges. For 1-3, 5-6, 20-21 the distances are 2 and
    // 14, so cut is 2 and the result is 1-6 and 20-21. With no hole cut stays n and everything
    // lands in t.a.
    if (r[i].lo > reach + 1 && r[i].lo - reach > widest) {
      widest = r[i].lo - reach;
      cut = i;
    }
    // A range may lie inside an earlier one, so the furthest end so far is kept rather than the
    // last one.
    reach = std::max(reach, r[i].hi);
  }
  for (std::size_t i = 0; i < n; ++i) {
    IdRange::span& to = i < cut ? t.a : t.b;
    to.lo = std::min(to.lo, r[i].lo);
    to.hi = std::max(to.hi, r[i].hi);
  }
  return t;
}

}  // namespace

// The result holds the ids of the first n items but may hold others too: it can rule an id out,
// not prove it present.
IdRange::type IdRange::of(const LineStore& items, std::size_t n) {
  type t;
  if (n == 0) return t;
  if (items.consecutive()) {
    t.a = {items.id(0), items.id(n - 1)};
    return t;
  }
  for (std::size_t i = 0; i < n; ++i) {
    t.a.lo = std::min(t.a.lo, items.id(i));
    t.a.hi = std::max(t.a.hi, items.id(i));
  }
  // Numbered in order, as loaded lines are: one range holds them all.
  if (t.a.hi - t.a.lo < 2 * n) return t;
  std::uint64_t ids[64];
  span one[64];
  // Beyond the fixed arrays the single wide range stands; it is looser but still holds every id.
  if (n > 64) return t;
  for (std::size_t i = 0; i < n; ++i) ids[i] = items.id(i);
  // coverOf expects its ranges in order of their start.
  std::sort(ids, ids + n);
  for (std::size_t i = 0; i < n; ++i) one[i] = {ids[i], ids[i]};
  return coverOf(one, n);
}

IdRange::type IdRange::join(type x, type y) {
  // Neighbours in a text numbered in order: one range each, touching.
  if (x.b.empty() && y.b.empty() && !x.a.empty() && !y.a.empty() && x.a.lo <= y.a.hi + 1 &&
      y.a.lo <= x.a.hi + 1)
    return {{std::min(x.a.lo, y.a.lo), std::max(x.a.hi, y.a.hi)}, {}};
  span r[4];
  std::size_t n = 0;
  for (const span& s : {x.a, x.b, y.a, y.b})
    if (!s.empty()) r[n++] = s;
  // At most four: sorted by insertion.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t k = i; k > 0 && r[k].lo < r[k - 1].lo; --k) std::swap(r[k], r[k - 1]);
  return coverOf(r, n);
}

}  // namespace pembit

namespace pembit {

// UTF-8 bytes beyond one per character, so size plus this is the line's byte count. A raw byte
// counts as a single byte here, not as the four that joinRange writes.
std::uint64_t extraBytes(const Line& l) {
  // Most lines: ASCII held whole, a word at a time.
  if (const std::string_view n = l.narrow(); n.size() == l.size() && allASCII(n)) return 0;
  std::uint64_t x = 0;
  l.forEachSpan(0, l.size(), [&](Chars c) {
    if (c.width == 1) {
      // Characters below 256: those from 128 take two bytes.
      if (allASCII(c.narrow())) return;
      for (std::size_t i = 0; i < c.size; ++i) x += c.data[i] >> 7;
      return;
    }
    for (std::size_t i = 0; i < c.size; ++i) {
      const char32_t r = c[i];
      // U+00E9 adds 1, U+20AC adds 2, U+1F600 adds 3.
      x += r < 0x80 ? 0 : r < 0x800 ? 1 : r < 0x10000 ? 2 : isRawByte(r) ? 0 : 3;
    }
  });
  return x;
}

namespace {

std::uint64_t extraOf(const Line& l, std::size_t from, std::size_t to) {
  if (from >= to) return 0;
  if (from == 0 && to >= l.size()) return extraBytes(l);
  return extraBytes(l.substr(from, to));
}

}  // namespace

// The stored characters the two lines share at their start and at their end
// (pieces of the same storage) are not measured: a keystroke in a line of
// 100 MB measures only what it changed.
std::uint64_t extraAfterEdit(const Line& old, std::uint64_t oldExtra, const Line& now) {
  constexpr std::size_t kShort = 4096;
  // Short lines, or two lines without pieces, are simply measured whole.
  if (old.size() < kShort || now.size() < kShort || (!old.pieces() && !now.pieces()))
    return extraBytes(now);
  std::vector<Chars> a, b;
  old.forEachSpan(0, old.size(), [&](Chars c) { a.push_back(c); });
  now.forEachSpan(0, now.size(), [&](Chars c) { b.push_back(c); });
  // Spans are matched by address, not by content. Equal text in other storage just counts as
  // changed and is measured again, which costs time but not correctness.
  auto at = [](const Chars& c, std::size_t k) { return c.data + k * static_cast<std::size_t>(c.width); };
  // From the start: spans that begin at the same stored character.
  std::size_t head = 0;
  {
    std::size_t i = 0, j = 0, ia = 0, jb = 0;  // span index and characters into it
    while (i < a.size() && j < b.size() && a[i].width == b[j].width && at(a[i], ia) == at(b[j], jb)) {
      // Stepping by the shorter rest copes with spans cut at different places. One character typed
      // at 6000 into a single span of 10000 gives spans of 6000, 1 and 4000: head becomes 6000,
      // tail 4000, and one character is measured.
      const std::size_t step = std::min(a[i].size - ia, b[j].size - jb);
      head += step;
      ia += step;
      jb += step;
      if (ia == a[i].size) ++i, ia = 0;
      if (jb == b[j].size) ++j, jb = 0;
    }
  }
  // From the end: spans that end at the same stored character.
  std::size_t tail = 0;
  {
    std::size_t i = a.size(), j = b.size(), ra = 0, rb = 0;  // characters taken off the span's end
    while (i > 0 && j > 0 && a[i - 1].width == b[j - 1].width &&
           at(a[i - 1], a[i - 1].size - ra) == at(b[j - 1], b[j - 1].size - rb)) {
      const std::size_t step = std::min(a[i - 1].size - ra, b[j - 1].size - rb);
      tail += step;
      ra += step;
      rb += step;
      if (ra == a[i - 1].size) --i, ra = 0;
      if (rb == b[j - 1].size) --j, rb = 0;
    }
  }
  const std::size_t shared = std::min(old.size(), now.size());
  if (head > shared) head = shared;
  // Head and tail may overlap when a piece occurs twice. If now is the first 6000 and the last
  // 6000 characters of an old line of 10000, both come out as 6000; tail is cut to 4000, so the
  // 2000 repeated characters are measured instead of lost.
  if (head + tail > shared) tail = shared - head;
  return oldExtra - extraOf(old, head, old.size() - tail) + extraOf(now, head, now.size() - tail);
}

// Read from the summary the lines carry, without walking the text.
std::uint64_t textBytes(const Lines& lines) {
  return lines.summary().bytes;
}

std::uint64_t byteOffset(const Lines& lines, std::size_t line) {
  return lines.weightBefore(line);
}

// The reverse of byteOffset: finds the line for a byte position and hands back that line's start
// along with its index.
LineAtByte lineAtByte(const Lines& lines, std::uint64_t byte) {
  const auto at = lines.locate(static_cast<std::size_t>(byte));
  return {at.index, at.start};
}

}  // namespace pembit

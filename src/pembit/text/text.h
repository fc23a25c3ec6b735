// Text helpers shared by the editor's areas: UTF-8 in and out, the quoted
// form used for names in messages, and the conversions between register text
// and lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/screen/utf8.h"
#include "pembit/text/line.h"
#include "pembit/text/position.h"
#include "pembit/text/seq.h"

namespace pembit {

// A line of the buffer with its identity. Lines and identities live in one
// sequence, so that they always have the same length.
struct LineEntry {
  Line text;
  std::uint64_t id = 0;
  LineEntry() = default;
  // Both ways are explicit: a line that silently became an entry would carry
  // identity 0, and marks, :g and findLine would lose it. Where no buffer is
  // involved (file encoding, tests) the identity 0 is written out.
  explicit LineEntry(Line t, std::uint64_t i) : text(std::move(t)), id(i) {}
  explicit operator const Line&() const { return text; }
};

// The bytes a line's UTF-8 takes as written (a raw byte character is its
// one byte) beyond one a character.
std::uint64_t extraBytes(const Line& l);
// The same for `now`, a line made from `old` (whose count is `oldExtra`) by
// an edit: a long line is measured only where the two differ.
std::uint64_t extraAfterEdit(const Line& old, std::uint64_t oldExtra, const Line& now);

// A leaf of lines. Loaded lines are numbered in order, and most leaves keep
// a run of them: such a leaf keeps the identity of its first line and
// derives the others, which saves a third of a leaf's memory. A leaf whose
// identities do not follow on keeps one for each line.
class LineStore {
 public:
  static constexpr std::size_t kSize = 64;
  // An entry as the leaf holds it; the line lives as long as the version.
  struct reference {
    const Line& text;
    std::uint64_t id;
    operator LineEntry() const { return LineEntry{text, id}; }
    explicit operator const Line&() const { return text; }
  };
  struct pointer {
    reference r;
    const reference* operator->() const { return &r; }
  };

  reference at(std::size_t i) const { return {text_[i], id(i)}; }
  // Line i's bytes as written, with its line end.
  std::uint64_t bytes(std::size_t i) const {
    return text_[i].size() + (extra_ ? extra_[i] : 0) + 1;
  }
  pointer ptr(std::size_t i) const { return {at(i)}; }
  std::uint64_t id(std::size_t i) const { return ids_ ? ids_[i] : base_ + i; }
  // The identities are those of a run: the first one's plus the index.
  bool consecutive() const { return !ids_; }
  // Fills entry i; a new leaf is filled in order from 0.
  void put(std::size_t i, LineEntry e) {
    text_[i] = std::move(e.text);
    setExtra(i, extraBytes(text_[i]));
    if (i == 0 && !ids_) {
      base_ = e.id;
    } else if (ids_ || e.id != base_ + i) {
      perLine(i);
      ids_[i] = e.id;
    }
  }
  // The same for a line whose bytes beyond one a character are known.
  void put(std::size_t i, LineEntry e, std::uint64_t extra) {
    text_[i] = std::move(e.text);
    setExtra(i, extra);
    if (i == 0 && !ids_) {
      base_ = e.id;
    } else if (ids_ || e.id != base_ + i) {
      perLine(i);
      ids_[i] = e.id;
    }
  }
  // Entry i of a filled leaf of n replaced.
  void replace(std::size_t i, const LineEntry& e, std::size_t n) {
    setExtra(i, extraAfterEdit(text_[i], extra_ ? extra_[i] : 0, e.text));
    text_[i] = e.text;
    if (!ids_ && e.id == base_ + i) return;
    perLine(n);
    ids_[i] = e.id;
    // Back to a run when the new identity restores one.
    for (std::size_t k = 1; k < n; ++k)
      if (ids_[k] != ids_[0] + k) return;
    base_ = ids_[0];
    ids_.reset();
  }
  // Entry j of another leaf put at i, its byte count taken along (a long
  // line is not measured again).
  void copy(std::size_t i, const LineStore& src, std::size_t j) {
    const std::uint64_t x = src.extra_ ? src.extra_[j] : 0;
    put(i, LineEntry{src.text_[j], src.id(j)}, x);
  }
  // The entries from i on are gone (the leaf keeps i).
  void truncate(std::size_t i, std::size_t n) {
    for (; i < n; ++i) {
      text_[i] = Line();
      if (extra_) extra_[i] = 0;
    }
  }
  const LineStore& view() const { return *this; }
  std::size_t heldBytes() const {
    return (ids_ ? kSize * sizeof(std::uint64_t) : 0) +
           (extra_ ? kSize * sizeof(std::uint64_t) : 0);
  }

 private:
  // Keeps an identity for each line, the first n taken from the run.
  void perLine(std::size_t n) {
    if (ids_) return;
    ids_ = std::make_unique_for_overwrite<std::uint64_t[]>(kSize);
    for (std::size_t k = 0; k < n; ++k) ids_[k] = base_ + k;
  }

  // Most leaves hold only ASCII, whose bytes are their characters: only a
  // leaf with a line of other characters keeps the bytes beyond them.
  void setExtra(std::size_t i, std::uint64_t x) {
    if (!extra_) {
      if (x == 0) return;
      extra_ = std::make_unique<std::uint64_t[]>(kSize);
    }
    extra_[i] = x;
  }

  Line text_[kSize];
  std::uint64_t base_ = 0;
  std::unique_ptr<std::uint64_t[]> ids_;
  std::unique_ptr<std::uint64_t[]> extra_;
};

// The identities under a node as two ranges: a search for one identity skips
// every subtree whose ranges cannot hold it. Loaded lines are numbered in
// order, and lines added later (copies, splits) take identities above all of
// them: the two ranges cover the old numbering and the new one, so a search
// stays O(log n) where one range would span both and hold nearly every
// identity.
struct IdRange {
  struct span {
    std::uint64_t lo = UINT64_MAX;
    std::uint64_t hi = 0;
    bool empty() const { return lo > hi; }
  };
  struct type {
    span a, b;  // a before b, apart; b may be empty
    bool holds(std::uint64_t id) const {
      return (a.lo <= id && id <= a.hi) || (b.lo <= id && id <= b.hi);
    }
  };
  static type of(const LineStore& items, std::size_t n);
  static type join(type x, type y);
};

// What every node of the line list keeps: its identities, and the bytes of
// its lines as the text's UTF-8 with a LF after each line, so that a byte
// offset finds its line and a line its offset in O(log n).
struct LineSum {
  struct type {
    IdRange::type ids;
    std::uint64_t bytes = 0;
    bool holds(std::uint64_t id) const { return ids.holds(id); }
  };
  static type of(const LineStore& items, std::size_t n) {
    type t{IdRange::of(items, n), 0};
    for (std::size_t i = 0; i < n; ++i) t.bytes += items.bytes(i);
    return t;
  }
  static type join(const type& x, const type& y) {
    return {IdRange::join(x.ids, y.ids), x.bytes + y.bytes};
  }
  static std::size_t weight(const type& t) { return t.bytes; }
  static std::size_t weight(const LineStore& items, std::size_t i) { return items.bytes(i); }
};

using Lines = Seq<LineEntry, LineStore::kSize, LineSum, LineStore>;

// Byte positions in the text as its UTF-8 with a LF after every line (the
// last one too): the first byte of line `line` (the size of the text for
// the line count), and the line that holds a byte with that line's first
// byte (a byte past the end gives the last line).
std::uint64_t textBytes(const Lines& lines);
std::uint64_t byteOffset(const Lines& lines, std::size_t line);
struct LineAtByte {
  std::size_t line;
  std::uint64_t start;
};
LineAtByte lineAtByte(const Lines& lines, std::uint64_t byte);

inline constexpr char32_t RuneError = 0xFFFD;
// Characters that stand for one undecodable byte each: 0x10FF00 plus the byte.
inline constexpr char32_t RawByteFirst = 0x10FF80;
inline constexpr char32_t RawByteLast = 0x10FFFF;
constexpr bool isRawByte(char32_t c) { return c >= RawByteFirst && c <= RawByteLast; }

// Decodes one UTF-8 character at s[i]; returns the character and its length
// in bytes. An invalid sequence gives RuneError with length 1 (the strict
// rules: no overlong forms, no surrogates, nothing above 0x10FFFF).
struct Decoded {
  char32_t rune;
  int len;
};
Decoded decodeRune(std::string_view s, std::size_t i);

using corvane::screen::appendUTF8;
// Whether no byte is 0x80 or above: such text is its own UTF-8.
bool allASCII(std::string_view s);
std::string toUTF8(std::u32string_view s);
std::string toUTF8(const Line& l);
// Decodes UTF-8, each undecodable byte becoming U+FFFD.
std::u32string fromUTF8(std::string_view s);

// The quoted form: double quotes around the text, with a backslash before
// every double quote and backslash and escapes for what cannot be printed.
std::string quote(std::string_view s);

// Lines of a file's bytes as messages count them.
std::size_t lineCount(std::string_view data);

// Register text to lines and back.
std::vector<Line> splitLines(std::string_view text);
std::string joinLines(std::span<const Line> lines);
std::string joinLines(const Lines& lines);
// The first character that is neither a space nor a tab; on an all-blank
// line the last column, on an empty line 0.
CharIndex firstNonBlank(const Line& l);

// The simple case mappings of UnicodeData, one character to one; a character
// without a mapping stays as it is.
char32_t upperOf(char32_t c);
char32_t lowerOf(char32_t c);
// Whether c is an upper-case letter (category Lu).
bool isUpperCase(char32_t c);

// Lines numbered with consecutive identities from `firstId`.
Lines numberLines(std::span<const Line> lines, std::uint64_t firstId);

}  // namespace pembit

// Text helpers shared by the editor's areas: UTF-8 in and out, the quoted
// form used for names in messages, and the conversions between register text
// and lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/screen/utf8.h"
#include "pembit/line.h"
#include "pembit/seq.h"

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
  static type of(const LineEntry* items, std::size_t n);
  static type join(type x, type y);
};

using Lines = Seq<LineEntry, 64, IdRange>;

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
long firstNonBlank(const Line& l);

// The simple case mappings of UnicodeData, one character to one; a character
// without a mapping stays as it is.
char32_t upperOf(char32_t c);
char32_t lowerOf(char32_t c);
// Whether c is an upper-case letter (category Lu).
bool isUpperCase(char32_t c);

// Lines numbered with consecutive identities from `firstId`.
Lines numberLines(std::span<const Line> lines, std::uint64_t firstId);

}  // namespace pembit

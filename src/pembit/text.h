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

using Lines = Seq<Line>;
using Ids = Seq<std::uint64_t>;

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

}  // namespace pembit

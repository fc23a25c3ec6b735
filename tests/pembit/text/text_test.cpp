/*
 * Pins down the conversion between raw bytes and lines of characters, and the small text helpers
 * around it. Most cases are fixed tables of input and expected output; the case mappings are
 * instead compared with the system's UnicodeData.txt, and that test is skipped where the file
 * can't be opened. The tests share no state, and strs turns lines into plain strings so that whole
 * results compare at once.
 */
#include "pembit/text/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pembit {
namespace {

std::vector<std::u32string> strs(const std::vector<Line>& ls) {
  std::vector<std::u32string> out;
  for (const Line& l : ls) out.push_back(l.str());
  return out;
}

// The case mappings against UnicodeData's simple mappings (fields 12 and 13),
// for every character the file lists.
TEST(Text, CaseMappingsAreUnicodeDataSimpleMappings) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  if (!in) GTEST_SKIP() << "no UnicodeData.txt";
  std::string row;
  int checked = 0;
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::stringstream ss(row);
    for (std::string field; std::getline(ss, field, ';');) f.push_back(field);
    // getline yields nothing after a final ';', so a row with an empty last field comes out one
    // short; the resize makes f[12] and f[13] valid whatever the row gave.
    f.resize(15);
    const auto c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const auto map = [&](const std::string& field) {
      return field.empty() ? c : static_cast<char32_t>(std::stoul(field, nullptr, 16));
    };
    EXPECT_EQ(upperOf(c), map(f[12])) << f[0];
    EXPECT_EQ(lowerOf(c), map(f[13])) << f[0];
    ++checked;
  }
  // Keeps a cut-off or empty data file from passing with little or nothing compared.
  EXPECT_GT(checked, 30000);
}

TEST(Text, SplitLines) {
  using V = std::vector<std::u32string>;
  // Empty text is still one empty line here, while lineCount below gives 0 for it.
  EXPECT_EQ(strs(splitLines("")), V{U""});
  EXPECT_EQ(strs(splitLines("a\n")), V{U"a"});
  EXPECT_EQ(strs(splitLines("a\n\n")), (V{U"a", U""}));
  EXPECT_EQ(strs(splitLines("a\nb")), (V{U"a", U"b"}));
  EXPECT_EQ(strs(splitLines("\xff" "x")), V{U"\uFFFDx"});
}

// joinLines ends every line with "\n", the last too, and splitLines takes a final "\n" as an end
// and not as a separator, so no extra empty line appears on the way back.
TEST(Text, JoinLinesRoundTripsRawBytes) {
  std::vector<Line> ls{Line(U"a\U0010FFFF"), Line(), Line(U"\u00e9")};
  const std::string text = joinLines(std::span<const Line>(ls));
  EXPECT_EQ(text, "a\xf4\x8f\xbf\xbf\n\n\xc3\xa9\n");
  EXPECT_EQ(strs(splitLines(text)), strs(ls));
}

// One high byte anywhere, in every length around the word and step sizes.
TEST(Text, AllASCIIFindsAHighByteAnywhere) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string s(n, 'a');
    EXPECT_TRUE(allASCII(s)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      // 0x80 is the lowest byte outside ASCII and 0x7f the highest inside it, so both sides of the
      // limit are tried.
      s[i] = static_cast<char>(0x80);
      EXPECT_FALSE(allASCII(s)) << n << " at " << i;
      s[i] = '\x7f';
      EXPECT_TRUE(allASCII(s)) << n << " at " << i;
      s[i] = 'a';
    }
  }
}

TEST(Text, LineCount) {
  EXPECT_EQ(lineCount("a\nb"), 2u);
  EXPECT_EQ(lineCount("a\nb\n"), 2u);
  EXPECT_EQ(lineCount("\n"), 1u);
  EXPECT_EQ(lineCount(""), 0u);
}

TEST(Text, Quote) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "\"notes.txt\""},
      {"C:\\dir\\a \"b\"", "\"C:\\\\dir\\\\a \\\"b\\\"\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff", "\"\\xff\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want);
}

// A rejected sequence has length 1 however many bytes it seemed to span, so a caller steps one
// byte and tries again.
TEST(Text, DecodeRuneIsStrict) {
  const std::pair<std::string, Decoded> cases[] = {
      {"\xc0\x80", {RuneError, 1}},          // overlong
      {"\xed\xa0\x80", {RuneError, 1}},      // surrogate
      {"\xf4\x90\x80\x80", {RuneError, 1}},  // above U+10FFFF
      {"\xe2\x82", {RuneError, 1}},          // cut off
      {"\xf4\x8f\xbf\xbf", {0x10FFFF, 4}},
      {"\xe2\x82\xac", {0x20AC, 3}},
  };
  for (const auto& [in, want] : cases) {
    auto got = decodeRune(in, 0);
    EXPECT_EQ(got.rune, want.rune);
    EXPECT_EQ(got.len, want.len);
  }
}

}  // namespace
}  // namespace pembit

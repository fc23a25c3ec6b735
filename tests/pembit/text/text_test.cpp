/*
 * Tests turning bytes into lines and back, along with the decoding, quoting, case mapping and line
 * counting around that. Most tests compare fixed inputs with spelled-out results. The last one
 * applies random edits both to a line list and to a plain vector, then compares the list's byte
 * positions with offsets counted in the encoded text. That comparison holds only while every edit
 * reaches both models in the same step.
 */
#include "pembit/text/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "pembit/text/fileformat.h"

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
    // getline yields no field after a closing semicolon, so a row with an empty last field comes
    // out short; padding keeps f[12] and f[13] in range.
    f.resize(15);
    const auto c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const auto map = [&](const std::string& field) {
      // An empty field means that the character maps to itself: the row for U+0041 has no upper
      // mapping and 0061 as its lower one.
      return field.empty() ? c : static_cast<char32_t>(std::stoul(field, nullptr, 16));
    };
    EXPECT_EQ(upperOf(c), map(f[12])) << f[0];
    EXPECT_EQ(lowerOf(c), map(f[13])) << f[0];
    ++checked;
  }
  // Keeps an empty or cut-off data file from passing with hardly anything compared.
  EXPECT_GT(checked, 30000);
}

TEST(Text, SplitLines) {
  using V = std::vector<std::u32string>;
  // Empty input still gives one empty line, and a final newline ends a line without opening
  // another.
  EXPECT_EQ(strs(splitLines("")), V{U""});
  EXPECT_EQ(strs(splitLines("a\n")), V{U"a"});
  EXPECT_EQ(strs(splitLines("a\n\n")), (V{U"a", U""}));
  EXPECT_EQ(strs(splitLines("a\nb")), (V{U"a", U"b"}));
  EXPECT_EQ(strs(splitLines("\xff" "x")), V{U"\uFFFDx"});
}

TEST(Text, JoinLinesRoundTripsRawBytes) {
  std::vector<Line> ls{Line(U"a\U0010FFFF"), Line(), Line(U"\u00e9")};
  const std::string text = joinLines(std::span<const Line>(ls));
  // Each line gets a newline, the last one too, so the empty line in the middle shows as two
  // newlines in a row.
  EXPECT_EQ(text, "a\xf4\x8f\xbf\xbf\n\n\xc3\xa9\n");
  EXPECT_EQ(strs(splitLines(text)), strs(ls));
}

// One high byte anywhere, in every length around the word and step sizes.
TEST(Text, AllASCIIFindsAHighByteAnywhere) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string s(n, 'a');
    EXPECT_TRUE(allASCII(s)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      // 0x80 is the lowest byte with the high bit set and 0x7f below is the highest without it, so
      // the pair pins the border at each position.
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
  // Unlike splitLines, which makes one empty line of empty input, the count here is zero.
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

TEST(Text, DecodeRuneIsStrict) {
  // A malformed sequence has length 1 however many bytes it seems to span, so a reader steps over
  // one byte and decodes again from the next.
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

// Byte positions kept in the line list's nodes against a flat copy of the
// text, over random edits of lines of every width: ASCII, Latin-1, CJK,
// characters beyond the BMP, raw bytes and long lines made of pieces. The
// flat copy is the file's bytes as written.
TEST(Text, ByteOffsetsAgreeWithAFlatCopy) {
  const std::u32string samples[] = {U"",
                                    U"plain ascii",
                                    U"caf\u00e9 \u00ff",
                                    U"\u4e2d\u6587",
                                    U"\U0001F600!",
                                    std::u32string{U'a', 0x10FFE9, U'b'},
                                    U"\u07ff\u0800\uffff\U00010000"};
  std::mt19937 rng(7);
  // The result lies in 0 to n-1, and n must not be zero because of the remainder.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto someLine = [&]() {
    if (pick(20) == 0) {
      // A long line made by edits, held as pieces.
      Line l(std::u32string(Line::kFlatMax + 10, U'x'));
      // Both insertions skip samples[0], the empty string, so each one really adds characters.
      l = l.replace(5, 5, samples[1 + pick(std::size(samples) - 1)]);
      return l.replace(l.size() - 7, l.size() - 7, samples[1 + pick(std::size(samples) - 1)]);
    }
    return Line(samples[pick(std::size(samples))]);
  };
  std::vector<Line> flat;
  Lines lines;
  for (int step = 0; step < 1500; ++step) {
    const std::size_t n = flat.size();
    // An empty list can only take the replace branch, since the others pick an existing line.
    const int op = n == 0 ? 0 : static_cast<int>(pick(4));
    if (op == 0 || op == 1) {  // replace a run by new lines
      // from may equal n, which appends, and to never passes n: with n 10 and from 9 at most one
      // line is removed.
      const std::size_t from = n ? pick(n + 1) : 0,
                        to = from + (n > from ? pick(std::min<std::size_t>(n - from, 3) + 1) : 0);
      std::vector<Line> add;
      const std::size_t k = op == 0 ? pick(150) : pick(3);
      for (std::size_t i = 0; i < k; ++i) add.push_back(someLine());
      std::vector<LineEntry> entries;
      for (const Line& l : add) entries.push_back(LineEntry{l, 0});
      lines = lines.replace(from, to, entries);
      flat.erase(flat.begin() + static_cast<std::ptrdiff_t>(from),
                 flat.begin() + static_cast<std::ptrdiff_t>(to));
      flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(from), add.begin(), add.end());
    } else if (op == 2) {  // a line changed in place: a long one edited where it is
      const std::size_t i = pick(n);
      // at is at most size-4 and pick(4) at most 3, so the replaced range stays inside the line.
      if (flat[i].size() > 5000 && pick(4) != 0) {
        const std::size_t at = pick(flat[i].size() - 3);
        flat[i] = flat[i].replace(at, at + pick(4), samples[pick(std::size(samples))]);
      } else {
        flat[i] = someLine();
      }
      lines = lines.set(i, LineEntry{flat[i], 0});
    } else {  // a run moved
      const std::size_t from = pick(n), to = from + 1 + pick(std::min<std::size_t>(n - from, 5));
      std::size_t at = pick(n + 1);
      // A destination inside the moved run has no meaning, so it becomes the run's end.
      if (at > from && at < to) at = to;
      lines = lines.move(from, to, at);
      std::vector<Line> run(flat.begin() + static_cast<std::ptrdiff_t>(from),
                            flat.begin() + static_cast<std::ptrdiff_t>(to));
      flat.erase(flat.begin() + static_cast<std::ptrdiff_t>(from),
                 flat.begin() + static_cast<std::ptrdiff_t>(to));
      const std::size_t dest = at > from ? at - run.size() : at;
      flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(dest), run.begin(), run.end());
    }
    ASSERT_TRUE(lines.wellFormed());
    // Encoding the whole text is slow, so it happens every tenth step and in the last ten, while
    // wellFormed is checked at each step.
    if (step % 10 != 0 && step < 1490) continue;
    Lines copy;
    {
      // The expected bytes come from a freshly built list, so they do not depend on the tree that
      // the edits shaped.
      Lines::Builder b;
      for (const Line& l : flat) b.push_back(LineEntry{l, 0});
      copy = std::move(b).finish();
    }
    const std::string bytes = encodeFile(copy, false);
    // Each line's start in the flat bytes: after every LF.
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\n') starts.push_back(i + 1);
    ASSERT_EQ(starts.size(), flat.size() + 1) << "step " << step;
    ASSERT_EQ(textBytes(lines), bytes.size()) << "step " << step;
    // The index one past the last line is included; its offset is the total size.
    for (std::size_t i = 0; i <= flat.size(); ++i)
      ASSERT_EQ(byteOffset(lines, i), starts[i]) << "line " << i;
    if (flat.empty()) continue;
    for (int probe = 0; probe < 200; ++probe) {
      const std::uint64_t b = rng() % (bytes.size() + 2);
      const auto at = lineAtByte(lines, b);
      const std::size_t want = std::min<std::size_t>(
          static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), b) -
                                   starts.begin()) -
              1,
          flat.size() - 1);
      ASSERT_EQ(at.line, want) << "byte " << b;
      ASSERT_EQ(at.start, starts[want]) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace pembit

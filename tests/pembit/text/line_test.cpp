// Long lines made by edits: pieces that versions share, read like any line.
#include "pembit/text/line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pembit {
namespace {

// Everything a reader of a line can ask agrees with the characters.
void expectReads(const Line& l, const std::u32string& want) {
  ASSERT_EQ(l.size(), want.size());
  EXPECT_EQ(l.str(), want);
  EXPECT_EQ(l, std::u32string_view(want));
  std::u32string spans;
  l.forEachSpan(0, l.size(), [&](Chars c) {
    for (std::size_t i = 0; i < c.size; ++i) spans.push_back(c[i]);
  });
  EXPECT_EQ(spans, want);
  // Jumps about, as the motions do.
  for (std::size_t i = 0; i < want.size(); i += 997) ASSERT_EQ(l[want.size() - 1 - i], want[want.size() - 1 - i]);
  if (l.pieces()) {
    EXPECT_TRUE(l.narrow().empty());
  }
  EXPECT_EQ(Line(want), l);
}

std::u32string randomText(std::mt19937& rng, std::size_t n) {
  static constexpr char32_t kChars[] = {U'a', U'b', U' ', U'\t', U'\u00e9', U'\u4e2d', U'\U0001F600'};
  std::u32string s(n, U'x');
  for (char32_t& c : s) c = rng() % 8 == 0 ? kChars[rng() % 7] : static_cast<char32_t>(U'a' + rng() % 26);
  return s;
}

// Random edits of every size against a plain string; every version stays
// as it was made.
TEST(Line, EditsOfLongLinesAgreeWithAStringAndKeepOldVersions) {
  std::mt19937 rng(7);
  std::u32string model(30000, U'a');
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char32_t>(U'a' + i % 26);
  Line l(model);
  std::vector<std::pair<Line, std::u32string>> versions;
  for (int step = 0; step < 600; ++step) {
    const std::size_t n = model.size();
    const std::size_t from = n ? rng() % (n + 1) : 0;
    const std::size_t to = std::min(n, from + (rng() % 4 == 0 ? rng() % 20000 : rng() % 3));
    const std::size_t add = rng() % 5 == 0 ? rng() % 12000 : rng() % 3;
    const std::u32string with = randomText(rng, add);
    switch (rng() % 4) {
      case 0: l = l.replace(from, to, with); break;
      case 1: l = l.replace(from, to, Line(with)); break;
      case 2: {
        const Line parts[] = {l.substr(0, from), Line(with), l.substr(to, n)};
        l = Line::concat(parts);
        break;
      }
      default: {
        // Cut out a stretch and put it back elsewhere.
        const Line cut = l.substr(from, to);
        const Line rest = l.replace(from, to, U"");
        const std::size_t at = rest.empty() ? 0 : rng() % (rest.size() + 1);
        l = rest.replace(at, at, cut);
        std::u32string piece = model.substr(from, to - from);
        model.erase(from, to - from);
        model.insert(at, piece);
        if (step % 25 == 0) versions.emplace_back(l, model);
        continue;
      }
    }
    model.replace(from, to - from, with);
    if (step % 25 == 0) versions.emplace_back(l, model);
    if (model.size() < 5000) {
      const std::u32string more = randomText(rng, 40000);
      l = l.replace(l.size(), l.size(), more);
      model += more;
    }
  }
  expectReads(l, model);
  for (const auto& [v, text] : versions) expectReads(v, text);
}

// An edit of a long line copies at most a piece, not the line: a thousand
// single deletions keep what the versions hold together small.
TEST(Line, EditsOfALongLineShareItsPieces) {
  const std::string bytes(4'000'000, 'q');
  Line l = Line::fromLatin1(bytes);
  std::vector<Line> history;
  for (std::size_t k = 0; k < 1000; ++k) {
    const std::size_t at = (k * 3'989'993) % (l.size() - 1);
    l = l.replace(at, at + 1, U"");
    ASSERT_TRUE(l.pieces());
    history.push_back(l);
  }
  EXPECT_EQ(l.size(), bytes.size() - 1000);
  EXPECT_EQ(l.width(), 1);
  // A version holds its tree of pieces, not a copy of the line's 4 MB.
  EXPECT_LT(l.footprint(), std::size_t{128} << 10);
  // Typing a character at a time packs the typed text into pieces.
  Line typed = l;
  for (int i = 0; i < 20000; ++i) typed = typed.replace(1000 + i, 1000 + i, U"\u00e9");
  std::size_t pieces = 0;
  typed.forEachSpan(0, typed.size(), [&](Chars) { ++pieces; });
  EXPECT_LT(pieces, 1000u + 2 * 20000 / Line::kPieceMax + 10);
  EXPECT_EQ(typed[1000], U'\u00e9');
  EXPECT_EQ(typed[21000], U'q');
  // Cut short again, a line is stored whole.
  const Line shortLine = typed.replace(100, typed.size(), U"");
  EXPECT_FALSE(shortLine.pieces());
  EXPECT_EQ(shortLine.narrow(), bytes.substr(0, 100));
}

}  // namespace
}  // namespace pembit

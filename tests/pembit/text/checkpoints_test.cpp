// Layouts of a long line started from its checkpoints give what the walk
// from the line's start gives: the cells of characters, the characters of
// cells, sideways cuts and wrapped rows, whichever order built the table.
#include "pembit/text/checkpoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pembit/text/width.h"

namespace pembit {
namespace {

// A line of every kind of character: runs of ASCII, tabs, wide and
// zero-width characters, controls and raw bytes; as pieces when `pieces`.
Line mixedLine(std::size_t n, bool pieces) {
  std::mt19937 rng(3);
  static constexpr char32_t kOdd[] = {U'\t', U'中',         U'\u0301',    U'\x01',
                                      U'é',  U'\U0001F600', 0x10FF80 + 5, U'\u200d'};
  std::u32string s;
  while (s.size() < n) {
    if (rng() % 4 == 0)
      s += kOdd[rng() % std::size(kOdd)];
    else
      s += static_cast<char32_t>(U'a' + rng() % 26);
  }
  // Characters that join the one before them right at the checkpoints,
  // after a letter or after a tab (where they show escaped).
  for (std::size_t k = 1; k * LineCheckpoints::kEvery < s.size(); ++k) {
    s[k * LineCheckpoints::kEvery] = U'\u0301';
    s[k * LineCheckpoints::kEvery - 1] = k % 2 ? U'x' : U'\t';
  }
  const Line flat(s);
  return pieces ? flat.replace(100, 101, flat.substr(100, 101)) : flat;
}

// The same text in storage no table knows of.
Line cold(const Line& l) {
  return Line(l.str());
}

// Queries about a line, from the end backwards and then about, so that
// later ones start from checkpoints built by earlier ones, each against the
// same text in cold storage.
void expectAgrees(const Line& l, CellRules rules) {
  const std::int64_t cells = cellOf(l, static_cast<CharIndex>(l.size()), rules);
  ASSERT_EQ(cells, cellOf(cold(l), static_cast<CharIndex>(l.size()), rules));
  std::mt19937 rng(11);
  for (int q = 0; q < 12; ++q) {
    const auto index = static_cast<CharIndex>(q == 0 ? l.size() - 1 : rng() % l.size());
    const auto cell = static_cast<CellIndex>(q == 0 ? cells - 3 : rng() % cells);
    SCOPED_TRACE(std::to_string(index) + " / " + std::to_string(cell));
    EXPECT_EQ(cellOf(l, index, rules), cellOf(cold(l), index, rules));
    EXPECT_EQ(charAtCell(l, cell, rules), charAtCell(cold(l), cell, rules));
    EXPECT_EQ(cellsFrom(l, cell, 50, rules), cellsFrom(cold(l), cell, 50, rules));
    for (const std::int64_t width : {std::int64_t{80}, std::int64_t{7}}) {
      const Wrap wrap{width, q % 2 == 0};
      EXPECT_EQ(wrapAt(l, cell, rules, wrap), wrapAt(cold(l), cell, rules, wrap));
      const std::int64_t row = wrapAt(l, cell, rules, wrap).first;
      EXPECT_EQ(wrapRows(l, row, 3, rules, wrap), wrapRows(cold(l), row, 3, rules, wrap));
      EXPECT_EQ(wrapHeight(l, rules, wrap, row), wrapHeight(cold(l), rules, wrap, row));
    }
  }
  const Wrap wrap{80, true};
  EXPECT_EQ(wrapHeight(l, rules, wrap), wrapHeight(cold(l), rules, wrap));
}

TEST(Checkpoints, LayoutsFromThemAgreeWithTheWalkFromTheStart) {
  for (const bool pieces : {false, true}) {
    for (const CellRules rules : {CellRules{8, false}, CellRules{4, true}}) {
      SCOPED_TRACE(std::string(pieces ? "pieces" : "flat") + (rules.list ? " list" : ""));
      expectAgrees(mixedLine(400'000, pieces), rules);
    }
  }
}

// A new version of a line takes the old one's checkpoints up to the change:
// what lies after it is laid out anew.
TEST(Checkpoints, AnEditedLineKeepsThoseBeforeTheChange) {
  const CellRules rules{8, false};
  const Line l = mixedLine(400'000, false);
  expectAgrees(l, rules);
  // A tab and a wide character in place of one character: every cell after
  // the change moves.
  for (const std::size_t at :
       {std::size_t{390'000}, std::size_t{200'000}, std::size_t{65'536}, std::size_t{5}}) {
    SCOPED_TRACE(at);
    expectAgrees(l.replace(at, at + 1, U"\t中"), rules);
  }
}

// The cache holds the lines it has tables for, but none that nothing else
// holds: a long line deleted and let go gives its storage back.
TEST(Checkpoints, ALineLetGoIsNotKeptByItsTable) {
  const CellRules rules{8, false};
  const std::size_t before = LineArena::usage().live;
  Line l;
  {
    LineArena arena(1 << 20);
    l = arena.make(1, 300'000, [](unsigned char* d) { std::memset(d, 'a', 300'000); });
  }
  ASSERT_GE(LineArena::usage().live, before + 300'000);
  EXPECT_EQ(cellOf(l, 299'999, rules), 299'999);
  l = Line();
  EXPECT_EQ(cellOf(mixedLine(200'000, false), 5, rules),
            cellOf(cold(mixedLine(200'000, false)), 5, rules));
  EXPECT_LT(LineArena::usage().live, before + 300'000);
}

}  // namespace
}  // namespace pembit

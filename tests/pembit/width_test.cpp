/*
 * Checks how characters become screen cells and how rows of cells are wrapped, numbered and
 * shortened. Text goes through runeCells or cellsOf first, and the resulting cells feed wrapRows
 * and shorten. The expected values are strings with one character per cell, so a single comparison
 * covers both content and width.
 */
#include "pembit/width.h"

#include <gtest/gtest.h>

#include "pembit/text.h"

namespace pembit {
namespace {

std::u32string chars(const Cells& cs) {
  std::u32string s;
  for (const Cell& c : cs) s += c.R ? c.R : U'_';  // "_" marks a right half
  return s;
}

TEST(Width, RuneCellsTable) {
  // Control characters take two cells in caret form, and others appear as a hexadecimal byte in
  // angle brackets: 0x10FFE9 shows its low byte as <e9>. A double-width character fills two cells,
  // the second holding no rune.
  const std::pair<char32_t, std::u32string> cases[] = {
      {U'a', U"a"},          {U'\t', U"^I"},       {0, U"^@"},           {0x1B, U"^["},
      {127, U"^?"},          {0x85, U"<85>"},      {0x9F, U"<9f>"},      {0x10FFE9, U"<e9>"},
      {0x10FF80, U"<80>"},   {U'é', U"é"},         {U'世', U"世_"},      {0x1F600, U"\U0001F600_"},
      {0x1100, U"\u1100_"},  {0x10FF, U"\u10FF"},  {0x3FFFD, U"\U0003FFFD_"}, {0x40000, U"\U00040000"},
  };
  for (const auto& [r, want] : cases) {
    EXPECT_EQ(chars(runeCells(r)), want) << std::hex << static_cast<unsigned>(r);
    // The wanted string has one character for each cell, so its length is also the wanted width.
    EXPECT_EQ(runeWidth(r), static_cast<int>(want.size())) << std::hex << static_cast<unsigned>(r);
  }
}

TEST(Width, WideTableEdges) {
  // Pairs sit on either side of a range's limit, such as 0x115F and 0x1160, to catch a table that
  // is off by one.
  const std::pair<char32_t, bool> cases[] = {
      {0x115F, true},  {0x1160, false}, {0x231A, true},  {0x231C, false}, {0x2FFC, true},
      {0x2FFF, true},  {0x31EF, true},  {0x31E4, false}, {0x1FAF8, true}, {0x1FAF9, false},
      {0x2FFFD, true}, {0x2FFFE, false}, {0x30000, true}, {0x3FFFE, false}, {0x10FFFF, false},
  };
  for (const auto& [r, wide] : cases) EXPECT_EQ(isWide(r), wide) << std::hex << static_cast<unsigned>(r);
}

TEST(Width, CellsOfTabsAndList) {
  LineCells lc = cellsOf(Line(U"a\tb"), 8, false);
  EXPECT_EQ(chars(lc.cells), U"a       b");
  // There is one position per character plus one for the end of the line. The tab starts at cell 1
  // and fills up to the stop at 8, where b begins, so the end is 9.
  EXPECT_EQ(lc.pos, (std::vector<long>{0, 1, 8, 9}));
  lc = cellsOf(Line(U"a\tb"), 8, true);
  EXPECT_EQ(chars(lc.cells), U"a^Ib$");
  // In list mode the end position is the cell of the $ itself, 4, not the one after it.
  EXPECT_EQ(lc.pos, (std::vector<long>{0, 1, 3, 4}));
  // A tab that starts exactly on a stop still advances a full four cells, so two tabs give eight.
  lc = cellsOf(Line(U"1234\t\t"), 4, false);
  EXPECT_EQ(chars(lc.cells), std::u32string(U"1234") + std::u32string(8, U' '));
  lc = cellsOf(Line(), 8, true);
  EXPECT_EQ(chars(lc.cells), U"$");
  EXPECT_EQ(lc.pos, std::vector<long>{0});
}

TEST(Width, WrapRows) {
  // A wide character that would straddle the wrap column moves whole and leaves a blank.
  Wrapped w = wrapRows(cellsOf(Line(U"123456789世x"), 8, false).cells, 10, false);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(chars(w.rows[0]), U"123456789 ");
  EXPECT_EQ(chars(w.rows[1]), U"世_x");
  // Indexed by cell, at gives the row and column. Cell 9 is the left half of the wide character,
  // now first on row 1. Index 12 is one past the last cell and gives the end position.
  EXPECT_EQ(w.at[9], (std::pair<long, long>{1, 0}));
  EXPECT_EQ(w.at[12], (std::pair<long, long>{1, 3}));
  // A full last row gets an extra row only when asked.
  Cells ten = cellsOf(Line(U"0123456789"), 8, false).cells;
  EXPECT_EQ(wrapRows(ten, 10, false).rows.size(), 1u);
  // Without the extra row, the end position of a full row is column 10, one beyond its last cell.
  EXPECT_EQ(wrapRows(ten, 10, false).at[10], (std::pair<long, long>{0, 10}));
  Wrapped extra = wrapRows(ten, 10, true);
  EXPECT_EQ(extra.rows.size(), 2u);
  EXPECT_EQ(extra.at[10], (std::pair<long, long>{1, 0}));
  EXPECT_EQ(wrapRows({}, 10, true).rows.size(), 1u);
  // A unit wider than the row still goes on an empty row.
  EXPECT_EQ(wrapRows(runeCells(U'世'), 1, false).rows.size(), 1u);
  Cells eightyFive(85, cell(U'x'));
  Wrapped w85 = wrapRows(eightyFive, 80, false);
  EXPECT_EQ(w85.rows[0].size(), 80u);
  EXPECT_EQ(w85.rows[1].size(), 5u);
}

TEST(Width, NumberCells) {
  // The number is right-aligned in the width less two, followed by two spaces. A longer number is
  // not truncated here, so seven digits give nine cells.
  EXPECT_EQ(chars(numberCells(1, 8)), U"     1  ");
  EXPECT_EQ(chars(numberCells(123456, 8)), U"123456  ");
  EXPECT_EQ(chars(numberCells(1234567, 8)), U"1234567  ");  // drawRow cuts it to 8
}

TEST(Width, Shorten) {
  Cells msg;
  for (int i = 0; i < 200; ++i) msg.push_back(cell(static_cast<char32_t>('a' + i % 26), corvane::screen::AttrReverse));
  // The dots take 3 of the 79 cells and the other 76 are split evenly, 38 from each end. The last
  // argument is the attribute for the dots, which the loop below compares on every cell.
  Cells s = shorten(msg, 79, false, corvane::screen::AttrReverse);
  ASSERT_EQ(s.size(), 79u);
  EXPECT_EQ(chars(s).substr(0, 38), chars(Cells(msg.begin(), msg.begin() + 38)));
  EXPECT_EQ(chars(s).substr(38, 3), U"...");
  EXPECT_EQ(chars(s).substr(41), chars(Cells(msg.end() - 38, msg.end())));
  for (const Cell& c : s) EXPECT_EQ(c.attr, corvane::screen::AttrReverse);
  // With the flag set only the end survives: one cell for the "<" and the last 78.
  Cells f = shorten(msg, 79, true, 0);
  EXPECT_EQ(chars(f), U"<" + chars(Cells(msg.end() - 78, msg.end())));
  EXPECT_EQ(shorten(msg, 3, false, 0).size(), 3u);
  EXPECT_TRUE(shorten(msg, -1, false, 0).empty());
  // Wide characters cut in half become spaces.
  Cells wide;
  for (int i = 0; i < 10; ++i) appendRuneCells(wide, U'世');
  // After the "<" seven cells remain, and the first of them is the right half of a character whose
  // left half was dropped. It becomes a space, keeping the total at 8.
  EXPECT_EQ(chars(shorten(wide, 8, true, 0)), U"< 世_世_世_");
  EXPECT_EQ(chars(shorten(wide, 9, false, 0)), U"世_ ... 世_");
}

}  // namespace
}  // namespace pembit

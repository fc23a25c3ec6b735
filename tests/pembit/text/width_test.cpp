/*
 * Tests how characters become screen cells, and how lines of cells are measured, cut, wrapped and
 * shortened. Tables fix the cells of single characters first, since the line functions build on
 * them. A wide character takes two cells, the second with R equal to 0, and zero-width characters
 * are kept as marks in the cell before them. The functions that walk a line without building all
 * its cells are then checked against cellsOf, and the wrapping ones against a simple reference,
 * over many texts, widths and limits.
 */
#include "pembit/text/width.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>

#include "pembit/text/text.h"

namespace pembit {
namespace {

// Gives exactly one character per cell, so the length of the string is the number of cells. Marks
// and attributes are left out.
std::u32string chars(const Cells& cs) {
  std::u32string s;
  for (const Cell& c : cs) s += c.R ? c.R : U'_';  // "_" marks a right half
  return s;
}

TEST(Width, RuneCellsTable) {
  const std::pair<char32_t, std::u32string> cases[] = {
      {U'a', U"a"},
      {U'\t', U"^I"},
      {0, U"^@"},
      {0x1B, U"^["},
      {127, U"^?"},
      {0x85, U"<85>"},
      {0x9F, U"<9f>"},
      {0x10FFE9, U"<e9>"},
      {0x10FF80, U"<80>"},
      {U'é', U"é"},
      {U'世', U"世_"},
      {0x1F600, U"\U0001F600_"},
      {0x1100, U"\u1100_"},
      {0x10FF, U"\u10FF"},
      {0x3FFFD, U"\U0003FFFD_"},
      {0x40000, U"<40000>"},
      // Zero-width characters on their own, with nothing to join.
      {0x200B, U"<200b>"},
      {0xFEFF, U"<feff>"},
      {0x301, U"<0301>"},
      {0xE0001, U"<e0001>"},
      {0xFE0F, U"<fe0f>"},
      {0xAD, U"\u00AD"},
      {0x1160, U"<1160>"},
      {0x600, U"<0600>"},
      // Shown escaped wherever they stand.
      {0x2028, U"<2028>"},
      {0x2029, U"<2029>"},
      {0x378, U"<0378>"},
      {0xD800, U"<d800>"},
      {0xFFFF, U"<ffff>"},
      // Added by Unicode 15.1, unassigned in the data of utf8proc.
      {0x2FFC, U"\u2FFC_"},
      {0x31EF, U"\u31EF_"},
  };
  for (const auto& [r, want] : cases) {
    EXPECT_EQ(chars(runeCells(r)), want) << std::hex << static_cast<unsigned>(r);
    // The expected string serves as the width too, since "_" stands for the second cell: "世_" is 2
    // and "<40000>" is 7.
    EXPECT_EQ(runeWidth(r), static_cast<int>(want.size())) << std::hex << static_cast<unsigned>(r);
  }
}

TEST(Width, WideTableEdges) {
  // Many entries are neighbours across the edge of a range, such as U+115F and U+1160 or U+1FAF8
  // and U+1FAF9, so a range that is one too long or too short fails.
  const std::pair<char32_t, bool> cases[] = {
      {0x115F, true},   {0x1160, false},   {0x231A, true},  {0x231C, false},  {0x2FFB, true},
      {0x2FFC, true},   {0x2FFF, true},    {0x3000, true},  {0x31E3, true},   {0x31E4, true},
      {0x31E5, true},   {0x31E6, false},   {0x31EE, false}, {0x31EF, true},   {0x31F0, true},
      {0x1FAF8, true},  {0x1FAF9, false},  {0x2FFFD, true}, {0x2FFFE, false}, {0x30000, true},
      {0x3FFFE, false}, {0x10FFFF, false},
  };
  for (const auto& [r, wide] : cases) EXPECT_EQ(isWide(r), wide) << std::hex << static_cast<unsigned>(r);
}

// The wide table and the zero-width characters come from one Unicode
// version: every assigned character that has a cell of its own is wide
// exactly when utf8proc gives it two.
TEST(Width, WideTableAgreesWithUtf8proc) {
  int wide = 0;
  for (char32_t r = 0x20; r <= 0x10FFFF; ++r) {
    // Surrogates are not characters; the jump lands on U+E000, which this same pass then checks.
    if (r == 0xD800) r = 0xE000;
    const auto c = static_cast<utf8proc_int32_t>(r);
    // Unassigned characters and those that join another cell have no width of their own to
    // compare.
    if (utf8proc_category(c) == UTF8PROC_CATEGORY_CN || isZeroWidth(r)) continue;
    ASSERT_EQ(isWide(r), utf8proc_charwidth(c) == 2) << std::hex << static_cast<unsigned>(r);
    wide += isWide(r);
  }
  // Shows that the skips above did not leave the loop with little to compare.
  EXPECT_GT(wide, 90000);
}

TEST(Width, ZeroWidthCharacters) {
  // True means that the character joins the cell before it. U+200B and U+FEFF are invisible but
  // false here, because they are spelled out as <200b> and <feff>, while U+200C and U+200D do
  // join.
  const std::pair<char32_t, bool> cases[] = {
      {0x300, true},   {0x301, true},   {0x94D, true},    {0x93F, false},  {0x200B, false},
      {0x200C, true},  {0x200D, true},  {0x2060, false},  {0xFEFF, false}, {0x202E, false},
      {0x2066, false}, {0xFE0F, true},  {0xE0100, true},  {0x20DD, true},  {0xAD, false},
      {U'a', false},   {0x2028, false}, {0x1F3FB, false}, {0x302A, true},  {0xE0020, true},
      {0x115F, false}, {0x1160, true},  {0x11FF, true},   {0x1200, false}, {0xD7AF, false},
      {0xD7B0, true},  {0xD7FF, true},  {0x5FF, false},   {0x600, true},   {0x605, true},
      {0x606, false},  {0x6DD, true},   {0x70F, true},    {0x890, true},   {0x8E2, true},
      {0x110BD, true}, {0x110CD, true},
  };
  for (const auto& [r, zero] : cases)
    EXPECT_EQ(isZeroWidth(r), zero) << std::hex << static_cast<unsigned>(r);
}

// The cells a character adds to a line after "a", as xterm, the VTE family
// and tmux give them (an escaped one shows as itself would not: those give
// it no cell, or break the line).
TEST(Width, CellsAsTerminalsDrawThem) {
  const std::pair<char32_t, int> cases[] = {
      {U'b', 1},    {0x301, 0},  {0x200D, 0},  {0xFE0F, 0}, {0x1F600, 2}, {0x4E16, 2},
      {0x1161, 0},  {0x11A8, 0}, {0x11FF, 0},  {0xD7B0, 0}, {0xD7FB, 0},  {0x600, 0},
      {0x605, 0},   {0x6DD, 0},  {0x110BD, 0}, {0x93F, 1},  {0xAD, 1},    {0x2028, 6},
      {0x2029, 6},  {0x200B, 6}, {0xFEFF, 6},  {0x202E, 6}, {0xE0001, 7}, {0x378, 6},
      {0x40000, 7}, {0x2FFC, 2}, {0x31E4, 2},  {0x31EF, 2}, {0x2EBF0, 2}, {0x10FFFD, 4},
  };
  for (const auto& [r, cells] : cases) {
    // The "a" gives a zero-width character a cell to join, and the 1 subtracted below is that
    // cell. With U+2028 the line has 7 cells, of which <2028> takes 6.
    const std::u32string text{U'a', r};
    const LineCells lc = cellsOf(Line(text), 8, false);
    EXPECT_EQ(static_cast<int>(lc.cells.size()) - 1, cells) << std::hex << static_cast<unsigned>(r);
    // Index 2 is the end of the line, so the walking function must arrive at the same total as the
    // cells built above.
    EXPECT_EQ(cellOf(Line(text), 2, {}) - 1, cells) << std::hex << static_cast<unsigned>(r);
  }
}

// Marks of the cells as text: each cell's character, then "+" and the
// zero-width characters it holds.
std::u32string withMarks(const Cells& cs) {
  std::u32string s;
  for (const Cell& c : cs) {
    s += c.R ? c.R : U'_';
    if (c.MarkCount() > 0) s += U'+';
    for (int k = 0; k < c.MarkCount(); ++k) s += c.Mark(k);
  }
  return s;
}

TEST(Width, ZeroWidthCharactersJoinTheCellBefore) {
  // A mark joins a character drawn as itself. At the start of a line, or after an escape such as
  // ^A or <85>, it is spelled out instead. A cell holds at most three marks: the fourth one after
  // "a" is dropped and still takes no cell.
  const struct {
    std::u32string text;
    std::u32string cells;
    // The first cell of each character, then one more entry for the end of the line. A mark
    // repeats the position of its base, so e, U+0301 and x give 0, 0, 1 and the end 2.
    std::vector<CellIndex> pos;
  } cases[] = {
      {U"e\u0301x", U"e+\u0301x", {0, 0, 1, 2}},
      {U"\uFEFFhi", U"<feff>hi", {0, 6, 7, 8}},
      {U"\t\u200Bx", U"        <200b>x", {0, 8, 14, 15}},
      {U"\x01\u0301", U"^A<0301>", {0, 2, 8}},
      {U"\u0085\u0301", U"<85><0301>", {0, 4, 10}},
      {U"世\uFE0F界", U"世+\uFE0F_界_", {0, 0, 2, 4}},
      {U"\U0001F468\u200D\U0001F469", U"\U0001F468+\u200D_\U0001F469_", {0, 0, 2, 4}},
      {U"a\u0301\u0302\u0303\u0304b", U"a+\u0301\u0302\u0303b", {0, 0, 0, 0, 0, 1, 2}},
      {U"\u200B\u200B", U"<200b><200b>", {0, 6, 12}},
  };
  for (const auto& c : cases) {
    const LineCells lc = cellsOf(Line(c.text), 8, false);
    EXPECT_EQ(withMarks(lc.cells), c.cells) << toUTF8(c.text);
    EXPECT_EQ(lc.pos, c.pos) << toUTF8(c.text);
  }
  // Text that is not a line (messages, the pager) follows the same rule.
  CellRow row;
  // The first mark has nothing before it and is spelled out; the second finds the e.
  for (char32_t r : std::u32string_view(U"\u0301e\u0301")) row.put(r);
  EXPECT_EQ(withMarks(row.cells), U"<0301>e+\u0301");
  row.blanks(2);
  row.put(0x200B);
  EXPECT_EQ(withMarks(row.cells), U"<0301>e+\u0301  <200b>");
}

TEST(Width, CellsOfTabsAndList) {
  LineCells lc = cellsOf(Line(U"a\tb"), 8, false);
  EXPECT_EQ(chars(lc.cells), U"a       b");
  // The tab starts in cell 1 and runs to the stop at 8, so it takes 7 cells.
  EXPECT_EQ(lc.pos, (std::vector<CellIndex>{0, 1, 8, 9}));
  lc = cellsOf(Line(U"a\tb"), 8, true);
  EXPECT_EQ(chars(lc.cells), U"a^Ib$");
  // The "$" of list mode is a cell but not a character: the last entry, 4, is the cell where it
  // stands.
  EXPECT_EQ(lc.pos, (std::vector<CellIndex>{0, 1, 3, 4}));
  // The first tab already starts on a stop, at cell 4, and so takes a full 4 cells, as does the
  // second.
  lc = cellsOf(Line(U"1234\t\t"), 4, false);
  EXPECT_EQ(chars(lc.cells), std::u32string(U"1234") + std::u32string(8, U' '));
  lc = cellsOf(Line(), 8, true);
  EXPECT_EQ(chars(lc.cells), U"$");
  EXPECT_EQ(lc.pos, std::vector<CellIndex>{0});
}

// Every row is closed by "|", so an empty row stays visible: "0123456789||" is two rows.
std::u32string chars(const std::vector<Cells>& rows) {
  std::u32string s;
  for (const Cells& r : rows) s += chars(r) + U"|";
  return s;
}

TEST(Width, WrapRows) {
  const CellRules rules;
  // A wide character that would straddle the wrap column moves whole and leaves a blank.
  const Line wide(U"123456789世x");
  EXPECT_EQ(chars(wrapRows(wide, 0, 10, rules, {10})), U"123456789 |世_x|");
  // wrapAt takes a cell of the unwrapped line and returns its row and column. Cell 9 is the left
  // half of the character that moved down, and cell 12 is the end of the line: 9 digits, 2 cells
  // and the x.
  EXPECT_EQ(wrapAt(wide, 9, rules, {10}), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  EXPECT_EQ(wrapAt(wide, 12, rules, {10}), (std::pair<std::int64_t, std::int64_t>{1, 3}));
  // A full last row gets an extra row only when asked.
  const Line ten(U"0123456789");
  EXPECT_EQ(wrapHeight(ten, rules, {10, false}), 1);
  // Without the extra row the end of the line has a column equal to the width, one past the last
  // cell of the row.
  EXPECT_EQ(wrapAt(ten, 10, rules, {10, false}), (std::pair<std::int64_t, std::int64_t>{0, 10}));
  EXPECT_EQ(wrapHeight(ten, rules, {10, true}), 2);
  EXPECT_EQ(chars(wrapRows(ten, 0, 10, rules, {10, true})), U"0123456789||");
  EXPECT_EQ(wrapAt(ten, 10, rules, {10, true}), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  // An empty line is not a full row, so it gets no extra one.
  EXPECT_EQ(wrapHeight(Line(), rules, {10, true}), 1);
  EXPECT_EQ(wrapRows(Line(), 0, 10, rules, {10, true}).size(), 1u);
  // A wide character wider than the row is a blank on a row of its own.
  EXPECT_EQ(chars(wrapRows(Line(U"世x"), 0, 10, rules, {1})), U" |x|");
  const Line eightyFive(std::u32string(85, U'x'));
  EXPECT_EQ(chars(wrapRows(eightyFive, 0, 10, rules, {80})),
            std::u32string(80, U'x') + U"|" + std::u32string(5, U'x') + U"|");
  // Only the rows asked for are built.
  EXPECT_EQ(chars(wrapRows(Line(U"aaabbbcccd"), 1, 2, rules, {3})), U"bbb|ccc|");
  // Five rows are asked for but only the last of the four is left; starting at row 4, as below,
  // gives none.
  EXPECT_EQ(chars(wrapRows(Line(U"aaabbbcccd"), 3, 5, rules, {3})), U"d|");
  EXPECT_TRUE(wrapRows(Line(U"aaabbbcccd"), 4, 5, rules, {3}).empty());
}

TEST(Width, WrapHeightStopsCountingPastTheLimit) {
  const Line thousand(std::u32string(1000, U'x'));
  // The line fills 100 rows, and the result is the smaller of that and limit + 1. A limit of 3
  // gives 4, which is enough to tell that the line is taller than the limit.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},    {1, 2},     {3, 4},
                                         {99, 100}, {100, 100}, {kNoLimit, 100}};
  for (const auto& [limit, want] : cases)
    EXPECT_EQ(wrapHeight(thousand, {}, {10}, limit), want) << limit;
}

TEST(Width, CellPositions) {
  // The a is in cell 0, the tab in 1 to 7, b in 8, 世 in 9 and 10, z in 11, and the line ends at
  // 12. An index past the end, such as 9, also gives 12.
  const Line l(U"a\tb世z");
  const std::pair<std::size_t, std::int64_t> cellOfCases[] = {{0, 0},  {1, 1},  {2, 8}, {3, 9},
                                                      {4, 11}, {5, 12}, {9, 12}};
  for (const auto& [i, want] : cellOfCases) EXPECT_EQ(cellOf(l, i, {}), want) << i;
  EXPECT_EQ(cellOf(l, 2, {4, false}), 4);
  EXPECT_EQ(cellOf(l, 2, {8, true}), 3);
  // A cell inside a character leads back to its first cell: 7 gives the tab at 1 and 10 gives 世 at
  // 9. Cells before the line give its first character, and those past it give its end.
  const std::pair<std::int64_t, CharCell> atCases[] = {{-1, {0, 0}},  {0, {0, 0}},   {1, {1, 1}},
                                               {7, {1, 1}},   {8, {2, 8}},   {10, {3, 9}},
                                               {11, {4, 11}}, {12, {5, 12}}, {50, {5, 12}}};
  for (const auto& [c, want] : atCases) EXPECT_EQ(charAtCell(l, c, {}), want) << c;
  // A run of plain characters is counted a character a cell.
  const Line run(U"0123456789abcdefghij\tx");
  EXPECT_EQ(cellOf(run, 13, {}), 13);
  // The tab at index 20 fills cells 20 to 23, so the x after it starts at 24.
  EXPECT_EQ(cellOf(run, 21, {}), 24);
  EXPECT_EQ(charAtCell(run, 17, {}), (CharCell{17, 17}));
  EXPECT_EQ(charAtCell(run, 22, {}), (CharCell{20, 20}));
  // The second argument is the column where the character starts; from 5 to the stop at 8 a tab
  // takes 3 cells.
  EXPECT_EQ(charCells(U'\t', 5, {}), 3);
  EXPECT_EQ(charCells(U'\t', 5, {8, true}), 2);
  EXPECT_EQ(charCells(U'世', 5, {}), 2);
}

TEST(Width, CellsFromCutsWideCharactersToBlanks) {
  const Line wide(U"世界世界世界");
  const struct {
    const Line& line;
    // from and count pick a window of cells in the unwrapped line. A negative from starts at 0
    // with the count unchanged, so -3 with 2 still gives a whole character. Half of a wide
    // character at either edge becomes a blank, as in cell 11, the right half of the last one.
    std::int64_t from, count;
    CellRules rules;
    std::u32string want;
  } cases[] = {
      {wide, 0, 4, {}, U"世_界_"},  {wide, 0, 5, {}, U"世_界_ "}, {wide, 1, 4, {}, U" 界_ "},
      {wide, 1, 5, {}, U" 界_世_"}, {wide, 11, 5, {}, U" "},      {wide, 12, 5, {}, U""},
      {wide, 0, 1, {}, U" "},       {wide, -3, 2, {}, U"世_"},    {wide, 3, 0, {}, U""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chars(cellsFrom(c.line, c.from, c.count, c.rules)), c.want)
        << c.from << "+" << c.count;
  // Other characters of several cells are cut cell by cell.
  const Line mixed(U"a\tb\x1b");
  EXPECT_EQ(chars(cellsFrom(mixed, 3, 6, {})), U"     b");
  EXPECT_EQ(chars(cellsFrom(mixed, 9, 6, {})), U"^[");
  // An escape is not blanked when cut: cell 10 is the second half of ^[ and keeps its bracket.
  EXPECT_EQ(chars(cellsFrom(mixed, 10, 6, {})), U"[");
  EXPECT_EQ(chars(cellsFrom(mixed, 2, 6, {8, true})), U"Ib^[$");
}

// The plain definition of wrapping, cell by cell over the cells of the whole
// line: what the walking functions must agree with.
struct Reference {
  std::vector<Cells> rows;
  // The row and column of each cell of the unwrapped line, with one more entry for its end.
  std::vector<std::pair<std::int64_t, std::int64_t>> at;
};
Reference referenceWrap(const Cells& cells, std::int64_t width, bool extraRow) {
  Reference w;
  w.at.resize(cells.size() + 1);
  w.rows.emplace_back();
  std::int64_t x = 0;
  for (std::size_t i = 0; i < cells.size();) {
    // A cell followed by one with R equal to 0 is the left half of a wide character, and both
    // halves are placed together.
    const std::size_t unit = (i + 1 < cells.size() && cells[i + 1].R == 0) ? 2 : 1;
    // Requiring x > 0 lets a wide character go on a fresh row even when the width is 1; otherwise
    // it would leave an empty row ahead of it.
    if (x > 0 && x + static_cast<std::int64_t>(unit) > width) {
      // Adds the blank that a wide character leaves when it moves down: 9 cells at width 10 grow
      // to 10. A row that is already full is unchanged.
      w.rows.back().resize(static_cast<std::size_t>(width), cell(U' '));
      w.rows.emplace_back();
      x = 0;
    }
    for (std::size_t k = 0; k < unit; ++k)
      w.at[i + k] = {static_cast<std::int64_t>(w.rows.size() - 1), x + static_cast<std::int64_t>(k)};
    if (unit == 2 && width < 2)
      w.rows.back().push_back(cell(U' '));
    else
      w.rows.back().insert(w.rows.back().end(), cells.begin() + static_cast<std::int64_t>(i),
                           cells.begin() + static_cast<std::int64_t>(i + unit));
    // Counts both halves even where a single blank was stored, so a wide character at width 1
    // still fills its row.
    x += static_cast<std::int64_t>(unit);
    i += unit;
  }
  w.at.back() = {static_cast<std::int64_t>(w.rows.size() - 1), x};
  // Only a line that fills its last row gets the extra one, and its end moves there.
  if (extraRow && !cells.empty() && x >= width) {
    w.rows.emplace_back();
    w.at.back() = {static_cast<std::int64_t>(w.rows.size() - 1), 0};
  }
  return w;
}

TEST(Width, WalkingAgreesWithTheWholeLine) {
  const std::u32string texts[] = {
      U"",
      U"a",
      U"plain text long enough to be read as a run, over rows and rows",
      U"\ttab\tand\t\ttabs\tx",
      U"caf\u00e9 \u0085 \x01\x7f latin \t end",
      U"世界 wide 世 characters 界界界\t世",
      U"\U0001F600\U0001F600 emoji and \U0010FFE9 raw",
      U"0123456789世\x1b\t\u0085",
      U"a plain run of text\x1bthen more plain text\tand \u00ff\u0080 end",
      U"\uFEFFhello",
      U"e\u0301 abcde\u0301fgh \u200B",
      U"\U0001F468\u200D\U0001F469\u200D\U0001F467 family \u2764\uFE0F",
      U"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
      U"\t\u200B\x01\u0301世\u0301界\u20DD\u0300\u0301\u0302\u0303x",
  };
  for (const std::u32string& text : texts) {
    const Line l(text);
    for (const CellRules rules : {CellRules{8, false}, CellRules{3, false}, CellRules{8, true}}) {
      const LineCells lc = cellsOf(l, rules.tabStop, rules.list);
      // pos ends before the "$" of list mode, so in that mode total is one less than cellCount.
      const auto total = static_cast<std::int64_t>(lc.pos.back());
      const auto cellCount = static_cast<std::int64_t>(lc.cells.size());
      SCOPED_TRACE(testing::Message()
                   << toUTF8(text) << " tabs " << rules.tabStop << " list " << rules.list);
      for (std::size_t i = 0; i <= l.size() + 1; ++i)
        ASSERT_EQ(cellOf(l, i, rules), lc.pos[std::min(i, l.size())]) << i;
      for (std::int64_t c = 0; c <= total + 1; ++c) {
        const CharCell at = charAtCell(l, c, rules);
        if (c < total) {
          ASSERT_LT(at.index, l.size());
          ASSERT_EQ(at.cell, lc.pos[at.index]) << c;
          // The character's cells end where the next one with cells starts.
          const std::int64_t end = *std::upper_bound(lc.pos.begin(), lc.pos.end(), at.cell);
          ASSERT_TRUE(at.cell <= c && c < end) << c;
        } else {
          ASSERT_EQ(at, (CharCell{l.size(), total})) << c;
        }
      }
      for (std::int64_t from = 0; from <= cellCount + 1; ++from)
        for (std::int64_t count = 1; count <= 5; ++count) {
          Cells want(lc.cells.begin() + std::min(from, cellCount),
                     lc.cells.begin() + std::min(from + count, cellCount));
          // The first cell is a right half when its left half lies outside the window; below, the
          // last one is a left half when the next cell is its right half.
          if (!want.empty() && want.front().R == 0) want.front() = cell(U' ');
          if (!want.empty() && from + count < cellCount &&
              lc.cells[static_cast<std::size_t>(from + count)].R == 0)
            want.back() = cell(U' ');
          ASSERT_EQ(cellsFrom(l, from, count, rules), want) << from << "+" << count;
        }
      // Width 1 is narrower than a wide character, which covers the case of a blank on its own
      // row.
      for (std::int64_t width = 1; width <= 12; ++width)
        for (bool extraRow : {false, true}) {
          SCOPED_TRACE(testing::Message() << "width " << width << " extra row " << extraRow);
          const Reference ref = referenceWrap(lc.cells, width, extraRow);
          const auto rows = static_cast<std::int64_t>(ref.rows.size());
          const Wrap wrap{width, extraRow};
          ASSERT_EQ(wrapHeight(l, rules, wrap), rows);
          for (std::int64_t limit = 1; limit <= rows + 1; ++limit)
            ASSERT_EQ(wrapHeight(l, rules, wrap, limit), std::min(rows, limit + 1));
          for (std::int64_t c = 0; c <= cellCount + 1; ++c)
            ASSERT_EQ(wrapAt(l, c, rules, wrap),
                      ref.at[static_cast<std::size_t>(std::min(c, cellCount))])
                << c;
          ASSERT_EQ(wrapRows(l, 0, kNoLimit, rules, wrap), ref.rows);
          // first also takes the value just past the last row, where the result must be empty.
          for (std::int64_t first = 0; first <= rows; ++first)
            for (std::int64_t count = 1; count <= 3; ++count)
              ASSERT_EQ(wrapRows(l, first, count, rules, wrap),
                        std::vector<Cells>(ref.rows.begin() + first,
                                           ref.rows.begin() + std::min(first + count, rows)))
                  << first << "+" << count;
        }
    }
  }
}

TEST(Width, NumberCells) {
  // In a width of 8 the number is right-aligned in six cells with two blanks after it. A longer
  // number is not cut: seven digits give 9 cells.
  EXPECT_EQ(chars(numberCells(1, 8)), U"     1  ");
  EXPECT_EQ(chars(numberCells(123456, 8)), U"123456  ");
  EXPECT_EQ(chars(numberCells(1234567, 8)), U"1234567  ");  // drawRow cuts it to 8
}

// What must stay on one row keeps both its ends, a file message too.
TEST(Width, Shorten) {
  Cells msg;
  for (int i = 0; i < 200; ++i) msg.push_back(cell(static_cast<char32_t>('a' + i % 26), corvane::screen::AttrReverse));
  // The three dots leave 76 of the 79 cells, 38 for each end, and take the attribute passed in.
  Cells s = shorten(msg, 79, corvane::screen::AttrReverse);
  ASSERT_EQ(s.size(), 79u);
  EXPECT_EQ(chars(s).substr(0, 38), chars(Cells(msg.begin(), msg.begin() + 38)));
  EXPECT_EQ(chars(s).substr(38, 3), U"...");
  EXPECT_EQ(chars(s).substr(41), chars(Cells(msg.end() - 38, msg.end())));
  for (const Cell& c : s) EXPECT_EQ(c.attr, corvane::screen::AttrReverse);
  EXPECT_EQ(shorten(msg, 3, 0).size(), 3u);
  EXPECT_TRUE(shorten(msg, -1, 0).empty());
  // Wide characters cut in half become spaces.
  Cells wide;
  for (int i = 0; i < 10; ++i) appendRuneCells(wide, U'世');
  // Of the 20 cells, 3 are kept at each end, and the half character next to the dots turns into a
  // space. At 8 the odd cell goes to the right end, so the left one keeps a single whole
  // character.
  EXPECT_EQ(chars(shorten(wide, 9, 0)), U"世_ ... 世_");
  EXPECT_EQ(chars(shorten(wide, 8, 0)), U"世_... 世_");
}

}  // namespace
}  // namespace pembit

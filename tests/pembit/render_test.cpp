/*
 * Draws an editor onto a screen held in memory and checks the cells, the cursor and the scroll
 * position that result. setup makes a screen of the wanted size and an editor with the given
 * lines. A test then changes the cursor, the options or the mode directly and calls render again,
 * as the screen shows a change only after that. Rows are read back without their trailing blanks,
 * and the last one is the status row, so a screen of n rows has n - 1 for text.
 */
#include <gtest/gtest.h>

#include "fake_screen.h"
#include "pembit/editor.h"
#include "pembit/testing.h"

namespace pembit {
namespace {

using namespace corvane::screen;

class Render : public ::testing::Test {
 protected:
  void setup(int cols, int rows, std::initializer_list<const char*> text) {
    scr = std::make_unique<FakeScreen>(cols, rows);
    e = New(scr.get(), nullptr, nullptr);
    e->loadReset(linesOf(text));
  }
  // Takes finished lines, for text that is too long for a list or holds code points a literal
  // can't spell.
  void setup(int cols, int rows, Lines text) {
    scr = std::make_unique<FakeScreen>(cols, rows);
    e = New(scr.get(), nullptr, nullptr);
    e->loadReset(std::move(text));
  }
  std::pair<int, int> cursor() const { return {scr->cx, scr->cy}; }
  // Declared before the editor, which draws on it through a plain pointer, so that at the
  // fixture's end the editor goes first.
  std::unique_ptr<FakeScreen> scr;
  std::unique_ptr<Editor> e;
};

TEST_F(Render, TabsAndCursorOnATab) {
  setup(20, 3, {"a\tb"});
  // The tab covers cells 1 to 7 and b stands in cell 8. The cursor sits at the tab's end, but
  // while inserting at its start, where new text would go.
  e->cur = {0, 1};
  e->render();
  EXPECT_EQ(scr->row(0), "a       b");
  EXPECT_EQ(cursor(), (std::pair<int, int>{7, 0}));  // the tab's last cell
  EXPECT_EQ(scr->shape, CursorBlock);
  e->inserting = true;
  e->render();
  EXPECT_EQ(cursor(), (std::pair<int, int>{1, 0}));
  EXPECT_EQ(scr->shape, CursorUnderline);
  EXPECT_EQ(scr->row(2), "-- INSERT --");
  EXPECT_TRUE(scr->at(0, 2).attr & AttrBold);
  e->inserting = false;
  e->opt.list = true;
  e->render();
  EXPECT_EQ(scr->row(0), "a^Ib$");
}

TEST_F(Render, UnprintableCharacters) {
  // 0x10FFE9 is shown by its low byte, e9. 0x1B becomes ^[ because 0x1B + 0x40 is the code of the
  // bracket.
  setup(20, 3, Lines{Line(std::u32string{0x10FFE9, U' ', 0x85, U' ', 0x1B})});
  e->render();
  EXPECT_EQ(scr->row(0), "<e9> <85> ^[");
}

TEST_F(Render, WrapAndNumberColumn) {
  std::string line85(85, 'x');
  setup(80, 6, {line85.c_str(), "next"});
  e->render();
  EXPECT_EQ(scr->row(0), std::string(80, 'x'));
  EXPECT_EQ(scr->row(1), std::string(5, 'x'));
  EXPECT_EQ(scr->row(2), "next");
  EXPECT_EQ(scr->row(3), "~");
  // The number column takes 8 cells, which leaves 72 of 80: the 85 characters split into 72 and
  // 13, and the second row keeps the column blank.
  e->opt.number = true;
  e->render();
  EXPECT_EQ(scr->row(0), "     1  " + std::string(72, 'x'));
  EXPECT_EQ(scr->row(1), "        " + std::string(13, 'x'));
  EXPECT_EQ(scr->row(2), "     2  next");
}

TEST_F(Render, SevenDigitLineNumber) {
  Lines::Builder b;
  for (int i = 0; i < 1234567; ++i) b.push_back(Line());
  setup(20, 3, std::move(b).finish());
  e->opt.number = true;
  // Lines count from 0 inside and from 1 on the screen.
  e->cur.line = 1234566;
  e->render();
  EXPECT_EQ(scr->row(1), "1234567");
  // Seven digits fill cells 0 to 6, and the blank that parts number and text must remain.
  EXPECT_EQ(scr->at(7, 1).R, U' ');
}

TEST_F(Render, AtRowsAndTildeRows) {
  // The long line has 28 characters, so 10, 10 and 8 to a row. With the two short lines that makes
  // five rows, just what fits above the status row.
  setup(10, 6, {"short", "a line that takes three rows", "x"});
  e->render();
  EXPECT_EQ(scr->row(0), "short");
  EXPECT_EQ(scr->row(1), "a line tha");
  EXPECT_EQ(scr->row(3), "ree rows");
  EXPECT_EQ(scr->row(4), "x");
  // Now two rows are left for a line that needs three. It isn't drawn in part; @ marks the rows.
  setup(10, 4, {"short", "a line that takes three rows", "x"});
  e->render();
  EXPECT_EQ(scr->row(0), "short");
  EXPECT_EQ(scr->row(1), "@");
  EXPECT_EQ(scr->row(2), "@");
}

TEST_F(Render, TopLineIsDrawnAsFarAsItFits) {
  setup(10, 3, {"a line that takes three rows"});
  e->render();
  EXPECT_EQ(scr->row(0), "a line tha");
  EXPECT_EQ(scr->row(1), "t takes th");
}

TEST_F(Render, ScrollsToTheCursorLine) {
  Lines::Builder b;
  for (int i = 1; i <= 100; ++i) b.push_back(Line(fromUTF8(std::to_string(i))));
  setup(10, 5, std::move(b).finish());
  // Index 50 holds "51". With four text rows the view moves until that line is the last one shown:
  // 50 - 3 = 47. A line above the view, as index 10 below, becomes the top line instead.
  e->cur.line = 50;
  e->render();
  EXPECT_EQ(e->top, 47);
  EXPECT_EQ(scr->row(3), "51");
  EXPECT_EQ(cursor(), (std::pair<int, int>{0, 3}));
  e->cur.line = 48;
  e->render();
  EXPECT_EQ(e->top, 47);  // already shown: no scroll
  e->cur.line = 10;
  e->render();
  EXPECT_EQ(e->top, 10);
}

TEST_F(Render, NoWrapScrollsSideways) {
  setup(10, 3, {"0123456789abcdefghij", "short"});
  e->opt.wrap = false;
  // Column 15 must be the last of ten cells, so left is 15 - 9 = 6, past the end of "short". Going
  // back to column 2 makes that the first cell.
  e->cur = {0, 15};
  e->render();
  EXPECT_EQ(e->left, 6);
  EXPECT_EQ(scr->row(0), "6789abcdef");
  EXPECT_EQ(scr->row(1), "");
  EXPECT_EQ(cursor(), (std::pair<int, int>{9, 0}));
  e->cur = {0, 2};
  e->render();
  EXPECT_EQ(e->left, 2);
  EXPECT_EQ(scr->row(1), "ort");
}

TEST_F(Render, ExtraRowForCursorPastAFullLine) {
  setup(10, 4, {"0123456789"});
  e->inserting = true;
  // The text fills the row, so the insert position after it needs a row of its own, which
  // lineHeight counts too.
  e->cur = {0, 10};
  e->render();
  EXPECT_EQ(cursor(), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(e->lineHeight(0, 10), 2);
}

TEST_F(Render, LongMessages) {
  setup(80, 3, {""});
  std::string long200;
  for (int i = 0; i < 200; ++i) long200 += static_cast<char>('a' + i % 26);
  e->setMsg(long200, true);
  e->render();
  // The middle is cut out: 38 + 3 + 38 = 79 cells, one less than the width.
  EXPECT_EQ(scr->row(2), long200.substr(0, 38) + "..." + long200.substr(200 - 38));
  EXPECT_TRUE(scr->at(0, 2).attr & AttrReverse);
  EXPECT_TRUE(scr->at(40, 2).attr & AttrReverse);
  e->setMsg(long200, false, true);
  e->render();
  // With the third argument set the end is kept: the mark and 78 characters, again 79 cells.
  EXPECT_EQ(scr->row(2), "<" + long200.substr(200 - 78));
  EXPECT_FALSE(scr->at(0, 2).attr & AttrReverse);
}

TEST_F(Render, PromptShowsItsEnd) {
  setup(20, 3, {""});
  e->cmdActive = true;
  e->cmdline = ":" + std::string(30, 'p') + "END";
  e->render();
  // Of 34 characters the last 19 are shown, which leaves cell 19 for the cursor.
  EXPECT_EQ(scr->row(2), std::string(16, 'p') + "END");
  EXPECT_EQ(cursor(), (std::pair<int, int>{19, 2}));
  EXPECT_EQ(scr->shape, CursorUnderline);
}

TEST_F(Render, OneRowTerminal) {
  setup(20, 1, {"text"});
  e->render();
  EXPECT_EQ(scr->row(0), "");  // the status row is drawn over the one text row
  e->setMsg("hello");
  e->render();
  EXPECT_EQ(scr->row(0), "hello");
}

TEST_F(Render, ZeroCellsUseDefaultColours) {
  setup(10, 2, {"x"});
  e->render();
  EXPECT_EQ(scr->at(0, 0).Fg, ColorDefault);
  EXPECT_EQ(scr->at(0, 0).Bg, ColorDefault);
}

TEST_F(Render, ColAtScreen) {
  setup(20, 3, {"a\tb\xe4\xb8\x96z", ""});
  // Cells: a 0, tab 1 to 7, b 8, the double-width character 9 and 10, z 11. Any cell of a wide
  // character gives its index, and a column past the end gives the last one.
  const std::pair<long, long> cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {9, 3}, {10, 3}, {11, 4}, {50, 4}};
  for (const auto& [col, want] : cases) EXPECT_EQ(e->colAtScreen(0, col), want) << col;
  EXPECT_EQ(e->colAtScreen(1, 5), 0);
}

}  // namespace
}  // namespace pembit

#include "pembit/vi/mouse.h"

#include <gtest/gtest.h>

#include "driver.h"

namespace pembit::vi::testing {
namespace {

enum setup : unsigned { plain = 0, noWrap = 1, numbers = 2, inserting = 4 };

// A start text with the cursor, the events (see keyEvents), and the cursor
// expected after them, on a screen of 20 x 6 cells (five rows of text).
struct mouseCase {
  std::string start;
  const char* keys;
  std::string want;
  unsigned how = plain;
};

std::ostream& operator<<(std::ostream& os, const mouseCase& c) {
  return os << c.start << " + " << c.keys;
}

class Clicks : public ::testing::TestWithParam<mouseCase> {};

TEST_P(Clicks, Cursor) {
  const mouseCase& c = GetParam();
  Driven d(c.start, 20, 6);
  d.e.view.opt.wrap = !(c.how & noWrap);
  d.e.view.opt.number = c.how & numbers;
  d.e.ses.inserting = c.how & inserting;
  d.type(c.keys);
  EXPECT_EQ(d.shown(), c.want);
}

const std::string digits30 = "012345678901234567890123456789";
// digits30 with the cursor before character `col`.
std::string digitsAt(std::size_t col) {
  return digits30.substr(0, col) + "‸" + digits30.substr(col);
}

INSTANTIATE_TEST_SUITE_P(
    Press, Clicks,
    ::testing::Values(
        mouseCase{"‸abc\ndef", "<press:1,1>", "abc\nd‸ef"},
        mouseCase{"‸abc\n\nx", "<press:5,1>", "abc\n‸\nx"},
        // Past the end of a line: its last character, or in insert mode the
        // position after it.
        mouseCase{"‸abc\ndef", "<press:10,0>", "ab‸c\ndef"},
        mouseCase{"‸abc\ndef", "<press:10,0>", "ab‸c\ndef", noWrap},
        mouseCase{"‸abc\ndef", "<press:10,0>", "abc‸\ndef", noWrap | inserting},
        mouseCase{"‸abc\ndef", "<press:3,0>", "abc‸\ndef", noWrap | inserting},
        mouseCase{"‸abc\ndef", "<press:10,0>", "abc‸\ndef", inserting},
        mouseCase{"‸abc\ndef", "<press:3,0>", "abc‸\ndef", inserting},
        // A click on a cluster goes to its start: the accent's cell is its e's,
        // a spacing sign's cell its consonant's, and the same in insert mode.
        mouseCase{"‸cafe\u0301 x", "<press:3,0>", "caf‸e\u0301 x"},
        mouseCase{"‸cafe\u0301 x", "<press:3,0>", "caf‸e\u0301 x", inserting},
        mouseCase{"‸x \u0915\u093F y", "<press:3,0>", "x ‸\u0915\u093F y"},
        mouseCase{"‸\U0001F1EB\U0001F1F7 ok", "<press:1,0>", "‸\U0001F1EB\U0001F1F7 ok"},
        // Every cell of a wide character or a tab selects it.
        mouseCase{"‸中文", "<press:3,0>", "中‸文"}, mouseCase{"‸a\tb", "<press:5,0>", "a‸\tb"},
        mouseCase{"‸a\tb", "<press:8,0>", "a\t‸b"},
        // The status row, and the rows of a line cut off at the bottom.
        mouseCase{"‸abc", "<press:1,5>", "‸abc"}, mouseCase{"‸abc", "<press:1,-1>", "‸abc"},
        mouseCase{"‸a\nb\nc\nd\n" + digits30, "<press:1,4>", "‸a\nb\nc\nd\n" + digits30},
        // Below the end of the buffer: the last line.
        mouseCase{"‸abc\nde", "<press:3,4>", "abc\nd‸e"},
        mouseCase{"‸abc\nde", "<press:3,4>", "abc\nde‸", inserting},
        // Wrapped rows; past the end of a row, the last cell on it.
        mouseCase{"‸" + digits30, "<press:5,1>", digitsAt(25)},
        mouseCase{"‸" + digits30, "<press:15,1>", digitsAt(29)},
        mouseCase{"‸" + digits30 + "\nx", "<press:0,2>", digits30 + "\n‸x"},
        // In insert mode a full row gets one more for the cursor after it.
        mouseCase{digits30.substr(0, 20) + "‸\nx\ny", "<press:0,2>",
                  digits30.substr(0, 20) + "\n‸x\ny", inserting},
        mouseCase{digits30.substr(0, 20) + "‸\nx\ny", "<press:0,1>",
                  digits30.substr(0, 20) + "‸\nx\ny", inserting},
        // A top line taller than the screen still maps.
        mouseCase{"‸" + std::string(200, 'x'), "<press:3,2>",
                  std::string(43, 'x') + "‸" + std::string(157, 'x')},
        // The number column: the first character shown on the row.
        mouseCase{"‸abc\ndef", "<press:3,1>", "abc\n‸def", numbers},
        mouseCase{"‸abc\ndef", "<press:9,1>", "abc\nd‸ef", numbers},
        mouseCase{"‸" + digits30, "<press:3,1>", digitsAt(12), numbers},
        mouseCase{"‸" + digits30, "<press:10,2>", digitsAt(26), numbers},
        mouseCase{"‸" + digits30, "<press:3,0>", "‸" + digits30, numbers | noWrap},
        // Dragging and releasing do nothing.
        mouseCase{"‸abc", "<drag:2,0><release:2,0>", "‸abc"},
        // Not while an operator waits for its motion.
        mouseCase{"‸abc def", "d<press:2,0>w", "‸abc def"}));

INSTANTIATE_TEST_SUITE_P(
    Wheel, Clicks,
    ::testing::Values(
        mouseCase{"a\n‸b\nc\nd\ne", "<wheelup>", "‸a\nb\nc\nd\ne"},
        mouseCase{"‸a\nb\nc\nd\ne", "<wheeldown>", "a\nb\nc\n‸d\ne"},
        mouseCase{"a\nb\nc\n‸d\ne", "<wheeldown>", "a\nb\nc\nd\n‸e"},
        mouseCase{"abc‸d\nx\ny\nab", "<wheeldown>", "abcd\nx\ny\na‸b"},
        mouseCase{"abc‸d\nx\ny\nab", "<wheeldown>", "abcd\nx\ny\nab‸", inserting},
        // The sticky column is where the wheel left the cursor.
        mouseCase{"abcde‸f\nx\ny\nab\nabcdef", "<wheeldown>j", "abcdef\nx\ny\nab\na‸bcdef"},
        mouseCase{"abcde‸f\nx\ny\nab\nabcdef", "$<wheeldown>j", "abcdef\nx\ny\nab\na‸bcdef"}));

// The view as drawn: scrolled down to the cursor, or sideways with wrapping off.
TEST(Mouse, ClicksMapThroughTheView) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::to_string(i) + "abc\n";
  text += "‸z";
  Driven d(text, 20, 6);
  d.type("<press:1,0>");
  EXPECT_EQ(d.e.view.cur, (pos{6, 1}));  // the view showed lines 6 to 10

  const std::string wide = digits30 + digits30;
  Driven side(wide.substr(0, 45) + "‸" + wide.substr(45), 20, 6);
  side.e.view.opt.wrap = false;
  side.type("<press:0,0>");
  EXPECT_EQ(side.e.view.cur, (pos{0, 26}));  // the view started at column 26
}

// In a line taller than the screen, a click on a character that shows keeps
// the view where it is; moving the cursor out of it scrolls only as needed.
TEST(Mouse, AClickInATallLineKeepsTheView) {
  std::string rows;
  for (char c = 'a'; c <= 'j'; ++c) rows += std::string(20, c);
  Driven d(rows.substr(0, 143) + "‸" + rows.substr(143), 20, 6);
  d.type("<press:5,1>");
  EXPECT_EQ(d.e.view.cur, (pos{0, 85}));
  d.e.render();
  EXPECT_EQ(d.scr.row(0), std::string(20, 'd'));  // rows d to h, as before the click
  EXPECT_EQ(d.scr.row(4), std::string(20, 'h'));
  d.type("<press:0,0>");
  EXPECT_EQ(d.e.view.cur, (pos{0, 60}));
  d.e.render();
  EXPECT_EQ(d.scr.row(0), std::string(20, 'd'));
  d.e.view.cur.col = 20 * 9;  // the last row: the view moves down just enough
  d.e.render();
  EXPECT_EQ(d.scr.row(0), std::string(20, 'f'));
  d.e.view.cur.col = 0;
  d.e.render();
  EXPECT_EQ(d.scr.row(0), std::string(20, 'a'));
}

TEST(Mouse, PosAtCellReportsNothingOffTheText) {
  Driven d("‸abc", 20, 6);
  EXPECT_FALSE(posAtCell(d.e, 0, 5));
  EXPECT_FALSE(posAtCell(d.e, 0, 99));
  EXPECT_EQ(posAtCell(d.e, 99, 0), (pos{0, 3}));  // the end, which normal mode clamps
  EXPECT_EQ(posAtCell(d.e, -4, 0), (pos{0, 0}));
}

}  // namespace
}  // namespace pembit::vi::testing

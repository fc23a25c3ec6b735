#include "pembit/vi/scroll.h"

#include <gtest/gtest.h>

#include "driver.h"
#include "keys_case.h"

namespace pembit::vi::testing {
namespace {

// Line i is indented by i % 4 spaces, so the first non-blank column tells
// that the cursor was put there.
std::string hundredLines() {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += (i ? "\n" : "") + std::string(i % 4, ' ') + "line" + std::to_string(i);
  return text;
}

struct scrollCase {
  int rows;  // of the terminal; the text area has one less
  std::int64_t top;
  std::int64_t cur;  // the cursor starts in column 0
  const char* keys;
  std::int64_t wantTop;
  pos wantCur;
};

// The test framework prints a failing parameter with this operator, which it finds because it
// shares the namespace of scrollCase.
std::ostream& operator<<(std::ostream& os, const scrollCase& c) {
  return os << c.rows << " rows, top " << c.top << ", cursor " << c.cur << ", " << c.keys;
}

class Scrolls : public ::testing::TestWithParam<scrollCase> {};

TEST_P(Scrolls, ViewAndCursor) {
  const scrollCase& c = GetParam();
  Driven d(hundredLines(), 40, c.rows);
  // The view is set directly, after the text is loaded and before any key, so a case can start
  // anywhere. Column 0 is kept even on an indented line; a wanted column of 0 there proves that
  // the cursor was not placed anew.
  d.e.view.top = c.top;
  d.e.view.cur = {c.cur, 0};
  d.type(c.keys);
  EXPECT_EQ(d.e.view.top, c.wantTop);
  EXPECT_EQ(d.e.view.cur, c.wantCur);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Scrolls,
    ::testing::Values(
        // 24 text rows: a page is 22 lines.
        scrollCase{25, 0, 0, "<C-f>", 22, {22, 2}}, scrollCase{25, 0, 0, "<PageDown>", 22, {22, 2}},
        scrollCase{25, 0, 0, "2<C-f>", 44, {44, 0}}, scrollCase{25, 90, 95, "<C-f>", 99, {99, 3}},
        scrollCase{25, 0, 0, "99999999<C-f>", 99, {99, 3}},
        scrollCase{25, 99, 99, "<C-f>", 99, {99, 0}}, scrollCase{25, 0, 5, "<C-b>", 0, {5, 0}},
        scrollCase{25, 44, 44, "<C-b>", 22, {44, 0}}, scrollCase{25, 44, 60, "<C-b>", 22, {45, 1}},
        scrollCase{25, 10, 20, "<PageUp>", 0, {20, 0}},
        scrollCase{25, 88, 90, "99999999<C-b>", 0, {23, 3}},
        // On a text area of one or two rows a page is one line.
        scrollCase{2, 0, 0, "<C-f>", 1, {1, 1}}, scrollCase{3, 0, 0, "<C-f>", 1, {1, 1}},
        scrollCase{4, 0, 0, "<C-f>", 1, {1, 1}}, scrollCase{5, 0, 0, "<C-f>", 2, {2, 2}},
        scrollCase{2, 5, 5, "<C-b>", 4, {4, 0}}));

INSTANTIATE_TEST_SUITE_P(HalfScreens, Scrolls,
                         ::testing::Values(scrollCase{25, 0, 0, "<C-d>", 12, {12, 0}},
                                           scrollCase{25, 0, 3, "<C-d>", 12, {15, 3}},
                                           scrollCase{25, 0, 0, "5<C-d><C-d>", 10, {10, 2}},
                                           scrollCase{25, 0, 0, "5<C-d><C-d><C-u>", 5, {5, 1}},
                                           scrollCase{25, 20, 30, "3<C-u><C-u>", 14, {24, 0}},
                                           scrollCase{25, 90, 99, "<C-d>", 90, {99, 0}},
                                           scrollCase{25, 95, 97, "<C-d>", 99, {99, 3}},
                                           scrollCase{25, 0, 0, "<C-u>", 0, {0, 0}},
                                           scrollCase{25, 3, 5, "<C-u>", 0, {0, 0}},
                                           scrollCase{10, 0, 0, "<C-d>", 4, {4, 0}},
                                           scrollCase{2, 0, 0, "<C-d>", 1, {1, 1}}));

// Here the cursor keeps its column instead of going to the first non-blank, and its line changes
// only when it falls outside the view. With top 10 and cursor 33, <C-y> makes 9 the top and 9 + 23
// = 32 the last visible line, so the cursor goes there.
INSTANTIATE_TEST_SUITE_P(Lines, Scrolls,
                         ::testing::Values(scrollCase{25, 99, 99, "<C-e>", 99, {99, 0}},
                                           scrollCase{25, 0, 0, "<C-y>", 0, {0, 0}},
                                           scrollCase{25, 0, 0, "<C-e>", 1, {1, 0}},
                                           scrollCase{25, 0, 10, "3<C-e>", 3, {10, 0}},
                                           scrollCase{25, 0, 10, "20<C-e>", 20, {20, 0}},
                                           scrollCase{25, 10, 33, "<C-y>", 9, {32, 0}},
                                           scrollCase{25, 10, 33, "99999999<C-y>", 0, {23, 0}},
                                           scrollCase{25, 90, 95, "99999999<C-e>", 99, {99, 0}}));

// The cursor pulled along by line scrolling lands on the sticky column, which
// the scrolling itself leaves alone.
TEST(Scroll, LinesKeepTheStickyColumn) {
  Driven d("abc‸def\nab\nabcdefgh\nabcdefgh\nx", 40, 3);  // two rows of text
  d.type("<C-e>");
  EXPECT_EQ(d.shown(), "abcdef\na‸b\nabcdefgh\nabcdefgh\nx");
  d.type("<C-e>");
  EXPECT_EQ(d.shown(), "abcdef\nab\nabc‸defgh\nabcdefgh\nx");
  // The $ replaces the remembered column, so the next line pulls the cursor to its own last
  // character.
  d.type("$<C-e>");
  EXPECT_EQ(d.shown(), "abcdef\nab\nabcdefgh\nabcdefg‸h\nx");
  EXPECT_EQ(d.e.view.top, 3);
}

TEST(Scroll, VisibleLinesCountRows) {
  const std::string wide(25, 'x');                                      // three rows at ten columns
  Driven d("‸a\n" + wide + "\n" + wide + "\n" + wide + "\nb", 10, 10);  // nine rows of text
  EXPECT_EQ(visibleLinesFrom(d.e, 0), (std::pair<LineIndex, LineIndex>{0, 2}));
  EXPECT_EQ(visibleLinesFrom(d.e, 1), (std::pair<LineIndex, LineIndex>{1, 3}));
  EXPECT_EQ(visibleLinesFrom(d.e, 3), (std::pair<LineIndex, LineIndex>{3, 4}));
  // Without wrapping each line takes one row, so all five fit.
  d.e.view.opt.wrap = false;
  EXPECT_EQ(visibleLinesFrom(d.e, 0), (std::pair<LineIndex, LineIndex>{0, 4}));
}

TEST(Scroll, ALineTallerThanTheScreenIsShown) {
  Driven d("‸" + std::string(200, 'x') + "\nb", 10, 5);
  // The line needs 20 rows and the screen has four for text. The range still holds that line, so
  // callers get at least one.
  EXPECT_EQ(visibleLinesFrom(d.e, 0), (std::pair<LineIndex, LineIndex>{0, 0}));
  d.e.view.cur = {1, 0};
  EXPECT_EQ(visibleLines(d.e), (std::pair<LineIndex, LineIndex>{1, 1}));
  EXPECT_EQ(d.e.view.top, 1) << "the view follows the cursor first";
}

// The real commands on 100 lines (indented as above) and 9 text rows: where
// «z» and the jumps leave the view.
struct viewCase {
  const char* name;
  std::int64_t top;
  std::int64_t cur;
  std::u32string keys;
  std::int64_t wantTop;
  pos wantCur;
};

void runViews(std::span<const viewCase> cases) {
  for (const viewCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(40, 10);
    const marked m = parseMarked(hundredLines());
    s.e.loadReset(m.lines);
    s.e.view.top = c.top;
    s.e.view.cur = {c.cur, 0};
    s.type(c.keys);
    EXPECT_EQ(s.e.view.top, c.wantTop);
    EXPECT_EQ(s.e.view.cur, c.wantCur) << s.e.view.cur.line << "," << s.e.view.cur.col;
  }
}

TEST(Scroll, LinePlacedByZ) {
  const viewCase cases[] = {
      {"z Enter: top, first non-blank", 0, 14, U"z{Enter}", 14, {14, 2}},
      {"z.: middle", 0, 14, U"z.", 10, {14, 2}},
      {"z-: bottom", 0, 14, U"z-", 6, {14, 2}},
      {"a count names the line", 0, 0, U"20z{Enter}", 19, {19, 3}},
      {"zt keeps the column", 0, 14, U"zt", 14, {14, 0}},
      {"zz", 0, 14, U"zz", 10, {14, 0}},
      {"zb", 0, 14, U"zb", 6, {14, 0}},
      {"near the start the middle is as far as it goes", 0, 2, U"z.", 0, {2, 2}},
      {"the last line in the middle", 0, 99, U"z.", 95, {99, 3}},
      {"a count past the end", 0, 0, U"500zt", 99, {99, 0}},
      {"another key after z does nothing", 0, 14, U"zx", 6, {14, 0}},
  };
  runViews(cases);
}

// A jump far outside the view shows its line in the middle; a near one, or
// a motion that is no jump, scrolls the least.
TEST(Scroll, FarJumpsCentreTheirLine) {
  const viewCase cases[] = {
      {"G to a far line", 0, 0, U"50G", 45, {49, 1}},
      {"G half a screen below the view scrolls the least", 0, 0, U"12G", 3, {11, 3}},
      {"just beyond half a screen", 0, 0, U"14G", 9, {13, 1}},
      {"G to the end shows no rows past it", 0, 0, U"G", 91, {99, 3}},
      {"a search's match", 0, 0, U"/line60{Enter}", 56, {60, 0}},
      {"n to a far match", 0, 0, U"/line3{Enter}/{Enter}", 26, {30, 2}},
      {"a mark far above", 0, 5, U"ma80G'a", 1, {5, 1}},
      {"far above, back", 45, 49, U"10G", 5, {9, 1}},
      {"near above scrolls the least", 45, 49, U"42G", 41, {41, 1}},
      {"not a jump: the least", 0, 0, U"50j", 42, {50, 0}},
  };
  runViews(cases);
}

// At the end of a long file the window shrinks, then grows: the rows it
// gains show the lines above, not "~" below the last line; with wrap on a
// long line counts its rows. Where lines go on below, the top line stays.
TEST(Scroll, AGrownWindowShowsTheLinesAboveTheEnd) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "\nline " + std::to_string(i);
  text = text.substr(1);
  for (const bool wrap : {true, false}) {
    Driven d(text, 20, 10);
    d.e.view.opt.wrap = wrap;
    d.e.view.cur = {99, 0};
    d.e.render();
    EXPECT_EQ(d.e.view.top, 91);
    d.scr.resize(20, 5);
    d.scr.input.push_back(Event{KeyNone, 0, 0, true});
    d.run();
    d.e.render();
    EXPECT_EQ(d.e.view.top, 96);
    d.scr.resize(20, 12);
    d.scr.input.push_back(Event{KeyNone, 0, 0, true});
    d.run();
    d.e.render();
    EXPECT_EQ(d.e.view.top, 89) << wrap;
    EXPECT_EQ(d.scr.row(0), "line 90");
    EXPECT_EQ(d.scr.row(10), "line 100");
  }
  // A line of three rows at the top of what fits.
  Driven d(std::string(50, 'x') + "\na\nb\n‸c", 20, 5);
  d.e.render();
  EXPECT_EQ(d.e.view.top, 1);
  d.e.view.top = 2;
  d.scr.resize(20, 6);
  d.scr.input.push_back(Event{KeyNone, 0, 0, true});
  d.run();
  EXPECT_EQ(d.e.view.top, 1) << "the long line does not fit above";
  d.scr.resize(20, 7);
  d.scr.input.push_back(Event{KeyNone, 0, 0, true});
  d.run();
  EXPECT_EQ(d.e.view.top, 0);
  // In the middle of the file a resize leaves the top line alone.
  Driven mid(text, 20, 10);
  mid.e.view.top = 40;
  mid.e.view.cur = {45, 0};
  mid.scr.resize(20, 20);
  mid.scr.input.push_back(Event{KeyNone, 0, 0, true});
  mid.run();
  EXPECT_EQ(mid.e.view.top, 40);
}

}  // namespace
}  // namespace pembit::vi::testing

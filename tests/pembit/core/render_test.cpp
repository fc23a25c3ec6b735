/*
 * Draws the editor on a fake terminal and checks the rows, the cursor and the scroll position that
 * come out. The frames sit in a table of Frame values, where an entry gives the state to set and
 * the picture to expect. One parameterized test builds a fresh screen and editor per entry, loads
 * the text, sets the state, renders once and compares, then checks rules that hold for every
 * frame, such as whole wide characters. The other tests render twice to catch leftover message
 * flags, and call the layout calculations directly: the height of a line and the character at a
 * screen column.
 */
#include <gtest/gtest.h>

#include "fake_screen.h"
#include "pembit/core/editor.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

using namespace corvane::screen;

Lines numbered(int n) {
  Lines::Builder b;
  for (int i = 1; i <= n; ++i) b.push_back(LineEntry{Line(fromUTF8(std::to_string(i))), 0});
  return std::move(b).finish();
}

// One frame: the terminal, the buffer and the editor's state before it, and
// what the frame must show.
struct Frame {
  const char* name;
  int cols = 20, rows = 3;
  // A plain function pointer, so the text is built when the frame runs and not with the table,
  // which matters for the entry of over a million lines. The test calls it without a null check:
  // every entry must set it.
  Lines (*text)() = nullptr;
  // Line, then character, both from 0. In "a\tb", {0, 1} is the tab, whatever number of columns it
  // fills.
  pos cur{};
  // The scroll position before the frame. Rendering may move it, and the result is compared with
  // wantTop and wantLeft; those default to 0, so an entry that ends scrolled must say so.
  std::int64_t top = 0, left = 0;
  bool number = false, wrap = true, list = false, inserting = false;
  std::string msg{};
  bool msgErr = false, msgFile = false;
  std::string cmdline{};              // the prompt, active when not empty
  std::vector<std::string> screen{};  // every row, trailing blanks removed; the status row last
  // Column first, then row: the other way round from `cur`.
  std::pair<int, int> cursor{0, 0};
  Cursor shape = CursorBlock;
  Attr statusAttr = 0;  // of every mark on the status row
  std::int64_t wantTop = 0, wantLeft = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Frame.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Frame& f, std::ostream* os) {
  *os << f.name;
}

// The letters run on in order, so a piece taken from the wrong place shows. Of the 200, the last
// 38 start at index 162, which is "g", and end in "r".
std::string letters200() {
  std::string s;
  for (int i = 0; i < 200; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Text on the status row gets one column less than the terminal has. At 80 columns a message of
// 200 letters becomes 38 + "..." + 38 = 79. At 20 columns a prompt shows its last 19 columns and
// the cursor takes column 19; when that cut falls inside a wide character, the row starts with a
// blank.
std::vector<Frame> frames() {
  const std::string x85(85, 'x'), long200 = letters200();
  return {
      {.name = "TabCursorOnItsLastCell",
       .text = [] { return linesOf({"a\tb"}); },
       .cur = {0, 1},
       .screen = {"a       b", "~", ""},
       .cursor = {7, 0}},
      {.name = "TabCursorWhileInserting",
       .text = [] { return linesOf({"a\tb"}); },
       .cur = {0, 1},
       .inserting = true,
       .screen = {"a       b", "~", "-- INSERT --"},
       .cursor = {1, 0},
       .shape = CursorUnderline,
       .statusAttr = AttrBold},
      {.name = "TabInList",
       .text = [] { return linesOf({"a\tb"}); },
       .cur = {0, 1},
       .list = true,
       .screen = {"a^Ib$", "~", ""},
       .cursor = {1, 0}},
      {.name = "UnprintableCharacters",
       .text =
           [] {
             // Each of the three is escaped in its own way: 0x10FFE9 as <e9>, 0x85 as <85> and
             // 0x1B as ^[.
             Lines::Builder b;
             b.push_back(LineEntry{Line(std::u32string{0x10FFE9, U' ', 0x85, U' ', 0x1B}), 0});
             return std::move(b).finish();
           },
       .screen = {"<e9> <85> ^[", "~", ""}},
      {.name = "Wrap",
       .cols = 80,
       .rows = 6,
       .text =
           [] {
             // The string is made inside the lambda, because a lambda that captured a local could
             // not become the function pointer that `text` is. 85 characters at 80 columns take
             // rows of 80 and 5.
             return linesOf({std::string(85, 'x').c_str(), "next"});
           },
       .screen = {std::string(80, 'x'), std::string(5, 'x'), "next", "~", "~", ""}},
      {.name = "WrapWithNumbers",
       .cols = 80,
       .rows = 6,
       .text =
           [] {
             // Numbers take 8 columns and leave 72, so the 85 characters split into 72 and 13. The
             // second row has blanks where the number would be, and the cursor's first column is
             // 8.
             return linesOf({std::string(85, 'x').c_str(), "next"});
           },
       .number = true,
       .screen = {"     1  " + std::string(72, 'x'), "        " + std::string(13, 'x'),
                  "     2  next", "~", "~", ""},
       .cursor = {8, 0}},
      {.name = "SevenDigitLineNumber",
       .text =
           [] {
             // Seven digits use up one of the two blanks that follow shorter numbers, yet the text
             // still starts at column 8. The cursor is on the last line, so with two text rows the
             // top is 1234565.
             Lines::Builder b;
             for (int i = 0; i < 1234567; ++i) b.push_back(LineEntry{Line(), 0});
             return std::move(b).finish();
           },
       .cur = {1234566, 0},
       .number = true,
       .screen = {"1234566", "1234567", ""},
       .cursor = {8, 1},
       .wantTop = 1234565},
      {.name = "LinesThatFit",
       .cols = 10,
       .rows = 6,
       .text =
           [] {
             // Heights of 1, 3 and 1 fill the five text rows exactly, so no "@" is due.
             return linesOf({"short", "a line that takes three rows", "x"});
           },
       .screen = {"short", "a line tha", "t takes th", "ree rows", "x", ""}},
      {.name = "AtRowsForALineThatDoesNotFit",
       .cols = 10,
       .rows = 4,
       .text =
           [] {
             // After "short" two rows are left and the next line needs three. It is not drawn in
             // part: each leftover row gets "@", and "x" is not reached.
             return linesOf({"short", "a line that takes three rows", "x"});
           },
       .screen = {"short", "@", "@", ""}},
      {.name = "TopLineIsDrawnAsFarAsItFits",
       .cols = 10,
       .text = [] { return linesOf({"a line that takes three rows"}); },
       .screen = {"a line tha", "t takes th", ""}},
      {.name = "ScrollsDownToTheCursorLine",
       .cols = 10,
       .rows = 5,
       .text = [] { return numbered(100); },
       .cur = {50, 0},
       .screen = {"48", "49", "50", "51", ""},
       .cursor = {0, 3},
       .wantTop = 47},
      {.name = "NoScrollWhenTheCursorLineIsShown",
       .cols = 10,
       .rows = 5,
       .text = [] { return numbered(100); },
       .cur = {48, 0},
       .top = 47,
       .screen = {"48", "49", "50", "51", ""},
       .cursor = {0, 1},
       .wantTop = 47},
      {.name = "ScrollsUpToTheCursorLine",
       .cols = 10,
       .rows = 5,
       .text = [] { return numbered(100); },
       .cur = {10, 0},
       .top = 47,
       .screen = {"11", "12", "13", "14", ""},
       .wantTop = 10},
      {.name = "NoWrapScrollsRight",
       .cols = 10,
       .text =
           [] {
             // The cursor at column 15 has to be the last of ten columns, so left becomes 15 - 9 =
             // 6. "short" ends before column 6 and gives an empty row, which is not the "~" of a
             // row past the text.
             return linesOf({"0123456789abcdefghij", "short"});
           },
       .cur = {0, 15},
       .wrap = false,
       .screen = {"6789abcdef", "", ""},
       .cursor = {9, 0},
       .wantLeft = 6},
      {.name = "NoWrapScrollsLeft",
       .cols = 10,
       .text =
           [] {
             // Going left, the cursor's column becomes the first one shown: left drops from 6 to
             // 2, and "short" shows as "ort".
             return linesOf({"0123456789abcdefghij", "short"});
           },
       .cur = {0, 2},
       .left = 6,
       .wrap = false,
       .screen = {"23456789ab", "ort", ""},
       .wantLeft = 2},
      // Rows above the cursor line are drawn with the same `left` as the rest.
      {.name = "NoWrapRowsAboveTheCursorLineScrollWithIt",
       .cols = 10,
       .rows = 4,
       .text =
           [] {
             // The cursor is on the second line, so a left worked out only on reaching that line
             // would draw the first row from "0".
             return linesOf({"0123456789abcdefghij", "ABCDEFGHIJKLMNOPQRST", "short"});
           },
       .cur = {1, 15},
       .wrap = false,
       .screen = {"6789abcdef", "GHIJKLMNOP", "", ""},
       .cursor = {9, 1},
       .wantLeft = 6},
      // Half a wide character cannot be drawn: a blank takes its place.
      {.name = "NoWrapWideCharacterCutAtTheRightEdge",
       .cols = 10,
       .text = [] { return linesOf({"abcdefghi世x"}); },
       .wrap = false,
       .screen = {"abcdefghi", "~", ""}},
      {.name = "NoWrapWideCharactersCutAtBothEdges",
       .cols = 10,
       .text =
           [] {
             // With left at 1, the first line begins in the right half of a wide character and
             // ends in the left half of another, and both become blanks. The second line has one
             // narrow character before its wide ones, so the same cut falls between characters and
             // five fit whole.
             return linesOf({"世界世界世界世界", "a世界世界世界"});
           },
       .cur = {0, 1},
       .left = 1,
       .wrap = false,
       .screen = {" 界世界世", "世界世界世", ""},
       .cursor = {1, 0},
       .wantLeft = 1},
      {.name = "WideCharacterInAOneColumnTextArea",
       .cols = 9,
       .text = [] { return linesOf({"世x"}); },
       .number = true,
       .screen = {"     1", "        x", ""},
       .cursor = {8, 0}},
      {.name = "ListDollarWraps",
       .cols = 10,
       .text = [] { return linesOf({"0123456789"}); },
       .list = true,
       .screen = {"0123456789", "$", ""}},
      {.name = "ExtraRowForCursorPastAFullLine",
       .cols = 10,
       .rows = 4,
       .text = [] { return linesOf({"0123456789"}); },
       .cur = {0, 10},
       .inserting = true,
       .screen = {"0123456789", "", "~", "-- ... --"},
       .cursor = {0, 1},
       .shape = CursorUnderline,
       .statusAttr = AttrBold},
      // A line taller than the text area shows the part that holds the cursor.
      {.name = "TallTopLineShowsTheCursorsRows",
       .cols = 10,
       .text = [] { return linesOf({"0000000000111111111122222222223333333333444444444"}); },
       .cur = {0, 35},
       .screen = {"2222222222", "3333333333", ""},
       .cursor = {5, 1}},
      {.name = "TallCursorLineBecomesTheTop",
       .cols = 10,
       .rows = 4,
       .text =
           [] {
             // The second line takes five rows and only three are there. It becomes the top line
             // and is drawn from its third row, so that the cursor, at 45 = 4 * 10 + 5, is on the
             // last text row in column 5.
             return linesOf({"x", "aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeee"});
           },
       .cur = {1, 45},
       .screen = {"cccccccccc", "dddddddddd", "eeeeeeeeee", ""},
       .cursor = {5, 2},
       .wantTop = 1},
      {.name = "TallLineExtraRowWhileInserting",
       .cols = 10,
       .text = [] { return linesOf({"aaaaaaaaaabbbbbbbbbbcccccccccc"}); },
       .cur = {0, 30},
       .inserting = true,
       .screen = {"cccccccccc", "", "-- ... --"},
       .cursor = {0, 1},
       .shape = CursorUnderline,
       .statusAttr = AttrBold},
      {.name = "TallLineWithNumbersShowsNoNumberOnItsLaterRows",
       .cols = 12,
       .text = [] { return linesOf({"aaaabbbbccccdddd"}); },
       .cur = {0, 13},
       .number = true,
       .screen = {"        cccc", "        dddd", ""},
       .cursor = {9, 1}},
      {.name = "LongMessageShortenedInTheMiddle",
       .cols = 80,
       .text = [] { return linesOf({""}); },
       .msg = long200,
       .msgErr = true,
       .screen = {"", "~", long200.substr(0, 38) + "..." + long200.substr(200 - 38)},
       .statusAttr = AttrReverse},
      {.name = "LongFileMessageKeepsBothEnds",
       .cols = 80,
       .text = [] { return linesOf({""}); },
       .msg = long200,
       .msgFile = true,
       .screen = {"", "~", long200.substr(0, 38) + "..." + long200.substr(200 - 38)}},
      {.name = "PromptShowsItsEnd",
       .text = [] { return linesOf({""}); },
       .cmdline = ":" + std::string(30, 'p') + "END",
       .screen = {"", "~", std::string(16, 'p') + "END"},
       .cursor = {19, 2},
       .shape = CursorUnderline},
      {.name = "PromptCutThroughAWideCharacter",
       .text = [] { return linesOf({""}); },
       .cmdline = ":世世世世世世世世世世",
       .screen = {"", "~", " 世世世世世世世世世"},
       .cursor = {19, 2},
       .shape = CursorUnderline},
      // Zero-width characters join the cell before them; the cursor on one
      // stands on that cell. With nothing to join they show escaped.
      {.name = "ZeroWidthCharactersJoinTheirBase",
       .rows = 4,
       .text = [] { return linesOf({"\uFEFFhello", "e\u0301 abc", "\u0928\u092E\u0938\u094D\u0924\u0947"}); },
       .cur = {1, 1},
       .screen = {"<feff>hello", "e\u0301 abc", "\u0928\u092E\u0938\u094D\u0924\u0947", ""},
       .cursor = {0, 1}},
      {.name = "ZeroWidthCharacterAfterATabShowsEscaped",
       .text = [] { return linesOf({"\t\u200Bx\u0301"}); },
       .cur = {0, 2},
       .screen = {"        <200b>x\u0301", "~", ""},
       .cursor = {14, 0}},
      // Without wrapping, a wide character under the cursor shows whole.
      {.name = "NowrapShowsAWideCharacterAtTheRightEdgeWhole",
       .cols = 10,
       .text = [] { return linesOf({"abcdefghi世z"}); },
       .cur = {0, 9},
       .wrap = false,
       .screen = {"bcdefghi世", "~", ""},
       .cursor = {8, 0},
       .wantLeft = 1},
      {.name = "NowrapZeroWidthAfterAWideCharacterAtTheEdge",
       .cols = 10,
       .text = [] { return linesOf({"abcdefghi世\uFE0Fz"}); },
       .cur = {0, 10},
       .wrap = false,
       .screen = {"bcdefghi世\uFE0F", "~", ""},
       .cursor = {8, 0},
       .wantLeft = 1},
      {.name = "OneRowTerminal",  // the status row is drawn over the one text row
       .rows = 1,
       .text = [] { return linesOf({"text"}); },
       .screen = {""}},
      {.name = "OneRowTerminalWithAMessage",
       .rows = 1,
       .text = [] { return linesOf({"text"}); },
       .msg = "hello",
       .screen = {"hello"}},
  };
}

class Render : public ::testing::TestWithParam<Frame> {};

TEST_P(Render, Frame) {
  const Frame& f = GetParam();
  // Declared before the editor, which draws on it through the pointer, and so destroyed after it.
  FakeScreen scr(f.cols, f.rows);
  auto e = New(&scr, nullptr, nullptr);
  // The text goes in first, since the cursor and the scroll position set below refer to its lines.
  e->loadReset(f.text());
  e->view.cur = f.cur;
  e->view.top = f.top;
  e->view.left = f.left;
  e->view.opt.number = f.number;
  e->view.opt.wrap = f.wrap;
  e->view.opt.list = f.list;
  e->ses.inserting = f.inserting;
  // An empty message is not set at all, which leaves the status row to the "-- INSERT --" mark or
  // the prompt.
  if (!f.msg.empty()) e->setMsg(f.msg, f.msgErr, f.msgFile);
  e->ses.cmdActive = !f.cmdline.empty();
  e->ses.cmdline = f.cmdline;
  e->render();

  // Has to stop the test: the loop below indexes `screen` by row and would read past the end of a
  // shorter list.
  ASSERT_EQ(f.screen.size(), static_cast<std::size_t>(f.rows));
  for (int y = 0; y < f.rows; ++y)
    EXPECT_EQ(scr.row(y), f.screen[static_cast<std::size_t>(y)]) << "row " << y;
  EXPECT_EQ((std::pair<int, int>{scr.cx, scr.cy}), f.cursor);
  EXPECT_EQ(scr.shape, f.shape);
  EXPECT_EQ(e->view.top, f.wantTop);
  EXPECT_EQ(e->view.left, f.wantLeft);
  // Outside a prompt the cursor is in the text area.
  if (f.cmdline.empty()) {
    // The last row is the status row, so with three rows the cursor may be on 0 or 1. The max is
    // for a terminal of one row, where row 0 is both.
    EXPECT_LT(scr.cy, std::max(1, f.rows - 1));
  }
  for (int x = 0; x < f.cols; ++x) {
    const Cell& c = scr.at(x, f.rows - 1);
    // Blanks and the right halves of wide characters are passed over, so this says nothing of how
    // far the attribute runs beyond the text.
    if (c.R != 0 && c.R != U' ') {
      EXPECT_EQ(c.attr, f.statusAttr) << "status column " << x;
    }
  }
  // Every cell is drawn, in the default colours, and wide characters are
  // whole: a terminal cannot show half of one.
  for (int y = 0; y < f.rows; ++y)
    for (int x = 0; x < f.cols; ++x) {
      const Cell& c = scr.at(x, y);
      EXPECT_EQ(c.Fg, ColorDefault) << x << "," << y;
      EXPECT_EQ(c.Bg, ColorDefault) << x << "," << y;
      // A cell holding 0 is the right half of the wide character before it. Testing x > 0 first
      // keeps the lookup on the screen.
      if (c.R == 0) {
        EXPECT_TRUE(x > 0 && isWide(scr.at(x - 1, y).R)) << "lone right half at " << x << "," << y;
      }
      // The same rule from the other side; it also fails for a wide character in the last column.
      // That is why the one-column text area expects a blank row where its wide character would
      // be.
      if (isWide(c.R)) {
        EXPECT_TRUE(x + 1 < f.cols && scr.at(x + 1, y).R == 0)
            << "lone left half at " << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Render, Render, ::testing::ValuesIn(frames()),
                         [](const ::testing::TestParamInfo<Frame>& p) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits and underscores, or GoogleTest
                           // rejects it.
                           return std::string(p.param.name);
                         });

// "-- INSERT --" is shortened by one rule, whatever message came before it:
// the flags of a message that is gone do not count.
TEST(RenderStatus, InsertShortenedAlikeAfterAnyMessage) {
  const struct {
    bool err, file;
  } before[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& b : before) {
    // At 10 columns the mark may take 9: three characters from each end around "...".
    FakeScreen scr(10, 3);
    auto e = New(&scr, nullptr, nullptr);
    e->loadReset(linesOf({"x"}));
    e->setMsg("\"a file\" 1 line", b.err, b.file);
    // Drawn once with the message, so that its flags have been used before the message is cleared.
    e->render();
    e->ses.message.clear();
    e->ses.inserting = true;
    e->render();
    EXPECT_EQ(scr.row(2), "-- ... --") << b.err << b.file;
  }
}

TEST(RenderLayout, LineHeight) {
  FakeScreen scr(20, 3);
  auto e = New(&scr, nullptr, nullptr);
  e->loadReset(linesOf({"0123456789", std::string(100, 'x').c_str()}));
  const struct {
    pos cur;
    bool list, wrap;
    std::int64_t line, width, limit, want;
  } cases[] = {
      // The cursor past a full last row (inserting at the end) takes a row of its own.
      {{0, 10}, false, true, 0, 10, kNoLimit, 2},
      {{0, 9}, false, true, 0, 10, kNoLimit, 1},
      {{1, 0}, false, true, 0, 10, kNoLimit, 1},
      // In list mode it sits on the "$".
      {{0, 10}, true, true, 0, 10, kNoLimit, 2},
      {{0, 10}, true, true, 0, 11, kNoLimit, 1},
      {{0, 0}, false, true, 1, 10, kNoLimit, 10},
      {{0, 0}, false, true, 1, 10, 3, 4},
      {{0, 0}, false, false, 1, 10, kNoLimit, 1},
  };
  for (const auto& c : cases) {
    // One editor serves all the cases, so each sets all three inputs and none is left over from
    // the case before.
    e->view.cur = c.cur;
    e->view.opt.list = c.list;
    e->view.opt.wrap = c.wrap;
    EXPECT_EQ(e->lineHeight(c.line, c.width, c.limit), c.want)
        << "line " << c.line << " width " << c.width << " limit " << c.limit << " list " << c.list;
  }
}

TEST(RenderLayout, ColAtScreen) {
  FakeScreen scr(20, 3);
  auto e = New(&scr, nullptr, nullptr);
  // The bytes are one wide character in UTF-8; the "z" after them is no hex digit, so the last
  // escape ends there. On the screen "a" is column 0, the tab 1 to 7, "b" 8, the wide character 9
  // and 10, and "z" 11.
  e->loadReset(linesOf({"a\tb\xe4\xb8\x96z", ""}));
  // Any column of a tab or a wide character gives that character: 7 is still the tab and 10 still
  // the wide one. A column past the end gives the last character, 4, and not the position after
  // it.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {9, 3}, {10, 3}, {11, 4}, {50, 4}};
  for (const auto& [col, want] : cases) EXPECT_EQ(e->colAtScreen(0, col), want) << col;
  // An empty line has no last character to fall back on; the answer is 0.
  EXPECT_EQ(e->colAtScreen(1, 5), 0);
}

}  // namespace
}  // namespace pembit

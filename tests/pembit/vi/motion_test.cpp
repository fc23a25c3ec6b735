/*
 * Types motion keys into an editor holding a short text and checks where the cursor ends, what is
 * said, and what an operator would be handed. A "‸" in a text stands for the cursor, so one string
 * gives both the lines and the position, before and after. Tables of rows feed two shared test
 * bodies: Moves compares the cursor and message after a plain motion, while Operands reads the
 * motion result recorded for a pending operator. Separate tests set up what a row cannot express,
 * such as an edited buffer, a chosen view or a resized screen. Two last tests check the key and
 * character classes directly, without typing.
 */
#include "pembit/vi/motion.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "driver.h"

namespace pembit::vi::testing {
namespace {

// The sticky column is a screen cell, the cursor's column a character.
static_assert(std::is_invocable_r_v<CellIndex, decltype(&screenColOf), const Editor&, LineIndex, CharIndex>);
// A cell index must not convert silently to a character index: after a tab or a wide character the
// two differ, and a mixed-up call would compile and land in the wrong column.
static_assert(!std::is_invocable_v<decltype(&screenColOf), const Editor&, LineIndex, CellIndex>);
// Takes no column, since the wanted one comes from the editor's own state; the answer is a
// character index, ready for the cursor.
static_assert(std::is_invocable_r_v<CharIndex, decltype(&colForWant), const Editor&, LineIndex>);

// A start text with the cursor, the keys typed, the cursor expected after
// them (the text never changes) and the message.
struct moveCase {
  const char* start;
  const char* keys;
  const char* want;
  // Left out, it means that no message may appear, because the empty string is compared too.
  const char* msg = "";
};

// GoogleTest prints a parameter through this operator, so a failing row is named by its text and
// keys instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const moveCase& c) {
  return os << c.start << " + " << c.keys;
}

// Holds no state of its own. Each row builds a fresh editor in the test body, so marks, the last
// search and the sticky column cannot leak from one row to the next.
class Moves : public ::testing::TestWithParam<moveCase> {};

TEST_P(Moves, CursorAndMessage) {
  const moveCase& c = GetParam();
  Driven d(c.start);
  d.type(c.keys);
  EXPECT_EQ(d.shown(), c.want);
  EXPECT_EQ(d.e.ses.message.msg, c.msg);
  // A row that expects a message expects an error. A message that merely informs therefore cannot
  // be a row here and needs a test of its own, as WrapIsInformation does for searches.
  if (*c.msg) {
    EXPECT_TRUE(d.e.ses.message.err);
  }
}

// Plain motions stop on the last character, not after it, and a count too large is cut down to
// what the line offers. "$" with a count first goes down count - 1 lines, so "2$" ends on the
// second line. "|" counts cells from 1: in "a\tbc" the tab fills cells 1 to 7, so "5|" means cell
// 4 and selects the tab, and "9|" means cell 8 and selects "b". Each wide character fills two
// cells, so "3|" and "4|" both select the second one.
INSTANTIATE_TEST_SUITE_P(
    Characters, Moves,
    ::testing::Values(moveCase{"‸abc", "h", "‸abc"}, moveCase{"abcd‸e", "3h", "a‸bcde"},
                      moveCase{"ab‸c", "9h", "‸abc"}, moveCase{"ab‸c", "<BS>", "a‸bc"},
                      moveCase{"ab‸c", "<C-h><Left>", "‸abc"}, moveCase{"ab‸c", "l", "ab‸c"},
                      moveCase{"‸abc", "5l", "ab‸c"}, moveCase{"‸abc", " <Right>", "ab‸c"},
                      moveCase{"‸", "l", "‸"}, moveCase{"  ab‸c", "0", "‸  abc"},
                      moveCase{"  ab‸c", "<Home>", "‸  abc"}, moveCase{"\t ab‸c", "5^", "\t ‸abc"},
                      moveCase{"‸   ", "^", "  ‸ "},
                      moveCase{"‸abc\nde\nfgh", "$", "ab‸c\nde\nfgh"},
                      moveCase{"‸abc\nde\nfgh", "2<End>", "abc\nd‸e\nfgh"},
                      moveCase{"‸abc\n\nfgh", "2$", "abc\n‸\nfgh"},
                      moveCase{"‸abc\nde", "9$", "abc\nd‸e"},
                      // Screen column 4 lies inside the tab's cells.
                      moveCase{"‸a\tbc", "5|", "a‸\tbc"}, moveCase{"‸a\tbc", "9|", "a\t‸bc"},
                      moveCase{"a\tb‸c", "|", "‸a\tbc"}, moveCase{"‸a\tbc", "99|", "a\tb‸c"},
                      moveCase{"‸中文字", "3|", "中‸文字"}, moveCase{"‸中文字", "4|", "中‸文字"}));

// Vertical motions with too large a count stop at the first or last line. "+", "-", "_" and "G"
// also go to the first nonblank, but "+" on the last line and "-" on the first leave the cursor
// alone. "_" goes down count - 1 lines, so "2_" moves one line. In the last row "gx" is no known
// pair: the "x" must be swallowed with the "g", or it would run as a command and change the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, Moves,
    ::testing::Values(
        moveCase{"a\n‸b", "j", "a\n‸b"}, moveCase{"‸a\nb\nc", "5j", "a\nb\n‸c"},
        moveCase{"‸a\nb\nc", "<Down><C-j>", "a\nb\n‸c"}, moveCase{"‸a\nb\nc", "<C-n>", "a\n‸b\nc"},
        moveCase{"‸a\nb", "k", "‸a\nb"}, moveCase{"a\nb\n‸c", "<Up><C-p>", "‸a\nb\nc"},
        moveCase{"a\nb\n‸c", "7k", "‸a\nb\nc"}, moveCase{"‸a\n  b\nc", "+", "a\n  ‸b\nc"},
        moveCase{"‸a\n  b\nc", "<CR>", "a\n  ‸b\nc"}, moveCase{"a\n  b\n‸c", "-", "a\n  ‸b\nc"},
        moveCase{"a\n\t‸b", "+", "a\n\t‸b"}, moveCase{"‸a\n b", "-", "‸a\n b"},
        moveCase{"a\n  ‸b\n c", "2_", "a\n  b\n ‸c"}, moveCase{"a\n  b‸c", "_", "a\n  ‸bc"},
        moveCase{"‸a\nb\n c", "G", "a\nb\n ‸c"}, moveCase{"‸a\n b\nc", "2G", "a\n ‸b\nc"},
        moveCase{"‸a\nb\nc", "99G", "a\nb\n‸c"}, moveCase{"a\nb\n‸c", "gg", "‸a\nb\nc"},
        moveCase{"a\nb\n‸c", "2gg", "a\n‸b\nc"}, moveCase{"a\n‸b", "gx", "a\n‸b"}));

// Searches: a typed pattern, the repeats in either direction, counts, an
// empty pattern repeating the last, and the messages of failure and wrapping.
INSTANTIATE_TEST_SUITE_P(
    Searches, Moves,
    ::testing::Values(
        moveCase{"‸ax\nbx\ncx", "/x<CR>", "a‸x\nbx\ncx"}, moveCase{"‸ax\nbx\ncx", "/x<CR>nn", "ax\nbx\nc‸x"},
        moveCase{"‸ax\nbx\ncx", "?x<CR>n", "ax\nb‸x\ncx"}, moveCase{"‸ax\nbx\ncx", "2/x<CR>", "ax\nb‸x\ncx"},
        moveCase{"‸ax\nbx\ncx", "/x<CR>/<CR>", "ax\nb‸x\ncx"}, moveCase{"‸ax\nbx", "/x<Esc>", "‸ax\nbx"},
        moveCase{"‸ax\nbx", "/q<CR>", "‸ax\nbx", "E486: Pattern not found: q"},
        moveCase{"‸ax\nbx", "n", "‸ax\nbx", "E35: No previous regular expression"},
        moveCase{"a‸x\nbx", "/\\(<CR>", "a‸x\nbx", "E383: Invalid search string: \\("}));

// Going round the end of the buffer is told, not as an error.
TEST(Searches, WrapIsInformation) {
  for (const char* keys : {"/x<CR>N", "?x<CR>"}) {
    Driven d("‸ax\nbx\ncx");
    d.type(keys);
    EXPECT_EQ(d.shown(), "ax\nbx\nc‸x") << keys;
    EXPECT_EQ(d.e.ses.message.msg, "search hit TOP, continuing at BOTTOM") << keys;
    EXPECT_FALSE(d.e.ses.message.err) << keys;
  }
}

// The sticky column: "j" and "k" keep the screen column across tabs, wide
// characters and short lines, and hold the end of the line after "$".
INSTANTIATE_TEST_SUITE_P(
    StickyColumn, Moves,
    ::testing::Values(moveCase{"abc‸def\nab\nabcdefgh", "jj", "abcdef\nab\nabc‸defgh"},
                      moveCase{"abc‸def\n\nabcdefgh", "jj", "abcdef\n\nabc‸defgh"},
                      moveCase{"ab‸c\nabcdef", "$j", "abc\nabcde‸f"},
                      moveCase{"ab‸c\nabcdef\nab\nabcd", "$jjj", "abc\nabcdef\nab\nabc‸d"},
                      moveCase{"ab‸c\nabcdef", "$0j", "abc\n‸abcdef"},
                      moveCase{"ab‸c\nabcdef", "$hj", "abc\na‸bcdef"},
                      moveCase{"abcdefgh‸ij\n\txyz", "j", "abcdefghij\n\t‸xyz"},
                      moveCase{"a‸bcdefghij\n\txyz", "j", "abcdefghij\n‸\txyz"},
                      moveCase{"\t‸x\nabcdefghij", "j", "\tx\nabcdefgh‸ij"},
                      moveCase{"ab‸cd\n中文字", "j", "abcd\n中‸文字"},
                      moveCase{"a‸bcd\n中文字", "j", "abcd\n‸中文字"},
                      moveCase{"中文‸字\nabcdef", "j", "中文字\nabcd‸ef"},
                      moveCase{"abcd‸ef\nab\nabcdef", "j$k", "abcde‸f\nab\nabcdef"},
                      moveCase{"abcd‸ef\nab\nabcdef", "jjk", "abcdef\na‸b\nabcdef"}));

// An empty line counts as a word for "w" and "b", which stop on it, but "e" passes over it, and a
// line of blanks alone is skipped by "w". At the end of the buffer the motions differ: a single
// "w" in the last word goes to its last character, while "99w" and "9e" run out of words and leave
// the cursor where it was. "3b" with too few words before it stops at the start of the buffer
// instead.
INSTANTIATE_TEST_SUITE_P(
    Words, Moves,
    ::testing::Values(
        moveCase{"‸a-b_c d", "w", "a‸-b_c d"}, moveCase{"‸a-b_c d", "ww", "a-‸b_c d"},
        moveCase{"‸a-b_c d", "W", "a-b_c ‸d"}, moveCase{"‸a-b_c d", "3w", "a-b_c ‸d"},
        moveCase{"foo ‸bar", "w", "foo ba‸r"}, moveCase{"foo ba‸r", "w", "foo ba‸r"},
        moveCase{"‸foo\n\nbar", "w", "foo\n‸\nbar"}, moveCase{"‸foo\n\nbar", "ww", "foo\n\n‸bar"},
        moveCase{"fo‸o\n  bar", "w", "foo\n  ‸bar"},
        moveCase{"‸foo  \n\t\n bar", "w", "foo  \n\t\n ‸bar"},
        moveCase{"‸a b c d e", "99w", "‸a b c d e"}, moveCase{"‸a..b", "w", "a‸..b"},
        // Letters and decimal digits of any script are word characters; other
        // symbols, and spaces other than space and tab, are punctuation.
        moveCase{"‸café-au lait", "w", "café‸-au lait"}, moveCase{"‸ß中文 x", "w", "ß中文 ‸x"},
        moveCase{"‸x1٣ y", "w", "x1٣ ‸y"}, moveCase{"‸a\u00a0b", "w", "a‸\u00a0b"},
        moveCase{"‸a→b", "w", "a‸→b"}, moveCase{"‸aé\u00a0b c", "W", "aé\u00a0b ‸c"},
        moveCase{"‸foo bar", "e", "fo‸o bar"}, moveCase{"‸foo bar", "2e", "foo ba‸r"},
        moveCase{"fo‸o\n\nbar", "e", "foo\n\nba‸r"}, moveCase{"fo‸o", "e", "fo‸o"},
        moveCase{"‸a-b c", "E", "a-‸b c"}, moveCase{"‸a-b c", "e", "a‸-b c"},
        moveCase{"a‸ -b c", "e", "a ‸-b c"}, moveCase{"‸a b", "9e", "‸a b"},
        moveCase{"‸foo bar", "b", "‸foo bar"}, moveCase{"foo ‸bar", "3b", "‸foo bar"},
        moveCase{"foo\n  ‸bar", "b", "‸foo\n  bar"}, moveCase{"foo\n\n‸bar", "b", "foo\n‸\nbar"},
        moveCase{"a-b ‸c", "b", "a-‸b c"}, moveCase{"a-b ‸c", "B", "‸a-b c"},
        moveCase{"x a-b ‸c", "B", "x ‸a-b c"}, moveCase{"foo ba‸r", "b", "foo ‸bar"}));

// Counts far beyond the buffer stop at its edges, or make the motion fail
// where it needs that many words.
INSTANTIATE_TEST_SUITE_P(Counts, Moves,
                         ::testing::Values(moveCase{"‸a b\nc d", "99999999j", "a b\n‸c d"},
                                           moveCase{"‸a b\nc d", "99999999$", "a b\nc ‸d"},
                                           moveCase{"‸a b\nc d", "99999999l", "a ‸b\nc d"},
                                           moveCase{"‸a b\nc d", "99999999w", "‸a b\nc d"},
                                           moveCase{"‸a b\nc d", "99999999e", "‸a b\nc d"},
                                           moveCase{"a b\nc ‸d", "99999999b", "‸a b\nc d"},
                                           moveCase{"a b\nc ‸d", "99999999h", "a b\n‸c d"},
                                           moveCase{"a b\n c ‸d", "99999999-", "‸a b\n c d"},
                                           moveCase{"a b\nc ‸d", "99999999|", "a b\nc ‸d"},
                                           moveCase{"‸a b\nc d", "99999999fb", "‸a b\nc d"}));

// A count must be met in full: "abab" has two "b", so "3fb" does not move at all. "t" stops one
// short, so "tb" with the "b" right after the cursor stays in place. A find broken off by Escape
// or an arrow key must not replace the remembered one: in "fbf<Esc>;" the ";" still looks for "b"
// and reaches the second.
INSTANTIATE_TEST_SUITE_P(
    Find, Moves,
    ::testing::Values(
        moveCase{"‸abab", "fb", "a‸bab"}, moveCase{"‸abab", "2fb", "aba‸b"},
        moveCase{"‸abab", "3fb", "‸abab"}, moveCase{"‸abab", "fz", "‸abab"},
        moveCase{"aba‸b", "Fa", "ab‸ab"}, moveCase{"‸abcb", "tb", "‸abcb"},
        moveCase{"‸abcb", "tc", "a‸bcb"}, moveCase{"xaxx‸x", "Ta", "xa‸xxx"},
        // ";" after "t" moves on instead of staying in front of
        // the same occurrence; "," turns the direction.
        moveCase{"‸a,b,c", "t,", "‸a,b,c"}, moveCase{"‸a,b,c", "t,,", "‸a,b,c"},
        moveCase{"‸a,b,c", "t,,;", "a,‸b,c"}, moveCase{"‸a,b,c,d", "t,;;", "a,b,‸c,d"},
        moveCase{"a,b,c‸,d", "T,;", "a,‸b,c,d"}, moveCase{"a‸bcb", "fb,", "a‸bcb"},
        moveCase{"‸abcbcb", "fb;;", "abcbc‸b"}, moveCase{"‸abcbcb", "fb2;", "abcbc‸b"},
        moveCase{"abcbc‸b", "Fb;,", "abc‸bcb"},
        // A failed search is still remembered for ";".
        moveCase{"‸abc\nxyz", "fzj;", "abc\nxy‸z"}, moveCase{"‸abab", "fbf<Esc>;", "aba‸b"},
        moveCase{"‸abab", "fb<Up>;", "aba‸b"}, moveCase{"‸abc", ";", "‸abc"},
        moveCase{"‸a\tb", "f<Tab>", "a‸\tb"}));

// Without a count "%" takes the first bracket at or after the cursor on its line, so a second "%"
// returns to the opening bracket and not to where the cursor began. With no bracket there, or no
// proper partner, nothing moves. With a count it goes to that percentage of the lines instead: of
// ten lines, 50% is the fifth, 1% is still the first, and anything beyond 100% stops at the last.
INSTANTIATE_TEST_SUITE_P(
    Brackets, Moves,
    ::testing::Values(
        moveCase{"‸x = (a[1] + f(b))", "%", "x = (a[1] + f(b)‸)"},
        moveCase{"‸x = (a[1] + f(b))", "%%", "x = ‸(a[1] + f(b))"},
        moveCase{"x = (a‸[1] + f(b))", "%", "x = (a[1‸] + f(b))"},
        moveCase{"‸{\n  (x)\n}", "%", "{\n  (x)\n‸}"},
        moveCase{"{\n  (x)\n‸}", "%", "‸{\n  (x)\n}"}, moveCase{"‸((a)", "%", "‸((a)"},
        moveCase{"‸(a]", "%", "‸(a]"}, moveCase{"(a) ‸b", "%", "(a) ‸b"},
        moveCase{"‸a\nb\nc\nd\ne\nf\ng\nh\ni\nj", "50%", "a\nb\nc\nd\n‸e\nf\ng\nh\ni\nj"},
        moveCase{"a\nb\n‸c\nd\ne\nf\ng\nh\ni\nj", "1%", "‸a\nb\nc\nd\ne\nf\ng\nh\ni\nj"},
        moveCase{"‸a\nb\nc\nd\ne\nf\ng\nh\ni\nj", "100%", "a\nb\nc\nd\ne\nf\ng\nh\ni\n‸j"},
        moveCase{"‸a\nb\n  c", "99999999%", "a\nb\n  ‸c"}));

// Going back is itself a jump, so "''" typed twice after "G" returns to the last line. A motion
// that fails must not store the position left: in "gg%'`" the "%" finds no bracket, and the mark
// still holds the line that "gg" left. The quote goes to the first nonblank of the marked line,
// the backquote to the exact column.
INSTANTIATE_TEST_SUITE_P(Marks, Moves,
                         ::testing::Values(moveCase{"‸a\nb", "''", "‸a\nb", "E20: Mark not set"},
                                           moveCase{"‸a\nb", "``", "‸a\nb", "E20: Mark not set"},
                                           moveCase{"‸a\nb\nc", "G''", "‸a\nb\nc"},
                                           moveCase{"‸a\nb\nc", "G''''", "a\nb\n‸c"},
                                           moveCase{"a‸bc\nb\nc", "G``", "a‸bc\nb\nc"},
                                           moveCase{"a\nb\n‸c", "gg%'`", "a\nb\n‸c"},
                                           moveCase{"‸a\nb", "'a", "‸a\nb", "E20: Mark not set"},
                                           moveCase{"  ab‸c\nd", "maj'a", "  ‸abc\nd"},
                                           moveCase{"  ab‸c\nd", "maj`a", "  ab‸c\nd"},
                                           moveCase{"ab‸c\nd", "maj`a''", "abc\n‸d"},
                                           // Only "a" to "z" name marks; other names fail quietly.
                                           moveCase{"ab‸c\nd", "mAj'A", "abc\n‸d"},
                                           moveCase{"ab‸c\nd", "j'<Esc>", "abc\n‸d"}));

TEST(Motion, MarkOnDeletedLineIsNotSet) {
  Driven d("a\nb‸c\nd");
  d.type("ma");
  // The range is half open: 1 to 2 removes just the line "bc".
  command(d.e, [&] { d.e.replaceLines(1, 2, {}); });
  // "gg" puts the cursor on a known line first, so the final check shows that the failed "'a" did
  // not move it.
  d.type("gg'a");
  EXPECT_EQ(d.shown(), "‸a\nd");
  EXPECT_EQ(d.e.ses.message.msg, "E20: Mark not set");
  EXPECT_TRUE(d.e.ses.message.err);
}

// The mark was set at column 5, but the line now has two characters. Replacing a line's text keeps
// its marks, and the column is cut to the last character, 1.
TEST(Motion, MarkColumnOnAShortenedLine) {
  Driven d("abcde‸f\nx");
  d.type("maj");
  command(d.e, [&] { d.e.setLine(0, Line(U"ab")); });
  d.type("`a");
  EXPECT_EQ(d.shown(), "a‸b\nx");
}

// "H", "M" and "L" count from the lines fully shown, after the view has
// followed the cursor.
TEST(Motion, ScreenLines) {
  // Each line holds its own number counted from 0, so the expected values below can be read as the
  // text of the line.
  std::string text = "‸0";
  for (int i = 1; i < 30; ++i) text += "\n" + std::to_string(i);
  struct {
    // First line shown when the keys are typed, counted from 0 like the other line numbers here.
    std::int64_t top;
    std::int64_t cur;
    const char* keys;
    std::int64_t want;
  } cases[] = {
      {0, 0, "L", 8},
      {0, 0, "3L", 6},
      {0, 5, "H", 0},
      {0, 5, "3H", 2},
      {0, 0, "M", 4},
      {10, 12, "H", 10},
      {10, 12, "L", 18},
      {10, 12, "99L", 10},
      {10, 12, "99H", 18},
      {25, 27, "L", 29},
      {25, 27, "M", 27},
      // The cursor below the view: it follows the cursor first.
      {0, 20, "H", 12},
  };
  for (const auto& c : cases) {
    Driven d(text, 20, 10);  // nine rows of text
    // Set straight on the editor, after the text is loaded and before any key, so a case can begin
    // with the cursor outside the view.
    d.e.view.top = c.top;
    d.e.view.cur = {c.cur, 0};
    d.type(c.keys);
    EXPECT_EQ(d.e.view.cur.line, c.want) << c.top << " " << c.cur << " " << c.keys;
  }
}

TEST(Motion, ScreenLinesCountWrappedRows) {
  const std::string wide(50, 'x');  // three rows at 20 columns
  Driven d("‸a\n" + wide + "\nb\n" + wide + "\nc\nd", 20, 10);
  d.type("L");
  EXPECT_EQ(d.e.view.cur.line, 4);  // rows 1 + 3 + 1 + 3 + 1 fill the nine
  d.type("gg");
  d.scr.resize(20, 9);
  d.type("L");
  EXPECT_EQ(d.e.view.cur.line, 3);
}

TEST(Motion, JumpsRememberThePositionLeft) {
  Driven d("ab‸c\nd\ne");
  d.type("G");
  // The mark holds the id of the line left and the character column there, not the target of the
  // jump.
  EXPECT_EQ(d.e.doc().prevMark, (mark{d.e.doc().buf.id(0), 2}));
  d.type("k");  // not a jump
  EXPECT_EQ(d.e.doc().prevMark, (mark{d.e.doc().buf.id(0), 2}));
}

// What the motions give an operator: the target (marked), and the kind.
struct opCase {
  const char* start;
  const char* keys;  // the operator, then the motion
  // The same text as start, with the "‸" moved to the target; left empty when the motion should
  // fail.
  const char* to;
  const char* kind;  // "excl", "incl", "line", or "fail"
};

std::ostream& operator<<(std::ostream& os, const opCase& c) {
  return os << c.start << " + " << c.keys;
}

// Kept apart from Moves because a pending operator gets other targets than the cursor would: the
// position after the last character is allowed here.
class Operands : public ::testing::TestWithParam<opCase> {};

TEST_P(Operands, TargetAndKind) {
  const opCase& c = GetParam();
  Driven d(c.start);
  d.type(c.keys);
  // Stops the test if no motion was recorded, since the next line reads through the optional.
  ASSERT_TRUE(d.cmds.opMotion);
  const motionResult& r = *d.cmds.opMotion;
  // The order matters: a failed result is judged by nothing else, and a linewise one counts as
  // "line" whatever its inclusive flag says.
  const char* kind = !r.ok ? "fail" : r.linewise ? "line" : r.inclusive ? "incl" : "excl";
  EXPECT_STREQ(kind, c.kind);
  if (r.ok) {
    EXPECT_EQ(showAt(d.e, r.to), c.to);
  }
  EXPECT_EQ(d.shown(), c.start) << "a motion never moves the cursor itself";
}

// In "ab‸c", "dl" must give column 3, one past the end, or an exclusive range could not cover the
// "c"; typed alone, "l" stays put there. "cw" on a word acts like "e" and includes the word's last
// character, but on a blank it is the exclusive "w". An empty range is not a failure: "d0" at
// column 0 succeeds, whereas "dh" there fails. "%" is inclusive between brackets but linewise with
// a count, as in "50d%".
INSTANTIATE_TEST_SUITE_P(
    Operators, Operands,
    ::testing::Values(
        opCase{"‸foo bar", "cw", "fo‸o bar", "incl"}, opCase{"‸foo bar", "dw", "foo ‸bar", "excl"},
        opCase{"fo‸o bar", "cw", "fo‸o bar", "incl"}, opCase{"foo‸ bar", "cw", "foo ‸bar", "excl"},
        opCase{"‸a-b c", "cW", "a-‸b c", "incl"}, opCase{"‸a b c", "2cw", "a ‸b c", "incl"},
        opCase{"fo‸o", "2cw", "foo‸", "incl"},
        // The last pass of "dw" stops at the end of its line.
        opCase{"foo ‸bar\nbaz", "dw", "foo bar‸\nbaz", "excl"},
        opCase{"‸a b\nc d", "2dw", "a b‸\nc d", "excl"},
        opCase{"‸a b\nc d", "3dw", "a b\nc ‸d", "excl"},
        opCase{"foo ‸bar", "dw", "foo bar‸", "excl"}, opCase{"foo ba‸r", "dw", "foo bar‸", "excl"},
        opCase{"‸foo\n\nbar", "dw", "foo‸\n\nbar", "excl"}, opCase{"ab‸c", "dl", "abc‸", "excl"},
        opCase{"ab‸cde", "5dl", "abcde‸", "excl"}, opCase{"‸", "dl", "", "fail"},
        opCase{"‸abc", "dh", "", "fail"}, opCase{"ab‸c", "dh", "a‸bc", "excl"},
        opCase{"‸foo bar", "de", "fo‸o bar", "incl"}, opCase{"foo ‸bar", "db", "‸foo bar", "excl"},
        opCase{"‸abc", "d$", "ab‸c", "incl"}, opCase{"a‸bcd", "dfc", "ab‸cd", "incl"},
        opCase{"abc‸d", "dFb", "a‸bcd", "excl"}, opCase{"‸abcd", "dtd", "ab‸cd", "incl"},
        opCase{"‸abcd", "dfz", "", "fail"}, opCase{"‸a\nb", "dj", "a\n‸b", "line"},
        opCase{"a\n‸b", "dj", "", "fail"}, opCase{"a\n ‸b", "dk", "a‸\n b", "line"},
        opCase{"‸a\nb\n c", "dG", "a\nb\n ‸c", "line"}, opCase{"‸(a)\nb", "d%", "(a‸)\nb", "incl"},
        opCase{"‸a\nb", "50d%", "‸a\nb", "line"}, opCase{"a\nb‸c", "d'x", "", "fail"},
        opCase{"‸abc", "d0", "‸abc", "excl"}));

// Keys that need a second one, such as "f", "g", "'" and "[", count as motions by their first key
// alone.
TEST(Motion, MotionKeys) {
  for (Code k :
       {Code{U' '},      Code{U'$'},      Code{U'%'},       Code{U'\''},     Code{U'+'},
        Code{U','},      Code{U'-'},      Code{U'0'},       Code{U';'},      Code{U'B'},
        Code{U'E'},      Code{U'F'},      Code{U'G'},       Code{U'H'},      Code{U'L'},
        Code{U'M'},      Code{U'T'},      Code{U'W'},       Code{U'^'},      Code{U'_'},
        Code{U'`'},      Code{U'b'},      Code{U'e'},       Code{U'f'},      Code{U'g'},
        Code{U'h'},      Code{U'j'},      Code{U'k'},       Code{U'l'},      Code{U't'},
        Code{U'w'},      Code{U'|'},      CodeEnter,        CodeBackspace,   codeOf(KeyUp),
        codeOf(KeyDown), codeOf(KeyLeft), codeOf(KeyRight), codeOf(KeyHome), codeOf(KeyEnd),
        CodeCtrl + 'h',  CodeCtrl + 'j',  CodeCtrl + 'n',   CodeCtrl + 'p',  Code{U'('},
        Code{U')'},      Code{U'{'},      Code{U'}'},       Code{U'['},      Code{U']'},
        Code{U'*'},      Code{U'#'}})
    EXPECT_TRUE(isMotion(k)) << k;
  // "0" is a motion but "1" is not, as it begins a count. Ctrl with "f" must not pass for a plain
  // "f". The "ł" is U+0142, whose low byte is 0x42, the code of "B": a lookup that cut the code to
  // one byte would take it for that motion.
  for (Code k : {Code{U'x'}, Code{U'd'}, Code{U'1'}, Code{U'z'}, Code{U'R'}, Code{U'U'}, CodeEscape,
                 CodeTab, CodeCtrl + 'f', codeOf(KeyPageDown), Code{U'ł'}})
    EXPECT_FALSE(isMotion(k)) << k;
}

// Titlecase and modifier letters count as letters too, and decimal digits count in any script.
TEST(Motion, WordCharacters) {
  for (char32_t r : {U'_', U'a', U'Z', U'0', U'é', U'ß', U'中', U'Ж', U'ǅ', U'ʰ', U'٣'})
    EXPECT_TRUE(isWordChar(r)) << static_cast<unsigned>(r);
  // "½" is a number but no decimal digit, and the combining accent U+0301 is a mark and not a
  // letter, so neither belongs to a word when judged alone.
  for (char32_t r : {U'-', U'.', U' ', U'\t', U'\u00a0', U'→', U'½', U'€', U'\u0301', RawByteFirst})
    EXPECT_FALSE(isWordChar(r)) << static_cast<unsigned>(r);
}

}  // namespace
}  // namespace pembit::vi::testing

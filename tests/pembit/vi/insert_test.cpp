// Insert mode as typed through the command loop, and the test for plain typing.
#include "pembit/vi/insert.h"

#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi {
namespace {

using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::codeOf;
using corvane::screen::CodeTab;
using testing::KeysCase;
using testing::runCases;
using testing::Session;
using testing::Text;

// Expected when a count would repeat an insertion too often. The limit depends on the keys:
// 5000000 plain characters pass below, while 50000 rounds of "ab" and Left are refused. In both
// cases what was typed by hand stays in the text.
const std::string kTooLong = "E1240: Resulting text too long";

// After the expected text and cursor, a row may give the expected message and then the options to
// set. Esc steps one character left unless the cursor is in column 0, so "3ifoo" writes nine
// characters and ends on 8. Replayed keys act where the cursor then is: "2ia{Left}b" first makes
// "ba" with the cursor between the two, and the second round puts "a" and then "b" there, giving
// "bbaa".
TEST(Insert, Keys) {
  const KeysCase cases[] = {
      {"3ifoo", {""}, {0, 0}, U"3ifoo{Esc}", {"foofoofoo"}, {0, 8}},
      {"3ofoo", {"x"}, {0, 0}, U"3ofoo{Esc}", {"x", "foo", "foo", "foo"}, {3, 2}},
      {"3Ofoo", {"x"}, {0, 0}, U"3Ofoo{Esc}", {"foo", "foo", "foo", "x"}, {2, 2}},
      {"3ofoo with autoindent",
       {"    x"},
       {0, 4},
       U"3ofoo{Esc}",
       {"    x", "    foo", "    foo", "    foo"},
       {3, 6},
       "",
       "ai"},
      {"keys that are not plain are replayed", {""}, {0, 0}, U"2ia{Left}b{Esc}", {"bbaa"}, {0, 1}},
      {"a at the end", {"abc"}, {0, 2}, U"a{Esc}", {"abc"}, {0, 2}},
      {"A, I", {"  abc"}, {0, 3}, U"Ax{Esc}Iy{Esc}", {"  yabcx"}, {0, 2}},
      {"I on blanks goes to the end", {"  "}, {0, 0}, U"Ix{Esc}", {"  x"}, {0, 2}},
      {"i on an empty line", {""}, {0, 0}, U"i{Esc}", {""}, {0, 0}},
      {"Insert key", {"ab"}, {0, 1}, U"{Ins}x{Esc}", {"axb"}, {0, 1}},
      {"backspace in column 0 joins", {"a", "b", "c"}, {2, 0}, U"i{BS}{Esc}", {"a", "bc"}, {1, 0}},
      {"backspace on the first line", {"ab"}, {0, 0}, U"i{BS}{^h}{Esc}", {"ab"}, {0, 0}},
      {"backspace over the start of the insertion",
       {"abc"},
       {0, 2},
       U"ix{BS}{BS}{Esc}",
       {"ac"},
       {0, 0}},
      {"delete does not join", {"ab", "c"}, {0, 0}, U"a{Del}{Del}{Esc}", {"a", "c"}, {0, 0}},
      {"ctrl-w after blanks", {"foo bar  "}, {0, 0}, U"A{^w}{Esc}", {"foo "}, {0, 3}},
      {"ctrl-w by classes", {"foo.bar"}, {0, 0}, U"A{^w}{Esc}", {"foo."}, {0, 3}},
      {"ctrl-w twice", {"foo.bar"}, {0, 0}, U"A{^w}{^w}{Esc}", {"foo"}, {0, 2}},
      {"ctrl-w three times", {"foo.bar"}, {0, 0}, U"A{^w}{^w}{^w}{Esc}", {""}, {0, 0}},
      {"ctrl-w never joins", {"a", "b"}, {1, 0}, U"i{^w}{Esc}", {"a", "b"}, {1, 0}},
      {"ctrl-u", {"abc def"}, {0, 4}, U"i{^u}{Esc}", {"def"}, {0, 0}},
      {"enter with autoindent",
       {"    abcd"},
       {0, 6},
       U"i{Enter}{Esc}",
       {"    ab", "    cd"},
       {1, 3},
       "",
       "ai"},
      {"enter keeps blanks", {"ab cd"}, {0, 3}, U"i{^j}{Esc}", {"ab ", "cd"}, {1, 0}},
      {"tab with expandtab",
       {"abc"},
       {0, 0},
       U"A{Tab}x{Esc}",
       {"abc     x"},
       {0, 8},
       "",
       "et ts=8"},
      {"tab without", {"abc"}, {0, 0}, U"A{Tab}x{Esc}", {"abc\tx"}, {0, 4}},
      {"shift-tab types a tab too", {"abc"}, {0, 0}, U"A{S-Tab}x{Esc}", {"abc\tx"}, {0, 4}},
      {"ctrl-v tab with expandtab", {""}, {0, 0}, U"i{^v}{Tab}{Esc}", {"\t"}, {0, 0}, "", "et"},
      {"ctrl-v escape does not end",
       {""},
       {0, 0},
       U"i{^v}{Esc}a{Esc}",
       {"\x1b"
        "a"},
       {0, 1}},
      {"ctrl-v enter", {""}, {0, 0}, U"i{^v}{Enter}{Esc}", {"\r"}, {0, 0}},
      {"ctrl-v arrow inserts nothing", {""}, {0, 0}, U"i{^v}{Up}x{Esc}", {"x"}, {0, 0}},
      {"ctrl-c types", {""}, {0, 0}, U"i{^c}{Esc}", {"\x03"}, {0, 0}},
      // Ctrl-T and Ctrl-D shift the line by a shift width, to its multiples.
      {"ctrl-t indents, the cursor on its character",
       {"abc"}, {0, 1}, U"i{^t}{Esc}", {"    abc"}, {0, 4}, "", "et sw=4"},
      {"ctrl-t rounds up to the shift width", {"  abc"}, {0, 0}, U"A{^t}x{Esc}", {"    abcx"}, {0, 7}, "", "et sw=4"},
      {"ctrl-t makes tabs and spaces", {"abc"}, {0, 0}, U"I{^t}{^t}{^t}{Esc}", {"\t    abc"}, {0, 4}, "", "sw=4"},
      {"ctrl-d outdents", {"        abc"}, {0, 0}, U"I{^d}{Esc}", {"    abc"}, {0, 3}, "", "et sw=4"},
      {"ctrl-d rounds down to the shift width", {"\t  abc"}, {0, 0}, U"I{^d}{Esc}", {"\tabc"}, {0, 0}, "", "sw=4"},
      {"ctrl-d in the indent", {"        abc"}, {0, 6}, U"i{^d}{Esc}", {"    abc"}, {0, 3}, "", "et sw=4"},
      {"ctrl-d after text is ignored", {"    abc"}, {0, 0}, U"A{^d}{Esc}", {"    abc"}, {0, 6}, "", "et sw=4"},
      {"ctrl-d without indent", {"abc"}, {0, 0}, U"i{^d}x{Esc}", {"xabc"}, {0, 0}, "", "et sw=4"},
      {"0 ctrl-d takes all the indent and the 0",
       {"        abc"}, {0, 0}, U"I0{^d}x{Esc}", {"xabc"}, {0, 0}, "", "et sw=4"},
      {"0 after text, then ctrl-d", {"    a"}, {0, 0}, U"A0{^d}{Esc}", {"    a0"}, {0, 5}, "", "et sw=4"},
      {"0 typed earlier, then ctrl-d", {"    "}, {0, 0}, U"A0{Left}{Right}{^d}{Esc}", {"    0"}, {0, 4}, "", "et sw=4"},
      {"0 ctrl-d: the next line has no indent either",
       {"        abc"}, {0, 0}, U"A{Enter}0{^d}x{Enter}y{Esc}", {"        abc", "x", "y"}, {2, 0}, "", "ai et sw=4"},
      {"^ ctrl-d: for this line only",
       {"        abc"}, {0, 0}, U"A{Enter}^{^d}x{Enter}y{Esc}", {"        abc", "x", "        y"}, {2, 8}, "",
       "ai et sw=4"},
      {"^ ctrl-d, then o", {"    abc"}, {0, 0}, U"A{Enter}^{^d}x{Esc}oy{Esc}", {"    abc", "x", "y"}, {2, 0}, "", "ai"},
      {"a counted insertion replays ctrl-t", {""}, {0, 0}, U"2i{^t}x{Esc}", {"        xx"}, {0, 9}, "", "et sw=4"},
      {"ctrl-t then dot", {"a", "b"}, {0, 0}, U"I{^t}{Esc}j.", {"    a", "    b"}, {1, 3}, "", "et sw=4"},
      // The indent autoindent gave a line goes when nothing was typed on it.
      {"o then escape", {"    x"}, {0, 0}, U"o{Esc}", {"    x", ""}, {1, 0}, "", "ai"},
      {"O then escape", {"    x"}, {0, 0}, U"O{Esc}", {"", "    x"}, {0, 0}, "", "ai"},
      {"enter on an untyped line", {"    x"}, {0, 0}, U"o{Enter}{Enter}y{Esc}", {"    x", "", "", "    y"}, {3, 4}, "",
       "ai"},
      {"enter after text, then escape", {"    x"}, {0, 0}, U"A{Enter}{Esc}", {"    x", ""}, {1, 0}, "", "ai"},
      {"a counted o with nothing typed", {"    x"}, {0, 0}, U"3o{Esc}", {"    x", "", "", ""}, {3, 0}, "", "ai"},
      {"ctrl-t on an untyped line goes too", {"    x"}, {0, 0}, U"o{^t}{Esc}", {"    x", ""}, {1, 0}, "", "ai et sw=4"},
      {"typed and erased: the indent stays", {"    x"}, {0, 0}, U"oy{BS}{Esc}", {"    x", "    "}, {1, 3}, "", "ai"},
      {"blanks that were there stay", {"    "}, {0, 0}, U"A{Esc}", {"    "}, {0, 3}, "", "ai"},
      {"enter in the text keeps the indent after it",
       {"    abcd"}, {0, 5}, U"i{Enter}{Esc}", {"    a", "    bcd"}, {1, 3}, "", "ai"},
      {"keys without a character", {"a"}, {0, 0}, U"i{PgDn}{Ins}{Esc}", {"a"}, {0, 0}},
      {"arrows and home and end",
       {"abc", "de"},
       {0, 1},
       U"i{Right}{Right}{Right}x{Home}y{Down}{End}z{Up}w{Esc}",
       {"yabwcx", "dez"},
       {0, 3}},
      {"arrows at the edges", {"a"}, {0, 0}, U"i{Left}{Up}{Down}x{Esc}", {"xa"}, {0, 0}},
      {"a counted replay with tabs expanded",
       {""},
       {0, 0},
       U"2ia{Tab}{Esc}",
       {"a       a       "},
       {0, 15},
       "",
       "et"},
      {"count times keys over the limit",
       {""},
       {0, 0},
       U"50000iab{Left}{Esc}",
       {"ab"},
       {0, 0},
       kTooLong},
      {"count times keys over the size limit",
       {"z"},
       {0, 0},
       U"99999999ixy{Esc}",
       {"xyz"},
       {0, 1},
       kTooLong},
      {"dot after an insertion types it again", {""}, {0, 0}, U"ifoo{Esc}.", {"fofooo"}, {0, 4}},
      {"o then dot", {"a"}, {0, 0}, U"ob{Esc}.", {"a", "b", "b"}, {2, 0}},
  };
  // The last rows depend on where each key leaves the cursor. In "arrows and home and end" the
  // third Right stays behind the "c" instead of going to the next line, so "x" ends the first
  // line. In the dot row, Esc leaves the cursor on the last "o" of "foo", and the repeat goes in
  // before it: "fo", "foo", "o".
  runCases(cases);
}

TEST(Insert, HugeCountOfPlainTextIsOneChange) {
  Session s;
  s.load({"ab"});
  s.type(U"100000ix{Esc}");
  // The two loaded characters and 100000 more: the "x" typed by hand is the first of the count,
  // not an extra one.
  EXPECT_EQ(s.e.line(0).size(), 100002u);
  // The insertion ends at index 100000 and Esc steps back onto the last "x".
  EXPECT_EQ(s.e.view.cur.col, 99999);
  // The typed text and its repetitions must share one undo entry, or the single "u" below would
  // take back only a part.
  EXPECT_EQ(s.e.doc().buf.undoList().size(), 1u);
  s.type(U"u");
  EXPECT_EQ(s.text(), (Text{"ab"}));
}

TEST(Insert, HugeCountOnALargeLine) {
  Session s;
  s.load({std::string(100000, 'a')});
  s.command(U"5000000ix{Esc}");
  // 100000 loaded and 5000000 inserted, with no message, so this count is within the limit even on
  // a line that is already long.
  EXPECT_EQ(s.e.line(0).size(), 5100000u);
  EXPECT_EQ(s.e.ses.message.msg, "");
  EXPECT_EQ(s.e.doc().buf.undoList().size(), 1u);
  // Brings the line back to 100000 characters, the base for the 100001 expected after the refused
  // count.
  s.command(U"u");
  // Over the limit: the one typed "x" stays, the repetitions are dropped.
  s.command(U"20000000ix{Esc}");
  EXPECT_EQ(s.e.line(0).size(), 100001u);
  EXPECT_EQ(s.e.ses.message.msg, kTooLong);
}

TEST(Insert, SetsTheStickyColumnWhereItEnds) {
  Session s;
  s.load({"\tab", "x", "0123456789abc"});
  s.type(U"A{Esc}jj");  // the "b" starts in screen column 9
  // The "b" is character 2, but the tab before it fills columns 0 to 7. The line "x" is too short
  // for column 9, and passing over it must not lose the column: the second "j" still reaches 9.
  EXPECT_EQ(s.e.view.cur, (pos{2, 9}));
  s.load({"世界", "0123456789"});
  // A "$" alone would make "j" go to the end of the next line, index 9. Leaving insert mode has to
  // replace that with the column of the cursor.
  s.type(U"$a{Esc}j");  // the last wide character starts in column 2
  // The second wide character is index 1 but starts in column 2. Among the digits index and column
  // agree, so a 1 here would mean that characters were counted instead of cells.
  EXPECT_EQ(s.e.view.cur, (pos{1, 2}));
}

TEST(Insert, AClickMovesTheCursorAndIsNotRecorded) {
  Session s;
  s.load({"abc", "def"});
  using namespace corvane::screen;
  Event click{KeyMouse};
  click.Mouse = MousePress;
  // Cells count from 0, so X 1 and Y 1 point at the "e" of "def".
  click.X = 1;
  click.Y = 1;
  // The events go straight into the screen's queue because the click carries coordinates and has
  // to arrive between two typed keys.
  s.scr.input = {Event{KeyRune, U'2'}, Event{KeyRune, U'i'}, Event{KeyRune, U'x'}, click,
                 Event{KeyRune, U'y'}, Event{KeyEscape}};
  // Adds no keys of its own; the call is there to run the loop over the queued events.
  s.type(U"");
  // Only the two typed characters are recorded. With the click in the record, the second round
  // would jump back to the clicked cell.
  EXPECT_EQ(s.e.ses.input.insertRec, (std::vector<Code>{U'x', U'y'}));
  // The first round puts "x" before "abc", then the click moves to the "e" and "y" makes "dyef".
  // The second round types both "x" and "y" where the cursor stands, after that "y", and leaves
  // the first line alone.
  EXPECT_EQ(s.text(), (Text{"xabc", "dyxyef"}));
}

// Keys are plain when the text they insert is known without looking at the buffer. Enter under
// autoindent depends on the line's indent and Tab under expandtab on the column, so neither is
// plain there. After Ctrl-V the next key is taken literally, so both options stop mattering: Tab
// gives a tab and Enter a carriage return. A Ctrl-V with no key after it, or with an arrow, is not
// plain, while an empty list is plain and gives empty text.
TEST(TypedText, PlainOrNot) {
  Editor e;
  const Code ctrlV = CodeCtrl + U'v';
  // The text is compared only for plain rows, so the others leave it empty.
  struct Case {
    std::vector<Code> keys;
    bool autoIndent, expandTab;
    bool plain;
    std::u32string text;
  } cases[] = {
      {{U'a', U'é', CodeEnter, CodeCtrl + U'j', CodeTab}, false, false, true, U"aé\n\n\t"},
      {{ctrlV, CodeTab, ctrlV, CodeEnter, ctrlV, U'x'}, true, true, true, U"\t\rx"},
      {{CodeEnter}, true, false, false, U""},
      {{CodeTab}, false, true, false, U""},
      {{U'a', 31}, false, false, false, U""},
      {{codeOf(corvane::screen::KeyLeft)}, false, false, false, U""},
      {{CodeCtrl + U'w'}, false, false, false, U""},
      {{ctrlV, codeOf(corvane::screen::KeyUp)}, false, false, false, U""},
      {{U'a', ctrlV}, false, false, false, U""},
      {{}, false, false, true, U""},
  };
  for (const auto& c : cases) {
    // One editor serves all the rows, so both options are set each time; otherwise a row would run
    // with those of the row before.
    e.ses.opt.autoIndent = c.autoIndent;
    e.ses.opt.expandTab = c.expandTab;
    const typed t = typedText(e, c.keys);
    EXPECT_EQ(t.plain, c.plain) << toUTF8(c.text);
    if (c.plain) {
      EXPECT_EQ(t.text, c.text);
    }
  }
}

}  // namespace
}  // namespace pembit::vi

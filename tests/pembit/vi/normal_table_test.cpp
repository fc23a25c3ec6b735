// Normal-mode commands, operators and "." as typed through the command loop.
#include "pembit/vi/normal_table.h"

#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi {
namespace {

using testing::KeysCase;
using testing::runCases;
using testing::Session;
using testing::Text;

// Ending of the message that shows which command line reached ex. The text put in front of it is
// the whole line a key built, so "x" + kNotYet says that ZZ built "x" and nothing more.
const std::string kNotYet = ": not an editor command yet";

// A count typed before "." replaces the count in front of the change, while a count typed inside
// the change stays among its keys and multiplies. So 3dw.2. deletes 3 + 3 + 2 = 8 words and leaves
// "i j k", but d3w2. deletes 3 + 2 * 3 = 9 and leaves "j".
TEST(Normal, CountsAndRepeat) {
  // A case gives text, cursor and keys, then the text and cursor expected, with a message and
  // options where needed; positions are line and column from 0. In 5iab{Esc}0.$2. the first two
  // inserts make 20 characters, "$" goes to column 19, and the last insert puts 4 more in front of
  // the final "b". The cursor then rests on the last of those, column 22.
  const KeysCase cases[] = {
      {"x on an empty line is not remembered", {"abc", ""}, {0, 0}, U"xjxk.", {"c", ""}, {0, 0}},
      {"s on an empty line inserts once", {""}, {0, 0}, U"3sab{Esc}", {"ab"}, {0, 1}},
      {"counted insert", {"ab"}, {0, 1}, U"3ix{Esc}", {"axxxb"}, {0, 3}},
      {"dot repeats the insert with its count", {"ab"}, {0, 1}, U"3ix{Esc}.", {"axxxxxxb"}, {0, 5}},
      {"dot with a count of its own", {"ab"}, {0, 1}, U"3ix{Esc}2.", {"axxxxxb"}, {0, 4}},
      {"5i ab then dot and 2.",
       {""},
       {0, 0},
       U"5iab{Esc}0.$2.",
       {"abababababababababa"
        "abab"
        "b"},
       {0, 22}},
      {"3dw then . then 2.", {"a b c d e f g h i j k"}, {0, 0}, U"3dw.2.", {"i j k"}, {0, 0}},
      {"d3w then 2. multiplies", {"a b c d e f g h i j"}, {0, 0}, U"d3w2.", {"j"}, {0, 0}},
      {"2d3w", {"a b c d e f g h"}, {0, 0}, U"2d3w", {"g h"}, {0, 0}},
      {"a register prefix stays with dot", {"1", "2", "3"}, {0, 0}, U"\"add.", {"3"}, {0, 0}},
      {"yy is not remembered", {"abc", "def"}, {0, 0}, U"xjyy.", {"bc", "ef"}, {1, 0}},
      {"undo is not remembered", {"abc"}, {0, 0}, U"xu.", {"bc"}, {0, 0}},
      {"dot before any change", {"abc"}, {0, 1}, U".", {"abc"}, {0, 1}},
      {"a count beyond the cap", {"abc", "d"}, {0, 1}, U"99999999999x", {"a", "d"}, {0, 0}},
      {"a second count beyond the cap", {"a b c"}, {0, 0}, U"9d99999999999w", {""}, {0, 0}},
      {"J joins two", {"a", "b", "c"}, {0, 0}, U"J", {"a b", "c"}, {0, 1}},
      {"1J joins two", {"a", "b", "c"}, {0, 0}, U"1J", {"a b", "c"}, {0, 1}},
      {"3J joins three", {"a", "b", "c", "d"}, {0, 0}, U"3J", {"a b c", "d"}, {0, 3}},
      {"J on the last line", {"a", "b"}, {1, 0}, U"J", {"a", "b"}, {1, 0}},
      {"mA sets no mark", {"a", "b"}, {1, 0}, U"mAk'A", {"a", "b"}, {0, 0}},
      {"marks follow their line", {"x", "  a", "b"}, {1, 2}, U"maggddG'a", {"  a", "b"}, {0, 2}},
      {"ZX does nothing", {"a"}, {0, 0}, U"ZX", {"a"}, {0, 0}},
      {"escape does nothing", {"ab"}, {0, 1}, U"{Esc}", {"ab"}, {0, 1}},
      {"unknown keys change nothing", {"ab"}, {0, 1}, U"vKQ", {"ab"}, {0, 1}, "Q isn't a command"},
      {"a counted motion",
       {"a", "b", "c", "d", "e"},
       {0, 0},
       U"3j",
       Text{"a", "b", "c", "d", "e"},
       {3, 0}},
      {"sticky end of line",
       {"abc", "a", "abcdef"},
       {0, 0},
       U"$jj",
       {"abc", "a", "abcdef"},
       {2, 5}},
  };
  runCases(cases);
}

// Where a span ends in column 0 of a later line, its start decides what goes. From "bar" in "foo
// bar" it stops at that line's end, so "foo " and the line break stay; from inside the indent of "
// foo" it takes the whole line. A change that found nothing to delete differs too: d$ on an empty
// line is remembered for ".", x there is not.
TEST(Normal, Operators) {
  // Counts that delete or switch case are cut to what the line holds: 5X in column 2 takes two
  // characters, and 5x takes the three that are left. r is all or nothing: from column 1 of "abcd"
  // 3rx fits, while 4rx would need a fourth character and leaves the line as it was. The failed
  // put after x is followed by u, which brings back the x; had the put left a step of its own, the
  // text would still be "b".
  const KeysCase cases[] = {
      {"dd on the only line", {"abc"}, {0, 1}, U"dd", {""}, {0, 0}},
      {"3dd with two lines left", {"a", "b", "c"}, {1, 0}, U"3dd", {"a"}, {0, 0}},
      {"dd lands on the first non-blank", {"a", "b", "  c"}, {1, 0}, U"dd", {"a", "  c"}, {1, 2}},
      {"cc keeps the indent with autoindent",
       {"    foo"},
       {0, 5},
       U"ccx{Esc}",
       {"    x"},
       {0, 4},
       "",
       "ai"},
      {"cc without autoindent", {"    foo"}, {0, 5}, U"ccx{Esc}", {"x"}, {0, 0}},
      {"S is cc", {"a", "b"}, {0, 0}, U"2Sx{Esc}", {"x"}, {0, 0}},
      {"dw on an empty line deletes it", {"", "abc"}, {0, 0}, U"dw", {"abc"}, {0, 0}},
      {"dw on the last word of a line keeps the break",
       {"foo bar", "baz"},
       {0, 4},
       U"dw",
       {"foo ", "baz"},
       {0, 3}},
      {"2dw goes on to the next line", {"foo bar", "baz"}, {0, 4}, U"2dw", {"foo "}, {0, 3}},
      {"a span to column 0 from after the indent stops at the line end",
       {"foo bar", "baz"},
       {1, 0},
       U"makwd`a",
       {"foo ", "baz"},
       {0, 3}},
      {"a span to column 0 from the indent takes whole lines",
       {"  foo", "baz"},
       {1, 0},
       U"mak0d`a",
       {"baz"},
       {0, 0}},
      {"d$ on an empty line is remembered", {"", "abc"}, {0, 0}, U"d$j.", {"", ""}, {1, 0}},
      {"D", {"abc def"}, {0, 3}, U"D", {"abc"}, {0, 2}},
      {"C", {"abc def"}, {0, 3}, U"Cx{Esc}", {"abcx"}, {0, 3}},
      {"X", {"abcd"}, {0, 2}, U"5X", {"cd"}, {0, 0}},
      {"X in column 0", {"abcd"}, {0, 0}, U"X", {"abcd"}, {0, 0}},
      {"5x near the end", {"abcdef"}, {0, 3}, U"5x", {"abc"}, {0, 2}},
      {"dh in column 0", {"ab"}, {0, 0}, U"dh", {"ab"}, {0, 0}},
      {"cw changes the word only", {"foo bar"}, {0, 0}, U"cwX{Esc}", {"X bar"}, {0, 0}},
      {"dw takes the blank", {"foo bar"}, {0, 0}, U"dw", {"bar"}, {0, 0}},
      {"dw stops at punctuation", {"a-b_c d"}, {0, 0}, U"dw", {"-b_c d"}, {0, 0}},
      {"dW takes a big word", {"a-b_c d"}, {0, 0}, U"dW", {"d"}, {0, 0}},
      {"letters of any script are word characters",
       {"élan, 世界 x"},
       {0, 0},
       U"dwdwdw",
       {"x"},
       {0, 0}},
      {"yw keeps the cursor", {"foo bar"}, {0, 4}, U"ywP", {"foo barbar"}, {0, 6}},
      {"yb moves to the start", {"foo bar"}, {0, 4}, U"yb", {"foo bar"}, {0, 0}},
      {"yj keeps the cursor", {"abc", "def"}, {0, 2}, U"yj", {"abc", "def"}, {0, 2}},
      {"yk moves up", {"abc", "def"}, {1, 2}, U"yk", {"abc", "def"}, {0, 2}},
      {"Y then p", {"a", "b"}, {0, 0}, U"Yp", {"a", "a", "b"}, {1, 0}},
      {"2p of two lines", {"a", "b"}, {0, 0}, U"yjj2p", {"a", "b", "a", "b", "a", "b"}, {2, 0}},
      {"xp swaps", {"ab"}, {0, 0}, U"xp", {"ba"}, {0, 1}},
      {"p with an empty register",
       {"ab"},
       {0, 0},
       U"p",
       {"ab"},
       {0, 0},
       "E353: Nothing in register \""},
      {"named register", {"ab"}, {0, 0}, U"\"zp", {"ab"}, {0, 0}, "E353: Nothing in register z"},
      {"d into a register and put it", {"ab", "cd"}, {0, 0}, U"\"qdd\"qp", {"cd", "ab"}, {1, 0}},
      {"register typed after the operator", {"ab cd"}, {0, 0}, U"d\"qw$\"qp", {"cdab "}, {0, 4}},
      {"3rx", {"abcd"}, {0, 1}, U"3rx", {"axxx"}, {0, 3}},
      {"4rx changes nothing", {"abcd"}, {0, 1}, U"4rx", {"abcd"}, {0, 1}},
      {"r Enter breaks the line", {"abc"}, {0, 1}, U"r{Enter}", {"a", "c"}, {1, 0}},
      {"r then . repeats with its key", {"abcd"}, {0, 0}, U"ryl.", {"yycd"}, {0, 1}},
      {"~ with a count", {"aBc"}, {0, 0}, U"5~", {"AbC"}, {0, 2}},
      {">> with tabs", {"  foo"}, {0, 0}, U">>", {"\t  foo"}, {0, 3}, "", "sw=8 ts=8"},
      {"<< on blanks", {"   "}, {0, 0}, U"<<", {""}, {0, 0}},
      {"<< on an empty line", {""}, {0, 0}, U"<<", {""}, {0, 0}},
      {">j shifts two lines",
       {"a", "b", "c"},
       {0, 0},
       U">j",
       {"    a", "    b", "c"},
       {0, 4},
       "",
       "sw=4 et"},
      {"2>> then .",
       {"a", "b", "c", "d"},
       {0, 0},
       U"2>>j.",
       {"  a", "    b", "  c", "d"},
       {1, 4},
       "",
       "sw=2 et"},
      {"an operator cancelled with escape", {"ab"}, {0, 0}, U"d{Esc}.", {"ab"}, {0, 0}},
      {"an operator with no motion", {"ab"}, {0, 0}, U"dQ", {"ab"}, {0, 0}, "Q isn't a command"},
      {"! has no shell",
       {"ab"},
       {0, 0},
       U"!!",
       {"ab"},
       {0, 0},
       "E319: Sorry, the command is not available in this version: there is no shell"},
      {"undo puts the cursor back", {"abc", "def"}, {1, 1}, U"ddu", {"abc", "def"}, {1, 1}},
      {"redo", {"abc", "def"}, {1, 1}, U"ddu{^r}", {"abc"}, {0, 1}},
      {"undo with nothing to undo",
       {"abc"},
       {0, 0},
       U"u",
       {"abc"},
       {0, 0},
       "Already at oldest change"},
      {"a failed put leaves no undo step", {"ab"}, {0, 0}, U"x\"zpu", {"ab"}, {0, 0}},
  };
  runCases(cases);
}

// A count before ":" becomes a range covering that many lines from the cursor, so 3: types
// ".,.+2", the current line and two more. It is ordinary prompt text: one Backspace leaves ".,.+",
// and Escape drops it all.
TEST(Normal, PromptAndBuiltCommandLines) {
  // Two Backspaces are needed after ":w": the first erases the "w", the second finds the line
  // empty and closes the prompt. No message is expected there, since no command line was handed
  // on.
  const KeysCase cases[] = {
      {"colon runs ex", {"a"}, {0, 0}, U":foo{Enter}", {"a"}, {0, 0}, "foo" + kNotYet},
      {"a count pre-types a range", {"a"}, {0, 0}, U"3:{Enter}", {"a"}, {0, 0}, ".,.+2" + kNotYet},
      {"the range can be erased", {"a"}, {0, 0}, U"3:{BS}{Enter}", {"a"}, {0, 0}, ".,.+" + kNotYet},
      {"escape cancels", {"a"}, {0, 0}, U"3:{Esc}", {"a"}, {0, 0}},
      {"backspace on an empty prompt cancels", {"a"}, {0, 0}, U":w{BS}{BS}", {"a"}, {0, 0}},
      {"ZZ", {"a"}, {0, 0}, U"ZZ", {"a"}, {0, 0}, "x" + kNotYet},
      {"ZQ", {"a"}, {0, 0}, U"ZQ", {"a"}, {0, 0}, "q!" + kNotYet},
      {"Ctrl-^", {"a"}, {0, 0}, U"{^^}", {"a"}, {0, 0}, "e #" + kNotYet},
      {"&", {"a"}, {0, 0}, U"&", {"a"}, {0, 0}, "s" + kNotYet},
      {"Ctrl-G", {"a", "b"}, {1, 0}, U"{^g}", {"a", "b"}, {1, 0}, "\"[No Name]\" 2 lines --100%--"},
  };
  runCases(cases);
}

// Counts far beyond any text: capped, refused with a message, or cut to the
// text there is, and never a half-done change.
TEST(Normal, HugeCounts) {
  // Expected where a count would make new text: a put, an insert, an opened line. For i and o the
  // text typed once stays and only the repeats are refused, so the insert still leaves "x" and the
  // o still leaves its one empty line.
  const std::string tooLong = "E1240: Resulting text too long";
  // The ":" case shows the cap: the range ends in 99999998, one less than the count, so the count
  // was held at 99999999. The d case multiplies two such counts, about 10^16, which needs more
  // than 32 bits before it is cut to the three lines there are.
  const KeysCase cases[] = {
      {"J", {"a", "b", "c"}, {0, 0}, U"99999999999J", {"a b c"}, {0, 3}},
      {"~", {"ab"}, {0, 0}, U"99999999999~", {"AB"}, {0, 1}},
      {"r", {"ab"}, {0, 0}, U"99999999999rx", {"ab"}, {0, 0}},
      {">>", {"a", "b"}, {0, 0}, U"99999999999>>", {" a", " b"}, {0, 1}, "", "sw=1 et"},
      {"p", {"ab"}, {0, 0}, U"yl99999999999p", {"ab"}, {0, 0}, tooLong},
      {"dd", {"a", "b"}, {0, 0}, U"99999999999dd", {""}, {0, 0}},
      {"d with a huge second count",
       {"a", "b", "c"},
       {0, 0},
       U"99999999999d99999999999j",
       {""},
       {0, 0}},
      {"i", {""}, {0, 0}, U"99999999999ix{Esc}", {"x"}, {0, 0}, tooLong},
      {"o with nothing typed", {"a"}, {0, 0}, U"99999999999o{Esc}", {"a", ""}, {1, 0}, tooLong},
      {".", {"abcdef"}, {0, 0}, U"x99999999999.", {""}, {0, 0}},
      {"u and redo", {"abc"}, {0, 0}, U"xx99999999999u99999999999{^r}", {"c"}, {0, 0}},
      {":", {"a"}, {0, 0}, U"99999999999:{Enter}", {"a"}, {0, 0}, ".,.+99999998" + kNotYet},
  };
  runCases(cases);
}

// The leading 3 is kept apart in dotCount so that a count before "." can take its place. The
// register and the inner 2 stay in the key list, in the order typed.
TEST(Normal, RemembersTheKeysOfTheChangeForDot) {
  Session s;
  s.load({"a b c d e f g h", "xyz"});
  s.type(U"3\"bd2w");
  EXPECT_EQ(s.e.ses.input.dot, (std::vector<Code>{U'"', U'b', U'd', U'2', U'w'}));
  EXPECT_EQ(s.e.ses.input.dotCount, 3);
  // Both counts applied: 3 * 2 = 6 words, each with the blank after it, went into register b.
  EXPECT_EQ(s.e.getReg(U'b').text, "a b c d e f ");
  // A later change replaces it; a repeat leaves it alone.
  s.type(U"jx.");
  EXPECT_EQ(s.e.ses.input.dot, (std::vector<Code>{U'x'}));
  // The repeat works by queueing the remembered keys. A key left in the queue, or the replaying
  // flag left set, would change how the next typed command is read.
  EXPECT_TRUE(s.e.ses.input.queue.empty());
  EXPECT_FALSE(s.e.ses.input.replaying);
}

// "." puts its keys in front of those already queued and has to tell the two apart when it tidies
// up. Clearing the whole queue would lose the "l", and the cursor would stay in column 0.
TEST(Normal, DotDropsOnlyTheKeysItQueued) {
  Session s;
  s.load({"abcdef"});
  s.type(U"x");
  // Keys already waiting survive the repeat; "x" reads none of the replayed
  // keys beyond its own.
  s.e.ses.input.queue = {U'.', U'l'};
  // With no new keys the command loop runs on the queue alone: "." deletes the "b" that the first
  // x left in front, then "l" moves.
  s.type(U"");
  EXPECT_EQ(s.text(), (Text{"cdef"}));
  EXPECT_EQ(s.e.view.cur.col, 1);  // the waiting "l" ran after the repeat
}

// The last row is read after the input has run out, so it still holds the prompt as drawn while
// waiting for a key.
TEST(Normal, ColonShowsThePreTypedRange) {
  Session s(30, 5);
  s.load({"a"});
  s.type(U"3:");  // the input ends while the prompt waits
  EXPECT_EQ(s.scr.row(4), ":.,.+2");
  // Running out of input leaves the prompt without Enter or Escape, and the flag must be reset on
  // that way out as well.
  EXPECT_FALSE(s.e.ses.cmdActive);
}

// Two presses must give exactly two syncs: the second is not merged with the first, and the
// ordinary drawing in between adds none.
TEST(Normal, CtrlLSyncsTheScreen) {
  Session s;
  s.load({"a"});
  s.type(U"{^l}{^l}");
  EXPECT_EQ(s.scr.syncs, 2);
}

// The fake screen starts out unable to suspend, so the first Ctrl-Z only leaves a message. Once it
// can, the same key suspends one time and the old message is gone from the last row.
TEST(Normal, CtrlZSuspendsWhereTheTerminalCan) {
  Session s(40, 5);
  s.load({"a"});
  s.type(U"{^z}");
  EXPECT_EQ(s.scr.row(4), "this terminal cannot suspend the editor");
  s.scr.canSuspend = true;
  s.type(U"{^z}");
  EXPECT_EQ(s.scr.suspends, 1);
  EXPECT_EQ(s.scr.row(4), "");
}

TEST(Normal, ScrollKeysMoveTheView) {
  // Each pair scrolls forward and then back. The counts in the last pair match, because a view
  // moved down 3 lines needs 3 lines up to reach the top again.
  const std::pair<std::u32string, std::u32string> keys[] = {
      {U"{PgDn}", U"{PgUp}"}, {U"{^f}", U"{^b}"}, {U"{^d}", U"{^u}"}, {U"3{^e}", U"3{^y}"}};
  for (const auto& [forward, back] : keys) {
    SCOPED_TRACE(toUTF8(forward));
    Session s(40, 10);
    Text text;
    // Fifty lines on a ten-row screen leave room for a full page forward, so the way back is not
    // shortened by the end of the text.
    for (int i = 0; i < 50; ++i) text.push_back("line " + std::to_string(i));
    s.load(text);
    s.type(forward);
    EXPECT_GT(s.e.view.top, 0);
    EXPECT_GE(s.e.view.cur.line, s.e.view.top);
    s.type(back);
    EXPECT_EQ(s.e.view.top, 0);
    EXPECT_EQ(s.text(), text);
  }
}

TEST(Normal, PutOverTheLimitChangesNothing) {
  Session s;
  s.load({"ab"});
  // The register is filled directly with 3 << 20 = 3145728 characters. Four copies make 12582912,
  // and it is this total that is refused, before the first copy goes in.
  s.e.ses.registers.regs[U'a'] = reg{std::string(3 << 20, 'x'), false};
  s.type(U"4\"ap");
  EXPECT_EQ(s.text(), (Text{"ab"}));
  EXPECT_EQ(s.e.ses.message.msg, "E1240: Resulting text too long");
  EXPECT_TRUE(s.e.ses.message.err);
  // Loading leaves the undo list empty, so an entry here could only come from the refused put.
  EXPECT_TRUE(s.e.doc().buf.undoList().empty());
}

TEST(Normal, CtrlVWithAnyKeyAfterACommand) {
  // Ctrl-V is no command; "r" takes the key after it literally.
  Session s;
  s.load({"abc"});
  // The first Ctrl-V does nothing, so the "r" behind it is a command. It puts a real Escape over
  // the "a"; then "l" moves on and the second "r" turns the "b" into a line break, as it would for
  // Enter without Ctrl-V.
  s.type(U"{^v}r{^v}{Esc}lr{^v}{Enter}");
  EXPECT_EQ(s.text(), (Text{"\x1b", "c"}));
  EXPECT_EQ(s.e.view.cur, (pos{1, 0}));
}

// The mode has to remember each character it types over, and also where it had nothing to type
// over. Rxyz on "abcd" gives "xyzd" and two Backspaces bring back "c" and "b"; on "a", the "y" of
// Rxy was appended, so Backspace removes it.
TEST(Normal, ReplaceMode) {
  // Repeats carry on where the last one ended: 3Rxy covers columns 0 to 5 and leaves "gh". Enter
  // uses up no character, so in "abc" the "c" moves to the new line and the "y" goes over it
  // there.
  const KeysCase cases[] = {
      {"R types over", {"abcd"}, {0, 0}, U"Rxy{Esc}", {"xycd"}, {0, 1}},
      {"R past the line's end appends", {"ab"}, {0, 1}, U"Rxyz{Esc}", {"axyz"}, {0, 3}},
      {"Backspace gives back what was replaced", {"abcd"}, {0, 0}, U"Rxyz{BS}{BS}{Esc}", {"xbcd"}, {0, 0}},
      {"Backspace before the start only moves", {"abcd"}, {0, 2}, U"R{BS}x{Esc}", {"axcd"}, {0, 1}},
      {"Backspace takes back what was appended", {"a"}, {0, 0}, U"Rxy{BS}{Esc}", {"x"}, {0, 0}},
      {"a count types the text again", {"abcdefgh"}, {0, 0}, U"3Rxy{Esc}", {"xyxyxygh"}, {0, 5}},
      {"dot repeats it", {"abcdef"}, {0, 0}, U"Rxy{Esc}l.", {"xyxyef"}, {0, 3}},
      {"Enter breaks the line without replacing", {"abc"}, {0, 1}, U"Rx{Enter}y{Esc}", {"ax", "y"}, {1, 0}},
      {"Backspace over the line break joins again", {"abc"}, {0, 1}, U"Rx{Enter}{BS}{Esc}", {"axc"}, {0, 1}},
      {"one undo step", {"abc"}, {0, 0}, U"Rxy{Esc}u", {"abc"}, {0, 0}},
  };
  runCases(cases);
}

TEST(Normal, ReplaceModeShowsItself) {
  Session s;
  s.load({"abc"});
  s.type(U"Rx");  // the frame before the next key
  EXPECT_EQ(s.scr.row(9), "-- REPLACE --");
  EXPECT_FALSE(s.e.ses.replacing);  // the input's end left the mode
  // A plain insert after the broken-off R. A replacing flag still set would make the last row say
  // REPLACE here.
  s.type(U"iy");
  EXPECT_EQ(s.scr.row(9), "-- INSERT --");
}

// U puts back the line as it was when the cursor last came onto it. In xjkU the cursor leaves and
// returns, so "bc" is the new starting point and U changes nothing. U is itself a change: u takes
// it back, and a second U swaps the two states again.
TEST(Normal, LineUndo) {
  const KeysCase cases[] = {
      {"U gives the line back", {"abc", "d"}, {0, 0}, U"xxU", {"abc", "d"}, {0, 0}},
      {"a second U undoes the first", {"abc", "d"}, {0, 0}, U"xxUU", {"c", "d"}, {0, 0}},
      {"u undoes U", {"abc", "d"}, {0, 0}, U"xxUu", {"c", "d"}, {0, 0}},
      {"U after an insert", {"ab"}, {0, 1}, U"ixy{Esc}U", {"ab"}, {0, 1}},
      {"leaving the line forgets", {"abc", "d"}, {0, 0}, U"xjkU", {"bc", "d"}, {0, 0}},
      {"a change of other lines forgets", {"abc", "d"}, {0, 0}, U"x>jU", {"  bc", "  d"}, {0, 2}, "", "sw=2 et"},
      {"the line the cursor came onto", {"a", "bcd"}, {0, 0}, U"jxxkxjU", {"", "d"}, {1, 0}},
  };
  runCases(cases);
}

// The match must be a whole word: from the first "foo", "*" passes "foobar" at column 8 and lands
// on column 15. "#" in the middle of a word goes to the one before, not to the start of its own.
// Columns count characters, not bytes, so the second "café" is at 10 although "é" takes two bytes.
TEST(Normal, WordUnderTheCursor) {
  const KeysCase cases[] = {
      {"* skips what only holds the word", {"foo bar foobar foo"}, {0, 1}, U"*", {"foo bar foobar foo"}, {0, 15}},
      {"# back to the start of a word", {"foo bar foo baz"}, {0, 10}, U"#", {"foo bar foo baz"}, {0, 0}},
      {"* from before a word takes that word", {"- foo foo"}, {0, 0}, U"*", {"- foo foo"}, {0, 6}},
      {"n repeats it", {"foo x foo y foo"}, {0, 0}, U"*n", {"foo x foo y foo"}, {0, 12}},
      {"* goes round the end", {"foo x", "foo"}, {1, 0}, U"*", {"foo x", "foo"}, {0, 0},
       "search hit BOTTOM, continuing at TOP"},
      {"a count", {"a a a a"}, {0, 0}, U"2*", {"a a a a"}, {0, 4}},
      {"d* deletes up to the next one", {"ab x ab"}, {0, 0}, U"d*", {"ab"}, {0, 0}},
      {"no word", {"a  -"}, {0, 1}, U"*", {"a  -"}, {0, 1}, "E348: No string under cursor"},
      {"a word ending beyond ASCII", {"café cafe café"}, {0, 0}, U"*", {"café cafe café"}, {0, 10}},
  };
  runCases(cases);
}

// After three dd, register 1 holds "c", 2 holds "b" and 3 holds "a". Each "." takes the next
// number instead of repeating the keys as typed, which gives "d", "c", "b", "a". With u in
// between, the same walk shows the deletions one at a time and stops at "a".
TEST(Normal, NumberedPutsWalkOnWhenRepeated) {
  const KeysCase cases[] = {
      {"\"1p..", {"a", "b", "c", "d"}, {0, 0}, U"dddddd\"1p..", {"d", "c", "b", "a"}, {3, 0}},
      {"\"1pu.u.", {"a", "b", "c", "d"}, {0, 0}, U"dddddd\"1pu.u.", {"d", "a"}, {1, 0}},
      {"a named register stays", {"a", "b"}, {0, 0}, U"\"xyy\"xp..", {"a", "a", "a", "a", "b"}, {3, 0}},
  };
  runCases(cases);
}

// A key that is no command rings the bell and names itself; what was given
// with it (a count, an operator, a register) goes, and so do the keys that
// had arrived behind it. Keys typed after it run.
TEST(Normal, UnknownKeys) {
  struct unknownCase {
    const char* name;
    std::u32string keys;
    Text want;
    std::string msg;
  };
  // Where a command follows the unknown key, the message expected is that command's: x leaves
  // none, so the naming message must be gone by then. 3Qx deletes one character, not three, and
  // dQx deletes one because the waiting d was dropped.
  const unknownCase cases[] = {
      {"as a command", U"Q", {"abcd"}, "Q isn't a command"},
      {"the count goes with it", U"3Qx", {"bcd"}, ""},
      {"as an operator's motion: the operator goes", U"dQx", {"bcd"}, ""},
      {"the register goes with it", U"\"aQ\"ap", {"abcd"}, "E353: Nothing in register a"},
      {"a control key", U"{^a}", {"abcd"}, "Ctrl-A isn't a command"},
      {"a special key", U"{F5}", {"abcd"}, "F5 isn't a command"},
      {"Tab", U"{Tab}", {"abcd"}, "Tab isn't a command"},
      {"after a count", U"2{^a}", {"abcd"}, "Ctrl-A isn't a command"},
  };
  for (const unknownCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.load({"abcd"});
    s.type(c.keys);
    EXPECT_EQ(s.text(), c.want);
    EXPECT_EQ(s.e.ses.message.msg, c.msg);
    // Exactly one ring for one unknown key. The register case also ends in a failed put, which
    // must not add a second.
    EXPECT_EQ(s.scr.bells, (std::vector<corvane::screen::BellKind>{corvane::screen::BellKind::audible}));
  }
}

TEST(Normal, UnknownKeyDropsWhatWasTypedAhead) {
  Session s;
  s.load({"abcd"});
  s.scr.typeAhead = true;  // the keys after Q had already arrived
  // Both x are waiting when Q is refused and go with it, so the line stays whole. Without
  // typeAhead the same keys would run, as 3Qx does in the cases above.
  s.type(U"Qxx");
  EXPECT_EQ(s.text(), (Text{"abcd"}));
  EXPECT_EQ(s.e.ses.message.msg, "Q isn't a command");
  EXPECT_TRUE(s.e.ses.message.err);
  s.type(U"x");  // typed afterwards
  EXPECT_EQ(s.text(), (Text{"bcd"}));
  // A paste behind it is text all the same: it goes in whole.
  s.type(U"Qx{Paste}yz{/Paste}");
  // The x waiting behind Q is dropped, or the "b" would be gone. The paste survives and is put
  // after the cursor, which stands on that "b".
  EXPECT_EQ(s.text(), (Text{"byzcd"}));
}

TEST(Normal, FlashInsteadOfTheBell) {
  Session s;
  s.load({"abcd"});
  s.e.ses.opt.flash = true;
  s.type(U"Q");
  // The flash takes the place of the sound: one visual bell, with no audible one beside it.
  EXPECT_EQ(s.scr.bells, (std::vector<corvane::screen::BellKind>{corvane::screen::BellKind::visual}));
}


}  // namespace
}  // namespace pembit::vi

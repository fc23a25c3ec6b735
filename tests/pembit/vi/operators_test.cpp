// The text primitives that operators, insert mode and ex commands share.
#include "pembit/vi/operators.h"

#include <gtest/gtest.h>

#include "pembit/text/testing.h"

namespace pembit::vi {
namespace {

using Text = std::vector<std::string>;

// Calls the text primitives directly on an editor, without the command loop, and checks the
// resulting text, cursor and undo history. A Fixture owns that editor, loaded with the given lines
// and with the cursor where the test wants it. Registers, options and waiting keys are placed in
// e.ses before the call that reads them. Positions are line and column counted from 0, and a
// characterwise range stops before its end column. Primitives that return a bool report false when
// they change nothing, and several tests then check that no undo step appeared.
struct Fixture {
  // Chosen for a braced list of literals. Tables that hold a Text, or tests that spell out
  // Text{...}, use the other constructor.
  explicit Fixture(std::initializer_list<const char*> text, pos at = {}) {
    e.loadReset(linesOf(text));
    e.view.cur = at;
  }
  explicit Fixture(const Text& text, pos at = {}) {
    std::vector<Line> lines;
    // Decoding here is what makes columns count characters rather than UTF-8 bytes.
    for (const auto& t : text) lines.emplace_back(fromUTF8(t));
    e.loadReset(lines);
    e.view.cur = at;
  }
  // The one-argument textOf turns the whole buffer back into UTF-8 strings. It is a different
  // overload from the ranged textOf tested below.
  Text text() const { return textOf(e.lines()); }
  Editor e;
};

TEST(TextOf, Ranges) {
  Fixture f({"abc", "déf", "", "ghi"});
  struct Case {
    pos start, end;
    bool linewise;
    std::string want;
  } cases[] = {
      {{0, 1}, {0, 3}, false, "bc"},
      {{0, 1}, {1, 2}, false, "bc\ndé"},
      {{0, 3}, {3, 0}, false, "\ndéf\n\n"},
      {{1, 0}, {3, 99}, false, "déf\n\nghi"},  // an end past the line's length takes all of it
      {{1, 2}, {2, 0}, true, "déf\n\n"},
      {{2, 0}, {2, 0}, false, ""},
  };
  for (const auto& c : cases) {
    const reg r = textOf(f.e, c.start, c.end, c.linewise);
    EXPECT_EQ(r.text, c.want) << c.start.line << "," << c.start.col;
    EXPECT_EQ(r.linewise, c.linewise);
  }
}

TEST(DeleteText, CharacterwiseJoinsTheEndsAndLinewiseRemovesLines) {
  Fixture f({"one", "two", "three"});
  // Keeps "o" from before the start and "ree" from column 2 of "three", and joins them into one
  // line.
  deleteText(f.e, {0, 1}, {2, 2}, false);
  EXPECT_EQ(f.text(), (Text{"oree"}));
  Fixture g({"one", "two", "three"});
  deleteText(g.e, {0, 2}, {1, 0}, true);
  EXPECT_EQ(g.text(), (Text{"three"}));
  // The buffer never has fewer than one line.
  deleteText(g.e, {0, 0}, {0, 0}, true);
  EXPECT_EQ(g.text(), (Text{""}));
}

#ifndef PEMBIT_SANITIZED
// Deletions spread over a line of 20 MB, each a command of its own that the
// history keeps: what they hold together grows with the changes, not by a
// copy of the line each, and undoing them all gives the line back.
TEST(DeleteText, EditsOfAHugeLineKeepTheHistorySmall) {
  constexpr std::size_t kSize = 20'000'000;
  std::string bytes(kSize, 'a');
  // A cycle of 23 letters makes neighbours differ, so a deletion one column off shows up in the
  // comparison with the model.
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  Fixture f({""});
  const Line original = Line::fromLatin1(bytes);
  f.e.loadReset({&original, 1});
  std::string model = bytes;
  constexpr std::int64_t kEdits = 300;
  // Measured after the line, the original and the model are all in memory, so the difference comes
  // from the edits.
  const double before = residentBytes();
  for (std::int64_t k = 0; k < kEdits; ++k) {
    // Scatters the deletions: 0, 7919993, 15839986, then 23759979 wraps round to 3760279. The
    // modulus is kEdits short of the size because the line loses a character each time; at + 1
    // thus stays inside it to the end.
    const std::int64_t at = static_cast<std::int64_t>((static_cast<std::size_t>(k) * 7'919'993) % (kSize - kEdits));
    // Opens a separate undo step for each deletion, which undoChange(kEdits) below relies on to
    // get back to the start.
    f.e.doc().buf.beginCommand();
    deleteText(f.e, {0, at}, {0, at + 1}, false);
    model.erase(static_cast<std::size_t>(at), 1);
  }
  // Below the 20 MB of the line itself, so even one full copy kept by the history would fail.
  EXPECT_LT(residentBytes() - before, 16e6);  // a copy a change would be 6 GB
  EXPECT_EQ(toUTF8(f.e.line(0)), model);
  f.e.undoChange(kEdits);
  EXPECT_TRUE(f.e.line(0) == original);
}
#endif

TEST(DeleteText, KeepsTheIdentitiesOfLinesOutsideTheRange) {
  Fixture f({"a", "b", "c", "d"});
  const auto before = f.e.doc().buf.id(0), after = f.e.doc().buf.id(3);
  deleteText(f.e, {1, 0}, {2, 1}, false);
  EXPECT_EQ(f.e.doc().buf.id(0), before);
  EXPECT_EQ(f.e.doc().buf.id(2), after);
}

TEST(InsertText, ReturnsThePositionAfterTheText) {
  // Text that ends in a line feed leaves the position at the start of the line after it: "1\n2\n"
  // at (1,0) adds two lines and returns (3,0), in front of "de". Empty text returns the position
  // it was given.
  struct Case {
    std::u32string text;
    pos at;
    Text want;
    pos after;
  } cases[] = {
      {U"XY", {0, 1}, {"aXYbc", "de"}, {0, 3}},
      {U"X\nY", {0, 1}, {"aX", "Ybc", "de"}, {1, 1}},
      {U"\n", {0, 3}, {"abc", "", "de"}, {1, 0}},
      {U"1\n2\n", {1, 0}, {"abc", "1", "2", "de"}, {3, 0}},
      {U"", {1, 2}, {"abc", "de"}, {1, 2}},
  };
  for (const auto& c : cases) {
    Fixture f({"abc", "de"});
    // The view type picks the overload: this one takes decoded text, while register text goes in
    // as UTF-8 through std::string_view.
    EXPECT_EQ(insertText(f.e, c.at, std::u32string_view(c.text)), c.after) << toUTF8(c.text);
    EXPECT_EQ(f.text(), c.want) << toUTF8(c.text);
  }
}

TEST(InsertText, RegisterTextKeepsRawBytes) {
  Fixture f({"ab"});
  const std::u32string raw{U'x', RawByteFirst + 0x7F};
  Fixture g(Text{toUTF8(raw)});
  // The raw byte counts as one column, so the range ends at 2. From here the code has gone through
  // UTF-8 into the buffer and out into a register, and must survive the insertion too.
  const reg r = textOf(g.e, {0, 0}, {0, 2}, false);
  insertText(f.e, {0, 1}, std::string_view(r.text));
  EXPECT_EQ(f.e.line(0), (std::u32string{U'a', U'x', RawByteFirst + 0x7F, U'b'}));
}

TEST(Put, PositionsAndCursor) {
  // The cursor rule depends on the text. Characters within one line leave it on the last one put,
  // text with a line feed leaves it at the start of the insertion, and linewise text leaves it on
  // the first non-blank of the first new line. If that line is all blanks, as with "   ", it is
  // the last column, 2.
  struct Case {
    const char* name;
    reg r;
    std::int64_t count;
    bool before;
    pos at;
    Text want;
    pos cur;
  } cases[] = {
      {"p characterwise", {"xy", false}, 1, false, {0, 0}, {"axyb", "  cd", ""}, {0, 2}},
      {"P characterwise", {"xy", false}, 1, true, {0, 1}, {"axyb", "  cd", ""}, {0, 2}},
      {"p at the end", {"xy", false}, 2, false, {0, 1}, {"abxyxy", "  cd", ""}, {0, 5}},
      {"p on an empty line", {"xy", false}, 1, false, {2, 0}, {"ab", "  cd", "xy"}, {2, 1}},
      {"P with a line feed", {"x\ny", false}, 1, true, {0, 1}, {"ax", "yb", "  cd", ""}, {0, 1}},
      {"p linewise",
       {"  l1\nl2\n", true},
       2,
       false,
       {0, 1},
       {"ab", "  l1", "l2", "  l1", "l2", "  cd", ""},
       {1, 2}},
      {"P linewise", {"k\n", true}, 1, true, {1, 3}, {"ab", "k", "  cd", ""}, {1, 0}},
      {"p linewise blanks", {"   \n", true}, 1, false, {1, 0}, {"ab", "  cd", "   ", ""}, {2, 2}},
  };
  for (const auto& c : cases) {
    Fixture f(Text{"ab", "  cd", ""}, c.at);
    // The calls below pass 0 as the register name, which stands for this unnamed register.
    f.e.ses.registers.regs[U'"'] = c.r;
    EXPECT_TRUE(put(f.e, 0, c.count, c.before)) << c.name;
    EXPECT_EQ(f.text(), c.want) << c.name;
    EXPECT_EQ(f.e.view.cur, c.cur) << c.name;
  }
}

TEST(Put, EmptyRegistersAndTheSizeLimit) {
  Fixture f({"ab"});
  EXPECT_FALSE(put(f.e, 0, 1, false));
  EXPECT_EQ(f.e.ses.message.msg, "E353: Nothing in register \"");
  EXPECT_TRUE(f.e.ses.message.err);
  EXPECT_FALSE(put(f.e, U'q', 1, false));
  EXPECT_EQ(f.e.ses.message.msg, "E353: Nothing in register q");

  // Four copies come to 12582912 characters, over the limit of 10485760.
  f.e.ses.registers.regs[U'a'] = reg{std::string(3 << 20, 'x'), false};
  EXPECT_FALSE(put(f.e, U'a', 4, false));
  EXPECT_EQ(f.e.ses.message.msg, kTextTooLong);
  EXPECT_TRUE(f.e.doc().buf.undoList().empty());  // nothing changed, no undo step
  // A huge count is refused before anything is multiplied out.
  EXPECT_FALSE(put(f.e, U'a', 99999999, false));

  f.e.ses.registers.regs[U'b'] = reg{std::string(2097152, 'y'), false};
  EXPECT_TRUE(put(f.e, U'b', 5, false));  // exactly the limit
  // The limit applies to the text being put, 5 * 2097152 = 10485760. The two characters already
  // there are not counted against it, so the line may end up longer.
  EXPECT_EQ(f.e.line(0).size(), 2u + 10485760u);
}

TEST(ReplaceChars, KeysAndLimits) {
  using corvane::screen::CodeCtrl;
  using corvane::screen::CodeEnter;
  using corvane::screen::CodeEscape;
  // The count must fit in the line: from column 1 of "abcd" three characters remain, so 3 works
  // and 4 is refused outright. A line break replaces the whole run with a single break, so Ctrl-J
  // with 2 removes "bc" and leaves "a" and "d".
  struct Case {
    std::vector<Code> keys;
    std::int64_t count;
    bool ok;
    Text want;
    pos cur;
  } cases[] = {
      {{U'x'}, 3, true, {"axxx"}, {0, 3}},
      {{U'x'}, 4, false, {"abcd"}, {0, 1}},
      {{CodeEscape}, 1, false, {"abcd"}, {0, 1}},
      {{CodeCtrl + U'v', CodeEscape},
       1,
       true,
       {"a\x1b"
        "cd"},
       {0, 1}},
      {{CodeEnter}, 1, true, {"a", "cd"}, {1, 0}},
      {{CodeCtrl + U'j'}, 2, true, {"a", "d"}, {1, 0}},
      {{corvane::screen::codeOf(corvane::screen::KeyUp)}, 1, false, {"abcd"}, {0, 1}},
  };
  for (const auto& c : cases) {
    Fixture f({"abcd"}, {0, 1});
    // replaceChars reads its replacement key itself, so the keys have to be waiting before the
    // call.
    f.e.ses.input.queue.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(replaceChars(f.e, c.count), c.ok) << c.keys[0];
    EXPECT_EQ(f.text(), c.want) << c.keys[0];
    EXPECT_EQ(f.e.doc().buf.undoList().size(), c.ok ? 1u : 0u) << c.keys[0];  // a refusal is no step
    EXPECT_EQ(f.e.view.cur, c.cur) << c.keys[0];
  }
}

TEST(Join, Spacing) {
  // A join adds one space, or two after ".", "?" or "!". It adds none before ")", next to an empty
  // line or after an existing trailing blank. The cursor goes to where the last line was attached:
  // "a?  b c!" is 8 long, hence column 8. For "foo" and an empty line that is 3, one past the last
  // character, so join itself does not pull it back.
  struct Case {
    Text lines;
    std::int64_t count;
    std::string want;
    std::int64_t col;
  } cases[] = {
      {{"foo.", "   bar"}, 2, "foo.  bar", 4},
      {{"foo", ")"}, 2, "foo)", 3},
      {{"foo", ""}, 2, "foo", 3},
      {{"foo ", "\tbar"}, 2, "foo bar", 4},
      {{"", "bar"}, 2, "bar", 0},
      {{"a?", "b", "c!", "d"}, 4, "a?  b c!  d", 8},
      {{"a", "b", "c"}, 99, "a b c", 3},
  };
  for (const auto& c : cases) {
    Fixture f(c.lines);
    EXPECT_TRUE(join(f.e, c.count)) << c.want;
    EXPECT_EQ(f.text(), (Text{c.want}));
    EXPECT_EQ(f.e.view.cur.col, c.col) << c.want;
  }
  // With no line below there is nothing to join, and the refusal must not leave an undo step.
  Fixture last({"a", "b"}, {1, 0});
  EXPECT_FALSE(join(last.e, 2));
  EXPECT_TRUE(last.e.doc().buf.undoList().empty());
}

TEST(ToggleCase, OnlyTheSimpleMappings) {
  // Each character and what "~" makes of it: ß has no simple upper-case
  // mapping, ǆ goes to Ǆ (not the title case ǅ), ſ and ı to plain S and I.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {{"ß", "ß"}, {"ẞ", "ß"}, {"ǆ", "Ǆ"}, {"Ǆ", "ǆ"}, {"ſ", "S"},
               {"ı", "I"}, {"𐐨", "𐐀"}, {"𐐀", "𐐨"}, {"ǅ", "Ǆ"}};
  for (const auto& c : cases) {
    // One code point fills the line, so a count of 1 converts it whole, even for characters beyond
    // the 16-bit range.
    Fixture f({c.in});
    EXPECT_TRUE(toggleCase(f.e, 1)) << c.in;
    EXPECT_EQ(toUTF8(f.e.line(0)), c.want) << c.in;
  }
}

TEST(ToggleCase, UnicodeSimpleMapping) {
  Fixture f({"aBc", "éǅ-1", ""});
  f.e.view.cur = {0, 0};
  EXPECT_TRUE(toggleCase(f.e, 5));
  EXPECT_EQ(f.e.line(0), U"AbC");
  EXPECT_EQ(f.e.view.cur.col, 2);
  f.e.view.cur = {1, 0};
  EXPECT_TRUE(toggleCase(f.e, 1));
  EXPECT_EQ(f.e.view.cur.col, 1);
  // Carries on from column 1, where the previous call left the cursor.
  EXPECT_TRUE(toggleCase(f.e, 3));
  // The title-case ǅ is not Lu, so it goes to its upper-case form; "-" has
  // no mapping.
  EXPECT_EQ(toUTF8(f.e.line(1)), "ÉǄ-1");
  EXPECT_EQ(f.e.view.cur.col, 3);
  f.e.view.cur = {2, 0};
  const auto steps = f.e.doc().buf.undoList().size();
  // Opening a command is not enough to create a step: the list must keep its size when the empty
  // line gives nothing to change.
  f.e.doc().buf.beginCommand();
  EXPECT_FALSE(toggleCase(f.e, 1));
  EXPECT_EQ(f.e.doc().buf.undoList().size(), steps);
}

TEST(Shift, Indentation) {
  // The indent is measured as a width and then rebuilt. A tab and four spaces at ts=8 are 12 wide;
  // adding 4 gives 16, written as two tabs. With expandtab, 10 less 4 becomes six spaces. A width
  // cannot drop below 0, and an empty line gains no indent when shifted right.
  struct Case {
    const char* line;
    std::int64_t sw, ts;
    bool expand, right;
    std::string want;
  } cases[] = {
      {"  foo", 8, 8, false, true, "\t  foo"},
      {"\tfoo", 4, 8, false, true, "\t    foo"},
      {"\t    foo", 4, 8, false, true, "\t\tfoo"},
      {"\t  foo", 4, 8, true, false, "      foo"},
      {" \t foo", 8, 8, false, false, " foo"},
      {"   ", 8, 8, false, false, ""},
      {"", 8, 8, false, true, ""},
      {"foo", 8, 8, false, false, "foo"},
  };
  for (const auto& c : cases) {
    Fixture f({c.line});
    f.e.ses.opt.shiftWidth = c.sw;
    f.e.ses.opt.tabStop = c.ts;
    f.e.ses.opt.expandTab = c.expand;
    shift(f.e, 0, 0, 1, c.right);
    EXPECT_EQ(toUTF8(f.e.line(0)), c.want) << c.line;
  }
  Fixture g({"a", "  b", "c"});
  g.e.ses.opt.shiftWidth = 2;
  g.e.ses.opt.expandTab = true;
  shift(g.e, 0, 1, 2, true);
  EXPECT_EQ(g.text(), (Text{"    a", "      b", "c"}));
  EXPECT_EQ(g.e.view.cur, (pos{0, 4}));
}

}  // namespace
}  // namespace pembit::vi

// The command line: the front of the interpreter, addresses and ranges.
#include "ex_testing.h"

namespace pembit {
namespace {

// Feeds command lines to the interpreter and checks the text, cursor and message or output that
// come back, mostly on these ten lines. Tables of commands go through check, which reloads the
// buffer for each row; tests whose commands depend on earlier ones call load once and then run in
// sequence. Name lookup, delimiter splitting and register-and-count parsing are called directly,
// and the last test compares the entry points Ex and ex.
const std::vector<const char*> kTen = {"one", "  two", "three", "\tfour", "five",
                                       "six", "seven", "eight", "nine",   "ten"};

TEST_F(ExTest, EmptyLinesAndCommentsDoNothing) {
  // Column 1 has to survive: a bare address would move the cursor to the first nonblank, column 0
  // of "five". The quote starts a comment, so the delete after it must not run.
  check({
      {kTen, {4, 1}, "", {}, {4, 1}, ""},
      {kTen, {4, 1}, ":: \t:", {}, {4, 1}, ""},
      {kTen, {4, 1}, "\"1,$d", {}, {4, 1}, ""},
      {kTen, {4, 1}, " :\"d", {}, {4, 1}, ""},
  });
}

TEST_F(ExTest, BareAddressesGoToALine) {
  check({
      {kTen, {6, 2}, "3", {}, {2, 0}, ""},
      {kTen, {6, 2}, "2", {}, {1, 2}, ""},
      {kTen, {6, 2}, "::  4", {}, {3, 1}, ""},
      {kTen, {6, 2}, "0", {}, {0, 0}, ""},
      {kTen, {6, 2}, "$", {}, {9, 0}, ""},
      {kTen, {6, 2}, "11", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "$+1", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "1-5", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "99999999999999999999", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "1+99999999999999999999", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "9223372036854775807+1", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "99999999999999999999d", {}, {6, 2}, "!E16: Invalid range"},
      {kTen, {6, 2}, "2,4", {}, {3, 1}, ""},
      {kTen, {6, 2}, "4,2", {}, {3, 1}, ""},
  });
}

TEST_F(ExTest, AJumpRemembersWhereTheCursorWas) {
  load(kTen, {6, 2});
  EXPECT_EQ(run("3"), "");
  EXPECT_EQ(e.doc().prevMark, (mark{e.doc().buf.id(6), 2}));
  EXPECT_EQ(run("''p"), "seven");
  EXPECT_EQ(e.view.cur, (pos{6, 0}));
}

// On 24 text rows: an address far below the view puts its line in the
// middle; one near it scrolls the least.
TEST_F(ExTest, AFarAddressCentresItsLine) {
  std::vector<std::string> text(200, "x");
  std::vector<const char*> lines;
  // These pointers lead into text, so it must not change or go away before load has read them.
  for (const std::string& t : text) lines.push_back(t.c_str());
  load(lines);
  EXPECT_EQ(run("100"), "");
  e.settleView();
  EXPECT_EQ(e.view.top, 99 - 11);
  EXPECT_EQ(run("120"), "");
  e.settleView();
  // Row 119 is 8 rows below that view, so it becomes the bottom one of 24, with row 96 at the top.
  EXPECT_EQ(e.view.top, 119 - 23);
}

TEST_F(ExTest, RangesAndOffsets) {
  check({
      {kTen, {4, 0}, "5,3p", {}, {4, 0}, "three\n\tfour\nfive"},
      {kTen, {0, 0}, "1,2,3p", {}, {2, 0}, "  two\nthree"},
      {kTen, {1, 0}, ",5p", {}, {4, 0}, "  two\nthree\n\tfour\nfive"},
      {kTen, {1, 0}, "5,p", {}, {4, 0}, "five"},
      {kTen, {1, 0}, ",p", {}, {1, 2}, "  two"},
      {kTen, {1, 0}, ";p", {}, {1, 2}, "  two"},
      {kTen, {4, 0}, "2;+1p", {}, {2, 0}, "  two\nthree"},
      {kTen, {4, 0}, "2,+1p", {}, {5, 0}, "  two\nthree\n\tfour\nfive\nsix"},
      {kTen, {4, 0}, "20;p", {}, {4, 0}, "!E16: Invalid range"},
      {kTen, {4, 0}, "$-1p", {}, {8, 0}, "nine"},
      {kTen, {4, 0}, ".+3p", {}, {7, 0}, "eight"},
      {kTen, {4, 0}, "--p", {}, {2, 0}, "three"},
      {kTen, {4, 0}, "+p", {}, {5, 0}, "six"},
      {kTen, {4, 0}, "-2+5p", {}, {7, 0}, "eight"},
      {kTen, {4, 0}, " 1 , 2 p", {}, {1, 2}, "one\n  two"},
      {kTen,
       {4, 0},
       "%p",
       {},
       {9, 0},
       "one\n  two\nthree\n\tfour\nfive\nsix\nseven\neight\nnine\nten"},
      // No address follows "%".
      {kTen, {4, 0}, "%3p", {}, {4, 0}, "!E492: Not an editor command: %3p"},
  });
}

TEST_F(ExTest, MarksAsAddresses) {
  load(kTen, {2, 1});
  EXPECT_EQ(run("ka"), "");
  EXPECT_EQ(run("5mark b"), "");
  EXPECT_EQ(run("'a,'bp"), "three\n\tfour\nfive");
  // The mark follows its line when lines above it go.
  EXPECT_EQ(run("1d"), "");
  EXPECT_EQ(run("'ap"), "three");
  EXPECT_EQ(run("'bd"), "");
  EXPECT_EQ(run("'bp"), "!E20: Mark not set");
  EXPECT_EQ(run("'qp"), "!E20: Mark not set");
  EXPECT_EQ(run("'"), "!E20: Mark not set");
  EXPECT_EQ(run("'1p"), "!E20: Mark not set");
  // Printing, marking and deleting with addresses set no previous position; a bare address does.
  EXPECT_EQ(run("''p"), "!E20: Mark not set");
}

TEST_F(ExTest, PatternAddressesRememberThePattern) {
  load(kTen, {4, 0});
  EXPECT_EQ(run("//p"), "!E35: No previous regular expression");
  EXPECT_EQ(run("??p"), "!E35: No previous regular expression");
  // The search fails, yet its pattern is remembered, with the escaped slash turned into a plain
  // one.
  EXPECT_TRUE(run("/a\\/b/p").starts_with("!"));
  EXPECT_EQ(e.ses.lastSearch, "a/b");
  EXPECT_TRUE(run("?abc").starts_with("!"));
  EXPECT_EQ(e.ses.lastSearch, "abc");
  // An empty pattern takes the last one, "abc", which matches no line, so the delete must leave
  // all ten.
  EXPECT_TRUE(run("//d").starts_with("!"));
  EXPECT_EQ(e.ses.lastSearch, "abc");
  EXPECT_EQ(text().size(), 10u);
}

TEST_F(ExTest, CommandNames) {
  // "sg" is not read as "s" with a flag, and "k1" reaches "k" with a bad argument, while "kab" is
  // no command. The error trims the blanks around "3sg" but quotes " 2^x " as typed.
  check({
      {kTen, {4, 0}, "sg", {}, {4, 0}, "!E492: Not an editor command: sg"},
      {kTen, {4, 0}, "  3sg  ", {}, {4, 0}, "!E492: Not an editor command: 3sg"},
      {kTen, {4, 0}, "^", {}, {4, 0}, "!E492: Not an editor command: ^"},
      {kTen, {4, 0}, " 2^x ", {}, {4, 0}, "!E492: Not an editor command:  2^x "},
      // «:*» runs a register's lines, as «:@» does.
      {kTen, {4, 0}, "*", {}, {4, 0}, "!E748: No previously used register"},
      {kTen, {4, 0}, "ex", {}, {4, 0}, "!E492: Not an editor command: ex"},
      {kTen, {4, 0}, "no", {}, {4, 0}, "!E492: Not an editor command: no"},
      {kTen, {4, 0}, "kab", {}, {4, 0}, "!E492: Not an editor command: kab"},
      {kTen,
       {4, 0},
       "k1",
       {},
       {4, 0},
       "!E191: Argument must be a letter or forward/backward quote"},
      {kTen,
       {4, 0},
       "\xc3\xa9t\xc3\xa9",
       {},
       {4, 0},
       "!E492: Not an editor command: \xc3\xa9t\xc3\xa9"},
      {kTen, {4, 0}, "pr", {}, {4, 0}, "five"},
      {kTen, {4, 0}, "print", {}, {4, 0}, "five"},
      {kTen, {4, 0}, "printx", {}, {4, 0}, "!E492: Not an editor command: printx"},
  });
}

TEST_F(ExTest, AbbreviationsFollowTheTableOrder) {
  // A null name means that no command may be found. A prefix shared by several commands goes to
  // one of them: "re" is "read", and "redo" needs "red". Being a prefix is not always enough:
  // "nohlsearch" needs "noh", and "no" finds nothing.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"r", "read"},
      {"re", "read"},
      {"red", "redo"},
      {"e", "edit"},
      {"ex", nullptr},
      {"m", "move"},
      {"mo", "move"},
      {"ma", "mark"},
      // The argument list's commands come after the others.
      {"n", "next"},
      {"no", nullptr},
      {"N", "Next"},
      {"pr", "print"},
      {"prev", "previous"},
      {"re", "read"},
      {"rew", "rewind"},
      {"ar", "args"},
      {"noh", "nohlsearch"},
      {"nu", "number"},
      {"s", "substitute"},
      {"su", "substitute"},
      {"se", "set"},
      {"sh", "shell"},
      {"w", "write"},
      {"wq", "wq"},
      {"x", "xit"},
      {"exi", "exit"},
      {"c", nullptr},
      {"co", "copy"},
      {"t", "t"},
      {"k", "k"},
      {"l", "list"},
      {"u", "undo"},
      {"v", "vglobal"},
      {"g", "global"},
      {"j", "join"},
      {"y", "yank"},
      {"f", "file"},
      {"d", "delete"},
      {"del", "delete"},
      {"deletex", nullptr},
      {"q", "quit"},
  };
  for (auto [typed, full] : cases) {
    SCOPED_TRACE(typed);
    const exCommandDef* d = lookupCommand(typed);
    EXPECT_EQ(d ? d->name : "(none)", full ? full : "(none)");
  }
}

TEST(SplitDelim, EscapesAndEnds) {
  // Only an escaped delimiter loses its backslash; "\." keeps it for the pattern. Two backslashes
  // count as a pair, so the slash after them ends the field.
  const std::vector<std::tuple<std::string, char, std::string, std::string>> cases = {
      {"a\\/b/rest", '/', "a/b", "rest"},
      {"a\\.b?x", '?', "a\\.b", "x"},
      {"abc", '/', "abc", ""},
      {"ab\\", '/', "ab\\", ""},
      {"/", '/', "", ""},
      {"x#y#z", '#', "x", "y#z"},
      {"\\\\/", '/', "\\\\", ""},
  };
  for (auto& [in, d, field, rest] : cases) {
    SCOPED_TRACE(in);
    auto [f, r] = splitDelim(in, d);
    EXPECT_EQ(f, field);
    EXPECT_EQ(r, rest);
  }
}

TEST_F(ExTest, RegisterAndCount) {
  load(kTen, {4, 0});
  struct C {
    const char* arg;
    char32_t reg;
    std::int64_t first, last;
    const char* err;
  };
  // The range handed in is 2 to 4. A count starts at its last line: 3 gives 4 to 6, and 100 would
  // reach 103 but stops at 10, the end of the buffer.
  for (const C& c : std::vector<C>{
           {"", 0, 2, 4, nullptr},
           {"x", U'x', 2, 4, nullptr},
           {"x 3", U'x', 4, 6, nullptr},
           {"3", 0, 4, 6, nullptr},
           {"100", 0, 4, 10, nullptr},
           {"99999999999999999999", 0, 0, 0, "E488: Trailing characters: 99999999999999999999"},
           {"0", 0, 0, 0, "E488: Trailing characters: 0"},
           {"5x", 0, 0, 0, "E488: Trailing characters: 5x"},
           {"a b", 0, 0, 0, "E488: Trailing characters: b"},
           {"\xc3\xa9", U'\xe9', 2, 4, nullptr}}) {
    SCOPED_TRACE(c.arg);
    auto r = regAndCount(e, 2, 4, 2, c.arg);
    if (c.err) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.err);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reg, c.reg);
    EXPECT_EQ(r->first, c.first);
    EXPECT_EQ(r->last, c.last);
    EXPECT_EQ(r->count, 2);
  }
  auto zero = regAndCount(e, 0, 0, 1, "");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->first, 1);
}

TEST_F(ExTest, EntryPoints) {
  load(kTen, {4, 0});
  e.setMsg("before");
  // Ex returns the error and leaves the message line alone.
  auto st = Ex(e, "11");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "E16: Invalid range");
  EXPECT_EQ(e.ses.message.msg, "before");
  // Output becomes the message line, joined with blanks.
  ASSERT_TRUE(Ex(e, "1,3p"));
  EXPECT_EQ(e.ses.message.msg, "one   two three");
  EXPECT_FALSE(e.ses.message.err);
  // The typed entry shows the error.
  ex(e, "11");
  EXPECT_EQ(e.ses.message.msg, "E16: Invalid range");
  EXPECT_TRUE(e.ses.message.err);
  EXPECT_FALSE(e.ses.message.msgFile);
  ex(e, "=");
  // Without an address "=" gives the last line's number, not the cursor's, and the error flag left
  // by "11" is cleared.
  EXPECT_EQ(e.ses.message.msg, "10");
  EXPECT_FALSE(e.ses.message.err);
}

}  // namespace
}  // namespace pembit

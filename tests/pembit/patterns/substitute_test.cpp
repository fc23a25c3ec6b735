/*
 * Runs substitute commands on small buffers and compares the resulting text, the message, the
 * cursor and what the session remembers for the next command. Most tests go through one helper
 * that turns a typed argument into a substitute call inside an editor command, so undo steps form
 * as they would for a user. Line ranges given to that helper count from 1, while reads of the
 * buffer count from 0. A few tests call the parsing helpers for delimiters, tildes and
 * replacements directly.
 */
#include <gtest/gtest.h>

#include "pembit/patterns/patterns.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

// Loads the text into the caller's editor and returns that same editor, so the reference lives
// only as long as the argument.
Editor& withText(Editor& e, std::vector<const char*> text) {
  std::vector<Line> ls;
  for (const char* t : text) ls.push_back(Line(fromUTF8(t)));
  e.loadReset(ls);
  return e;
}

// Splits a typed substitute argument the way the command line does: a
// pattern argument starting with the delimiter, or flags for a repetition.
Status sub(Editor& e, std::int64_t first, std::int64_t last, std::string_view arg, bool keep = false) {
  Status st;
  // The status is captured by reference because the command body runs as a callback and its result
  // is needed after the command has ended.
  command(e, [&] {
    // Only these four characters mark a pattern argument. Anything else, the empty string
    // included, is passed as flags for a repetition, so "a/b/" is read as flags. keep matters only
    // on the repetition path.
    if (!arg.empty() && (arg[0] == '/' || arg[0] == '"' || arg[0] == '|' || arg[0] == '#'))
      st = substitute(e, first, last, 0, arg, false, "");
    else
      st = substitute(e, first, last, 0, "", keep, arg);
  });
  return st;
}

struct repCase {
  const char* pattern;
  const char* rep;
  const char* line;
  const char* want;
};

class Replacement : public ::testing::TestWithParam<repCase> {};

TEST_P(Replacement, Expansion) {
  const repCase& c = GetParam();
  Editor e;
  withText(e, {c.line});
  // The "/" delimiters and the g flag are added here, so a case must escape any slash of its own,
  // and a replacement applies to every match in the line.
  ASSERT_TRUE(sub(e, 1, 1, std::string("/") + c.pattern + "/" + c.rep + "/g"));
  EXPECT_EQ(toUTF8(e.line(0)), c.want) << c.pattern << " -> " << c.rep;
}

// Case switches combine: in \U\lABC the one-shot \l lowers the A, then \U holds for BC, giving
// "aBC". A group that took no part in the match, as \1 when "y" matched, expands to nothing. "x*"
// on "abc" puts a dash before each letter but none at the end of the line, although "$" and "^" on
// an empty line do replace their empty match.
INSTANTIATE_TEST_SUITE_P(
    Language, Replacement,
    ::testing::Values(repCase{R"(\(\w\+\) \(\w\+\))", R"(\2 \1)", "one two", "two one"},
                      repCase{R"(\w\+)", R"(\u&)", "one two", "One Two"},
                      repCase{".*", R"(\U&\E!)", "abc", "ABC!"},
                      repCase{".*", R"(\U\lABC)", "x", "aBC"},  // the one-shot wins once
                      repCase{"é", R"(\u&)", "éa", "Éa"},       // Unicode simple case mapping
                      repCase{"Σ", R"(\L&)", "Σ", "σ"}, repCase{"a", R"(\&\\\~)", "a", "&\\~"},
                      repCase{"a", R"(\0-\1-\9)", "a",
                              "a--"},  // groups that do not exist give nothing
                      repCase{R"(\(x\)\|y)", R"([\1])", "y", "[]"},
                      repCase{"b", R"(\t)", "abc", "a\tc"}, repCase{"x*", "-", "abc", "-a-b-c"},
                      repCase{"$", "!", "abc", "abc!"}, repCase{"a", R"(\U\tb)", "a", "\tB"},
                      repCase{"^", "-", "", "-"},
                      // Only the simple mappings: ß has none (its full one is "SS").
                      repCase{".*", R"(\U&)", "ßǆſı𐐨", "ßǄSI𐐀"},
                      repCase{".*", R"(\L&)", "ẞǄ𐐀", "ßǆ𐐨"},
                      repCase{".", R"(\u&)", "ß", "ß"}));

TEST(Substitute, SplitsLinesOnOneUndoStep) {
  Editor e;
  withText(e, {"a,b,c", "z"});
  ASSERT_TRUE(sub(e, 1, 1, R"(/,/\r/g)"));
  EXPECT_EQ(textOf(e.lines()), (std::vector<std::string>{"a", "b", "c", "z"}));
  EXPECT_EQ(e.view.cur, (pos{2, 0}));
  EXPECT_EQ(e.doc().buf.id(0), e.doc().buf.undoList().back().lines[0].id);  // the first part keeps the identity
  // A single undo has to join all three parts again, which shows that the splits share one step.
  e.undoChange(1);
  EXPECT_EQ(textOf(e.lines()), (std::vector<std::string>{"a,b,c", "z"}));
}

TEST(Substitute, NulWithoutSplit) {
  Editor e;
  withText(e, {"axb"});
  ASSERT_TRUE(sub(e, 1, 1, R"(/x/\n/)"));
  EXPECT_EQ(e.lineCount(), 1);
  // The length is given explicitly because a view built from the bare literal would stop at the
  // NUL.
  EXPECT_EQ(e.line(0), std::u32string_view(U"a\0b", 3));
}

TEST(Substitute, GlobalFlagAndCount) {
  struct c {
    const char* arg;
    std::vector<std::string> want;
    const char* msg;
  };
  for (const c& t : std::initializer_list<c>{
           {"/a/b/", {"baa", "aaa", "aaa", "aaa"}, ""},
           {"/a/b/g", {"bbb", "aaa", "aaa", "aaa"}, "3 substitutions on 1 line"},
           {"/a/b/gg", {"baa", "aaa", "aaa", "aaa"}, ""},
           {"/a/b/g 3", {"bbb", "bbb", "bbb", "aaa"}, "9 substitutions on 3 lines"},
           {"/a/b/g3", {"bbb", "bbb", "bbb", "aaa"}, "9 substitutions on 3 lines"},
           {"/a/b/ 9", {"baa", "baa", "baa", "baa"}, "4 substitutions on 4 lines"},
           {"/a/b/p", {"baa", "aaa", "aaa", "aaa"}, "baa"},
       }) {
    // A new editor for each argument keeps remembered patterns and flags from leaking into the
    // next case.
    Editor e;
    withText(e, {"aaa", "aaa", "aaa", "aaa"});
    ASSERT_TRUE(sub(e, 1, 1, t.arg)) << t.arg;
    EXPECT_EQ(textOf(e.lines()), t.want) << t.arg;
    EXPECT_EQ(e.ses.message.msg, t.msg) << t.arg;
  }
}

TEST(Substitute, CountOnlyChangesNothing) {
  Editor e;
  withText(e, {"aaa", "xa", "b"});
  // With g, "aaa" counts three matches and "xa" one, which makes 4 on 2 lines.
  ASSERT_TRUE(sub(e, 1, 3, "/a/b/gn"));
  EXPECT_EQ(e.ses.message.msg, "4 matches on 2 lines");
  EXPECT_FALSE(e.Modified());
  ASSERT_TRUE(sub(e, 3, 3, "/b/c/n"));
  EXPECT_EQ(e.ses.message.msg, "1 match on 1 line");
}

TEST(Substitute, RememberedPatternReplacementAndFlags) {
  Editor e;
  withText(e, {"aaa", "aaa", "aaa", "aaa", "aaa", "aaa"});
  ASSERT_TRUE(sub(e, 1, 1, "/a/b/g"));
  ASSERT_TRUE(sub(e, 2, 2, "", true));  // «&&» keeps g
  ASSERT_TRUE(sub(e, 3, 3, ""));        // without it
  ASSERT_TRUE(sub(e, 4, 4, "g"));       // with it typed
  ASSERT_TRUE(sub(e, 5, 5, "/a/c/&"));  // takes g over
  EXPECT_EQ(textOf(e.lines()),
            (std::vector<std::string>{"bbb", "bbb", "baa", "bbb", "ccc", "aaa"}));
  EXPECT_EQ(e.ses.lastSubFlags, "g");

  withText(e, {"x", "x", "z"});
  e.ses.lastSearch = "x";
  // An empty pattern between delimiters takes the last search pattern, which then becomes the
  // remembered substitute pattern.
  auto st = sub(e, 1, 1, "//y/");
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(e.ses.lastSubPat, "x");
  e.ses.lastSearch = "z";
  ASSERT_TRUE(sub(e, 2, 2, ""));
  EXPECT_EQ(textOf(e.lines()), (std::vector<std::string>{"y", "y", "z"}));
}

TEST(Substitute, TildeIsThePreviousReplacement) {
  Editor e;
  withText(e, {"q a", "a"});
  ASSERT_TRUE(sub(e, 1, 1, "/q/r/"));
  // The line is now "r a" and the previous replacement is "r", so [~] becomes [r].
  ASSERT_TRUE(sub(e, 1, 1, "/a/[~]/"));
  ASSERT_TRUE(sub(e, 2, 2, R"(/a/\~/)"));
  EXPECT_EQ(textOf(e.lines()), (std::vector<std::string>{"r [r]", "~"}));
  // Only the bare tilde is replaced. The escaped one keeps its backslash for the later expansion
  // step, and a backslash at the very end stays as it is.
  EXPECT_EQ(expandTilde(R"(a~\~\)", "X"), R"(aX\~\)");
  EXPECT_EQ(expandRep("x\\", {}), "x\\");
}

TEST(Substitute, FailuresChangeNothing) {
  struct c {
    const char* arg;
    const char* msg;
  };
  for (const c& t : std::initializer_list<c>{
           {"/zzz/y/", "E486: Pattern not found: zzz"},
           {"/a/b/c", "E474: Invalid argument: Pembit has no :s///c"},
           {"/a/b/x", "E488: Trailing characters: x"},
           {"/a/b/g 0", "E488: Trailing characters: 0"},
           {"\"a\"b\"", "E146: Regular expressions can't be delimited by letters"},
           {"|a|b|", "E146: Regular expressions can't be delimited by letters"},
           {R"(/\(/b/)", "E383: Invalid search string: \\("},
           {"a/b/", "E488: Trailing characters: a/b/"},
       }) {
    Editor e;
    withText(e, {"a"});
    // With a remembered pattern in place, a case read as a repetition cannot fail merely for lack
    // of one.
    e.ses.lastSubPat = "q";
    auto st = sub(e, 1, 1, t.arg);
    ASSERT_FALSE(st) << t.arg;
    EXPECT_EQ(st.error().message, t.msg);
    EXPECT_FALSE(e.Modified());
  }
  Editor e;
  withText(e, {"a"});
  // A new editor has neither a search nor a substitute pattern to fall back on, so both the empty
  // pattern and the bare repetition fail.
  EXPECT_EQ(sub(e, 1, 1, "//b/").error().message, "E35: No previous regular expression");
  EXPECT_EQ(sub(e, 1, 1, "").error().message, "E35: No previous regular expression");
  // The e flag turns a missing match into success and leaves no message.
  EXPECT_TRUE(sub(e, 1, 1, "/zzz/y/e"));
  EXPECT_EQ(e.ses.message.msg, "");
  // "c" ends the command, but the pattern is already remembered.
  EXPECT_FALSE(sub(e, 1, 1, "/a/b/c"));
  ASSERT_TRUE(sub(e, 1, 1, "//c/"));
  EXPECT_EQ(toUTF8(e.line(0)), "c");
}

TEST(Substitute, DelimitersAndTheirEscapes) {
  // The split removes the backslash only before the delimiter: \/ becomes /, while \. stays for
  // the later expansion. Without a closing delimiter the whole text is the replacement and the
  // rest is empty.
  EXPECT_EQ(splitRep(R"(a\/b\.c/rest)", U'/'),
            (std::pair<std::string, std::string_view>{R"(a/b\.c)", "rest"}));
  EXPECT_EQ(splitRep("abc", U'/'), (std::pair<std::string, std::string_view>{"abc", ""}));
  EXPECT_EQ(splitRep("a\\", U'/'), (std::pair<std::string, std::string_view>{"a\\", ""}));
  // This delimiter takes two bytes in UTF-8, so the split must step over whole characters, not
  // bytes.
  EXPECT_EQ(splitRep("a\\§b§c", U'§'), (std::pair<std::string, std::string_view>{"a§b", "c"}));
  for (char32_t c : {U'a', U'Z', U'5', U' ', U'\t', U'\r', U'"', U'\\', U'|'})
    EXPECT_TRUE(badDelim(c));
  for (char32_t c : {U'/', U'#', U',', U'§', U'+'}) EXPECT_FALSE(badDelim(c));
  Editor e;
  withText(e, {"a/b"});
  // With "#" as delimiter the slash needs no escape, and \# in the replacement gives a plain "#".
  ASSERT_TRUE(sub(e, 1, 1, R"(#/#\##)"));
  EXPECT_EQ(toUTF8(e.line(0)), "a#b");
}

}  // namespace
}  // namespace pembit

/*
 * Checks pattern matching at three levels: the matches within one line, a counted search over an
 * editor's text, and a single step forward or backward from a given position. The first and last
 * work on patterns already compiled by a small helper, while the counted search takes the pattern
 * as text, so its table also covers the errors for empty, malformed and unmatched patterns. Each
 * table row of the counted search becomes its own test with a fresh editor, so no row depends on
 * another's cursor or message.
 */
#include <gtest/gtest.h>

#include "pembit/patterns/patterns.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

Pattern compiled(const char* p) {
  auto r = compilePattern(p, false);
  EXPECT_TRUE(r) << p;
  return *r;
}

// Columns are characters whatever the line's storage width: 1, 2 and 4 bytes
// per character, Latin-1 above ASCII, and raw-byte characters.
TEST(MatchesIn, ColumnsAreCharacters) {
  struct c {
    const char* pattern;
    std::u32string line;
    // Half-open column ranges: "x" in "äx" gives {1, 2}, and an empty match has equal ends, as {3,
    // 3} at the end of a three-character line.
    std::vector<colMatch> want;
  };
  const char32_t raw = RawByteFirst + 0x7F;
  // For "b*" on "abc", the match {1, 2} ends at column 2, so the empty match there is dropped, and
  // the next is {3, 3}.
  for (const c& t : std::initializer_list<c>{
           {"x", U"äx", {{1, 2}}},  // Latin-1, stored one byte each
           {"x", U"ÿxöx", {{1, 2}, {3, 4}}},
           {"x.", U"€xκy", {{1, 3}}},                           // two bytes each
           {"x", U"\U0001F600x\U0001F600x", {{1, 2}, {3, 4}}},  // four bytes each
           {".x", std::u32string{raw, U'x'}, {{0, 2}}},         // a raw byte is one character
           {"b*", U"abc", {{0, 0}, {1, 2}, {3, 3}}},            // no empty match right after one
           {"x*", U"abc", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
           {"$", U"ab", {{2, 2}}},
           {"^", U"", {{0, 0}}},
           {"a\\|ab", U"ab", {{0, 1}}},  // leftmost-first, not longest
           {"é*", U"\U0001F600éé", {{0, 0}, {1, 3}}},
       }) {
    EXPECT_EQ(matchesIn(compiled(t.pattern), Line(t.line)), t.want)
        << t.pattern << " in " << toUTF8(t.line);
  }
}

struct searchCase {
  std::vector<const char*> text;
  // Line and column both count from 0.
  pos start;
  const char* pattern;
  bool backward;
  // Matches to step over, going round the text as often as needed: with three matches, 1000 steps
  // end where one step does, since 1000 = 3 * 333 + 1.
  std::int64_t count;
  bool found;
  // Compared only when a match is expected. A match past the last character is given as that
  // character: "$" on "abc" matches at column 3, but the wanted column is 2.
  pos want;
  // The wrap message depends on the last step alone. From the first of three matches, 3 steps end
  // by wrapping and give it, while a fourth step moves on without wrapping and leaves the message
  // empty.
  const char* msg;
};

class Search : public ::testing::TestWithParam<searchCase> {};

TEST_P(Search, PositionAndMessage) {
  const searchCase& c = GetParam();
  Editor e;
  std::vector<Line> ls;
  for (const char* t : c.text) ls.push_back(Line(fromUTF8(t)));
  e.loadReset(ls);
  e.view.cur = c.start;
  const auto got = search(e, c.pattern, c.backward, c.count);
  // Fatal on a mismatch, so the position is compared only once the outcome is as expected.
  ASSERT_EQ(got.has_value(), c.found) << c.pattern;
  if (got) {
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_EQ(e.ses.message.msg, c.msg);
  EXPECT_EQ(e.view.cur, c.start);  // the caller moves the cursor
}

const std::vector<const char*> kFive = {"a", "b", "x here", "c", "d"};
const char* kBottom = "search hit BOTTOM, continuing at TOP";
const char* kTop = "search hit TOP, continuing at BOTTOM";

INSTANTIATE_TEST_SUITE_P(
    Buffer, Search,
    ::testing::Values(
        searchCase{kFive, {4, 0}, "x", false, 1, true, {2, 0}, kBottom},
        searchCase{kFive, {0, 0}, "x", true, 1, true, {2, 0}, kTop},
        searchCase{kFive, {1, 0}, "x", false, 1, true, {2, 0}, ""},
        searchCase{
            kFive, {2, 0}, "x", false, 1, true, {2, 0}, kBottom},  // only match under the cursor
        searchCase{kFive, {2, 0}, "x", true, 1, true, {2, 0}, kTop},
        searchCase{
            {"xax", "x"}, {0, 0}, "x", false, 1, true, {0, 2}, ""},  // never the cursor's column
        searchCase{{"xax", "x"}, {0, 2}, "x", true, 1, true, {0, 0}, ""},
        searchCase{{"x1", "x2", "x3"}, {0, 0}, "x", false, 4, true, {1, 0}, ""},
        searchCase{{"x1", "x2", "x3"}, {0, 0}, "x", false, 1000, true, {1, 0}, ""},
        searchCase{{"x1", "x2", "x3"}, {0, 0}, "x", false, 2, true, {2, 0}, ""},
        // Counts over several matches a line, across the end, and backward.
        searchCase{{"axbxc", "x"}, {0, 0}, "x", false, 3, true, {1, 0}, ""},
        searchCase{{"x1", "x2", "x3"}, {0, 0}, "x", false, 3, true, {0, 0}, kBottom},
        searchCase{{"x1", "x2", "x3"}, {1, 0}, "x", false, 7, true, {2, 0}, ""},
        searchCase{{"xax", "x"}, {1, 0}, "x", true, 3, true, {1, 0}, kTop},
        searchCase{{"xax", "x"}, {1, 0}, "x", true, 5, true, {0, 0}, ""},
        searchCase{{"xax", "x"}, {1, 0}, "x", true, 2, true, {0, 0}, ""},
        searchCase{{"abc", "de", "", "f"}, {0, 0}, "$", false, 1, true, {0, 2}, ""},
        searchCase{{"abc", "de", "", "f"}, {0, 2}, "$", false, 1, true, {1, 1}, ""},
        searchCase{{"abc", "de", "", "f"}, {1, 1}, "$", false, 1, true, {2, 0}, ""},
        searchCase{{"äx"}, {0, 0}, "x", false, 1, true, {0, 1}, ""},
        searchCase{kFive, {0, 0}, "zzz", false, 5, false, {}, "E486: Pattern not found: zzz"},
        searchCase{kFive, {0, 0}, "zzz", true, 1, false, {}, "E486: Pattern not found: zzz"},
        searchCase{kFive, {0, 0}, "", false, 1, false, {}, "E35: No previous regular expression"},
        searchCase{kFive, {0, 0}, "\\(", false, 1, false, {}, "E383: Invalid search string: \\("}));

TEST(SearchDirections, AddressesStartOutsideEveryMatch) {
  Editor e;
  e.loadReset(std::vector<Line>{Line(U"x"), Line(U"y"), Line(U"x")});
  const Pattern p = compiled("x");
  // Forward from past the end of line 0 skips it; backward from column 0 of line 2 too.
  const searchHit f = searchFwd(e, p, {0, 1});
  EXPECT_TRUE(f.found && !f.wrapped);
  EXPECT_EQ(f.line, 2);
  const searchHit b = searchBack(e, p, {2, 0});
  EXPECT_TRUE(b.found && !b.wrapped);
  EXPECT_EQ(b.line, 0);
  // With no match anywhere, the step ends with found unset instead of circling on.
  const searchHit none = searchFwd(e, compiled("q"), {0, 0});
  EXPECT_FALSE(none.found);
}

}  // namespace
}  // namespace pembit

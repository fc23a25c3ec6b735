// The edits of one line on a long line made of pieces give what they give on
// the same text stored whole: «J», «~», «r», «x» and the operators.
#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi {
namespace {

using testing::Session;

// The same characters as `l`, as a sequence of pieces.
Line inPieces(const Line& l) {
  const Line out = l.replace(10, 11, l.substr(10, 11));
  EXPECT_TRUE(out.pieces());
  return out;
}

std::u32string longText(std::u32string_view unit, std::size_t n) {
  std::u32string s;
  while (s.size() < n) s += unit;
  return s;
}

TEST(PieceEdits, AgreeWithTheLineStoredWhole) {
  const std::u32string a = longText(U"one. two\tthrée (x) ", 20'000);
  const std::u32string b = U"  )" + longText(U"Ünë \U0001F600 ", 20'000) + U".";
  const std::u32string c = longText(U"word ", 9'000);
  const char32_t* keys[] = {U"J",  U"3J", U"~",  U"9~", U"rz",  U"3r{Enter}", U"x", U"5x",
                            U"dw", U"d$", U">>", U"<<", U"2>>", U"cwab{Esc}", U"D", U"d3l"};
  for (const char32_t* k : keys) {
    for (const CharIndex col :
         {CharIndex{0}, CharIndex{9'999}, static_cast<CharIndex>(a.size() - 1)}) {
      SCOPED_TRACE(toUTF8(k) + " at " + std::to_string(col));
      Session whole, pieces;
      const Line flat[] = {Line(a), Line(b), Line(c)};
      const Line made[] = {inPieces(flat[0]), inPieces(flat[1]), inPieces(flat[2])};
      whole.e.loadReset(flat);
      pieces.e.loadReset(made);
      whole.e.view.cur = pieces.e.view.cur = {0, col};
      whole.command(k);
      pieces.command(k);
      ASSERT_EQ(pieces.e.lineCount(), whole.e.lineCount());
      for (LineIndex i = 0; i < whole.e.lineCount(); ++i)
        EXPECT_EQ(pieces.e.line(i), whole.e.line(i)) << "line " << i;
      EXPECT_EQ(pieces.e.view.cur, whole.e.view.cur);
    }
  }
}

// A join onto a long line shares the line's storage and gives the text the
// joins give on short lines.
TEST(PieceEdits, JoinKeepsTheLongLineShared) {
  const std::u32string a = longText(U"abc ", 1'000'000);
  Session s;
  const Line lines[] = {Line(a), Line(U"   next."), Line(U"last")};
  s.e.loadReset(lines);
  s.command(U"3J");
  ASSERT_EQ(s.e.lineCount(), 1);
  const Line& joined = s.e.line(0);
  EXPECT_TRUE(joined.pieces());
  EXPECT_LT(joined.footprint(), Line(a).footprint() / 10);
  EXPECT_EQ(joined.substr(a.size() - 4, joined.size()), Line(U"abc next.  last"));
  EXPECT_EQ(s.e.view.cur, (pos{0, static_cast<CharIndex>(a.size() + 5)}));
}

}  // namespace
}  // namespace pembit::vi

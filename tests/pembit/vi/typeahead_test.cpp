// Keys that arrive together must do what the same keys typed one at a time
// do: commands typed ahead of the frames see the view those frames show.
#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi::testing {
namespace {

struct aheadCase {
  const char* name;
  const char* keys;
  bool wrap = true;
  bool longLines = true;
};

// Line i reads "line i", every tenth one long enough to wrap or to scroll
// sideways on a 40-column screen.
Text thousandLines(bool longLines) {
  Text t;
  for (int i = 0; i < 1000; ++i) {
    std::string l = "line " + std::to_string(i);
    if (longLines && i % 10 == 3) l += " " + std::string(60, 'x') + " end";
    t.push_back(l);
  }
  return t;
}

struct outcome {
  Text text;
  pos cur;
  std::int64_t top = 0;
  std::int64_t left = 0;
};

outcome play(const aheadCase& c, bool together) {
  Session s(40, 25);
  s.e.view.opt.wrap = c.wrap;
  s.load(thousandLines(c.longLines));
  // Together: every key is already there when the loop asks, so no frame is
  // drawn before the input runs out. Apart: a frame before every key.
  s.scr.typeAhead = together;
  s.type(fromUTF8(c.keys));
  return {s.text(), s.e.view.cur, s.e.view.top, s.e.view.left};
}

TEST(TypeAhead, SameAsTypedOneAtATime) {
  static const aheadCase cases[] = {
      {"G then Ctrl-Y", "G{^y}"},
      {"delete to the screen's top", "G5kdH"},
      {"delete to the screen's bottom", "GggdL"},
      {"middle of the screen", "500GM"},
      {"scroll after a search", "/line 700{Enter}{^e}{^e}x"},
      {"half pages after a jump", "700G{^d}{^u}{^u}dd"},
      {"page back after the end", "G{^b}{^b}yyP"},
      {"line under the screen's bottom", "3GLD"},
      {"a colon command moves, H follows", ":800{Enter}Hx"},
      {"sideways, then H", "4G$ggjjj$Hx", false},
      {"undo far away, then M", "Gdd1Gu{^y}Mx"},
      {"inserted lines push the view", "Goa{Enter}b{Enter}c{Esc}{^y}{^y}Lx"},
  };
  for (const aheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const outcome apart = play(c, false);
    const outcome together = play(c, true);
    EXPECT_EQ(together.text, apart.text);
    EXPECT_EQ(together.cur, apart.cur);
    EXPECT_EQ(together.top, apart.top);
    EXPECT_EQ(together.left, apart.left);
  }
}

// One line a row: the view of the end shows the last 24 lines.
TEST(TypeAhead, ScrollsFromTheViewOfTheEnd) {
  const outcome up = play({"", "G{^y}", true, false}, true);
  EXPECT_EQ(up.cur.line, 998);
  const outcome del = play({"", "G5kdH", true, false}, true);
  EXPECT_EQ(del.text.size(), 1000u - 19u);
}

}  // namespace
}  // namespace pembit::vi::testing

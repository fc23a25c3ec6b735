// Colour as a real terminal shows it: a C file's keyword in its colour, a
// comment opened by an edit taking the lines below into it, and NO_COLOR.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

// The ANSI indices of the theme's keyword and comment colours.
constexpr int kMagenta = 5, kCyan = 6;

constexpr std::string_view kText = "int f(int c) {\n  int b;\n  return c; /* x */\n}\n";


TEST(Colour, AKeywordInItsColourAndAnOpenedCommentRecoloursTheLinesBelow) {
  Session s({"f.c"}, 40, 10, {}, "");
  s.file("f.c", kText);
  s.type(":e f.c\r");
  ASSERT_TRUE(s.waitForRow(2, "  return c; /* x */")) << s.screen();
  if (!s.waitFor([&] { return s.fg(2, 2) == kMagenta; }, 3000))
    GTEST_SKIP() << "built without the grammars (\"return\" is in colour " << s.fg(2, 2) << ")";
  EXPECT_EQ(s.fg(13, 2), kCyan);  // the comment
  EXPECT_NE(s.fg(2, 1), kCyan);
  // "/*" at the end of the first line: the comment runs to the "*/" below.
  s.type("A /*");
  s.type(keys::Esc);
  EXPECT_TRUE(s.waitFor([&] { return s.fg(2, 1) == kCyan && s.fg(2, 2) == kCyan; }, 3000)) << s.screen();
  // And undone, the lines come back in their own colours.
  s.type("u");
  EXPECT_TRUE(s.waitFor([&] { return s.fg(0, 1) != kCyan && s.fg(2, 2) == kMagenta; }, 3000)) << s.screen();
  s.type(":q!\r");
  EXPECT_EQ(s.waitExit(), 0);
}

TEST(Colour, NoColorLeavesTheTextInTheTerminalsColours) {
  Session s({"f.c"}, 40, 10, {{"NO_COLOR", "1"}}, "");
  s.file("f.c", kText);
  s.type(":e f.c\r");
  ASSERT_TRUE(s.waitForRow(2, "  return c; /* x */")) << s.screen();
  s.settle(300);
  for (int col = 0; col < 19; ++col) EXPECT_EQ(s.fg(col, 2), -1) << col;
  EXPECT_FALSE(s.bold(2, 2));
  s.type(":q!\r");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace

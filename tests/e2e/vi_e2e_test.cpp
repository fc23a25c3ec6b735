// Editing with the vi keys in a real terminal: what a person sees after
// typing text, deleting, undoing, redoing and repeating.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

class ViKeys : public ::testing::Test {
 protected:
  // The program starts in a directory of its own that already holds the file.
  std::unique_ptr<Session> start(std::string_view text, int cols = 40, int rows = 8) {
    char tmpl[] = "/tmp/pembit-e2e-vi-XXXXXX";
    dir = mkdtemp(tmpl);
    FILE* f = fopen((dir + "/f.txt").c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return std::make_unique<Session>(std::vector<std::string>{"f.txt"}, cols, rows,
                                     std::map<std::string, std::string>{}, dir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(ViKeys, TypingDeletingUndoRedoAndRepeat) {
  auto s = start("one\ntwo\nthree\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("3L") != std::string::npos; })) << s->screen();

  s->type("Onew text");
  ASSERT_TRUE(s->waitForRow(0, "new text")) << s->screen();
  EXPECT_EQ(s->row(7), "-- INSERT --");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{8, 0}));
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{7, 0}; })) << s->screen();
  EXPECT_EQ(s->row(7), "");

  s->type("jdd");
  ASSERT_TRUE(s->waitForRow(1, "two")) << s->screen();
  EXPECT_EQ(s->row(2), "three");
  EXPECT_EQ(s->row(3), "~");

  s->type(".");
  ASSERT_TRUE(s->waitForRow(1, "three")) << s->screen();
  EXPECT_EQ(s->row(2), "~");

  s->type("u");
  ASSERT_TRUE(s->waitForRow(2, "three")) << s->screen();
  EXPECT_EQ(s->row(1), "two");

  s->type(keys::ctrl('r'));
  ASSERT_TRUE(s->waitForRow(2, "~")) << s->screen();
  EXPECT_EQ(s->row(1), "three");
  EXPECT_EQ(s->row(0), "new text");
}

TEST_F(ViKeys, ACountedMotionAndAnOperator) {
  auto s = start("alpha beta gamma delta\nsecond\nthird\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("3L") != std::string::npos; })) << s->screen();
  s->type("2w");
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{11, 0}; })) << s->screen();
  s->type("d2w");
  ASSERT_TRUE(s->waitForRow(0, "alpha beta")) << s->screen();  // the row ends in the blank
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{10, 0}));
  s->type("2j");
  ASSERT_TRUE(s->waitFor([&] { return s->cursor().second == 2; })) << s->screen();
}

TEST_F(ViKeys, AClickMovesTheCursorAndTypingGoesThere) {
  auto s = start("first line\nsecond line\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("2L") != std::string::npos; })) << s->screen();
  s->type("\x1b[<0;8;2M\x1b[<0;8;2m");  // press and release on "line" of row 2
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{7, 1}; })) << s->screen();
  s->type("iX");
  ASSERT_TRUE(s->waitForRow(1, "second Xline")) << s->screen();
  s->type(keys::Esc);
  // A report far outside the screen does nothing; a click below the text
  // goes to the last character.
  s->type("\x1b[<0;999;999M");
  s->type("x");
  ASSERT_TRUE(s->waitForRow(1, "second line")) << s->screen();
  s->type("\x1b[<0;5;6Mx");
  ASSERT_TRUE(s->waitForRow(1, "second lin")) << s->screen();
  EXPECT_EQ(s->row(0), "first line");
}

TEST_F(ViKeys, MessagesOnTheBottomRow) {
  auto s = start("a\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("1L") != std::string::npos; })) << s->screen();
  s->type("p");
  ASSERT_TRUE(s->waitForRow(7, "E353: Nothing in register \"")) << s->screen();
  EXPECT_TRUE(s->reverse(0, 7));
  s->type("3:");
  ASSERT_TRUE(s->waitForRow(7, ":.,.+2")) << s->screen();
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitForRow(7, "")) << s->screen();
}

// Ctrl-L brings back a picture another program spoiled: the editor cannot
// know, so every cell is sent again.
TEST_F(ViKeys, CtrlLRepaintsASpoiledScreen) {
  auto s = start("one\ntwo\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("2L") != std::string::npos; })) << s->screen();
  s->scribble("\x1b[1;1HJUNK\x1b[2J\x1b[5;3Hmore junk");
  EXPECT_EQ(s->row(0), "");
  s->type(keys::ctrl('l'));
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
  EXPECT_EQ(s->row(1), "two");
  EXPECT_EQ(s->row(4), "~");
  EXPECT_EQ(s->cursor(), std::make_pair(0, 0));
}

// This harness's program leads a session of its own, so no shell can continue
// it and the system drops its stops: Ctrl-Z and a SIGTSTP from outside give
// the terminal back and take it again at once, and editing goes on. A SIGCONT
// repaints what the shell may have drawn over.
TEST_F(ViKeys, StopsWithNoShellToComeBackToGoOnEditing) {
  auto s = start("one\ntwo\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("2L") != std::string::npos; })) << s->screen();
  s->type(keys::ctrl('z'));
  s->type("x");
  ASSERT_TRUE(s->waitForRow(0, "ne")) << s->screen();
  s->signal(SIGTSTP);
  s->type("x");
  ASSERT_TRUE(s->waitForRow(0, "e")) << s->screen();
  EXPECT_TRUE(s->altScreen());
  s->settle();
  s->scribble("\x1b[2J\x1b[1;1Hshell output");
  s->signal(SIGCONT);
  ASSERT_TRUE(s->waitForRow(0, "e")) << s->screen();
  EXPECT_EQ(s->row(1), "two");
  s->type(":q!\r");
  EXPECT_EQ(s->waitExit(), 0);
}

}  // namespace

// Maps and macros in a real terminal: a map runs as its keys, a lhs that
// begins a longer one runs once `timeoutlen` has passed, and a recorded
// macro runs again.
TEST_F(ViKeys, MapsAndMacros) {
  auto s = start("abcdef\n");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("1L") != std::string::npos; })) << s->screen();
  s->type(":map Q x\r:map QQ dd\r:set tm=200\r");
  s->settle();
  s->type("Q");
  ASSERT_TRUE(s->waitForRow(0, "bcdef")) << s->screen();
  s->type("qa");
  ASSERT_TRUE(s->waitForRow(7, "recording @a")) << s->screen();
  s->type("xq2@a");
  ASSERT_TRUE(s->waitForRow(0, "ef")) << s->screen();
  s->type("QQ");
  ASSERT_TRUE(s->waitForRow(0, "")) << s->screen();
  EXPECT_EQ(s->row(1), "~");
}

// Shell commands in a real terminal with the system's /bin/sh: output on the
// console with the continue prompt, filters, reading a command's output, keys
// typed while a command runs, and Ctrl-C.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

constexpr int kRows = 8;
constexpr std::string_view kPrompt = "Press ENTER or type command to continue";

class ShellE2E : public ::testing::Test {
 protected:
  std::unique_ptr<Session> start(const std::string& text) {
    char tmpl[] = "/tmp/pembit-e2e-shell-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/f.txt", std::ios::binary) << text;
    auto s =
        std::make_unique<Session>(std::vector<std::string>{"f.txt"}, 40, kRows,
                                  std::map<std::string, std::string>{{"SHELL", "/bin/sh"}}, dir);
    EXPECT_TRUE(s->waitFor([&] { return s->row(kRows - 1).starts_with("\"f.txt\""); }))
        << s->screen();
    return s;
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(ShellE2E, BangShowsTheOutputAndWaitsForEnter) {
  auto s = start("one\ntwo\n");
  s->type(":!echo hi");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, kPrompt)) << s->screen();
  EXPECT_EQ(s->row(kRows - 2), "hi");
  EXPECT_EQ(s->row(kRows - 3), ":!echo hi");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
  EXPECT_EQ(s->row(1), "two");
}

// Output longer than the screen is read again at the continue prompt: back
// to its first rows, and on; ":" there still starts a command line.
TEST_F(ShellE2E, LongOutputScrollsBackAtTheContinuePrompt) {
  auto s = start("one\ntwo\n");
  s->type(":!seq 500");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, kPrompt)) << s->screen();
  EXPECT_EQ(s->row(0), "494");
  EXPECT_EQ(s->row(kRows - 2), "500");
  s->type(keys::ctrl('b'));
  ASSERT_TRUE(s->waitForRow(0, "487")) << s->screen();
  EXPECT_EQ(s->row(kRows - 2), "493");
  EXPECT_EQ(s->row(kRows - 1), kPrompt);
  s->type("\x1b[5~");  // PageUp
  ASSERT_TRUE(s->waitForRow(0, "480")) << s->screen();
  s->type(keys::ctrl('f'));
  ASSERT_TRUE(s->waitForRow(0, "487")) << s->screen();
  std::string back;
  for (int i = 0; i < 80; ++i) back += keys::ctrl('b');
  s->type(back);
  ASSERT_TRUE(s->waitForRow(0, ":!seq 500")) << s->screen();
  EXPECT_EQ(s->row(1), "1");
  s->type(":=");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, "2")) << s->screen();
  EXPECT_EQ(s->row(0), "one");
}

TEST_F(ShellE2E, RangeFilterReplacesTheLines) {
  auto s = start("e\nd\nc\nb\na\nz\n");
  s->type(":1,5!sort");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, "5 lines filtered")) << s->screen();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->row(i), std::string(1, "abcdez"[i]));
}

// «!}» on the empty line before a paragraph filters that line and the
// paragraph, and no more: the keys after the motion are the command.
TEST_F(ShellE2E, FilterAParagraph) {
  auto s = start("top\n\nc\na\nb\n\nend\n");
  s->type("j!}sort");
  ASSERT_TRUE(s->waitForRow(kRows - 1, ":.,.+3!sort")) << s->screen();
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, "4 lines filtered")) << s->screen();
  const char* want[] = {"top", "", "a", "b", "c", "", "end"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s->row(i), want[i]);
}

TEST_F(ShellE2E, FailingFilterReportsAndKeepsTheLines) {
  auto s = start("x\ny\n");
  s->type(":1,2!echo bad; exit 3");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(kRows - 1, "bad | shell returned: exit status 3")) << s->screen();
  EXPECT_EQ(s->row(0), "x");
  EXPECT_EQ(s->row(1), "y");
}

TEST_F(ShellE2E, ReadCommandInsertsItsOutput) {
  auto s = start("a\nb\n");
  s->type(":r !echo x");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(1, "x")) << s->screen();
  EXPECT_EQ(s->row(0), "a");
  EXPECT_EQ(s->row(2), "b");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 1}));
}

TEST_F(ShellE2E, KeyTypedDuringACommandRunsAfterIt) {
  auto s = start("one\ntwo\nthree\n");
  s->type(":!sleep 2");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitFor([&] { return s->screen().find(":!sleep 2") != std::string::npos; }))
      << s->screen();
  s->type("j");
  // The prompt takes "j" as the next command: the cursor moves down.
  ASSERT_TRUE(s->waitFor(
      [&] {
        return s->row(0) == "one" && s->cursor() == std::pair<int, int>{0, 1};
      },
      15000))
      << s->screen();
}

// Keys typed while a command that reads no input runs: none is lost, the
// special keys included. The first answers the continue prompt (Escape just
// continues); the rest run as typed. The file is then written so that the
// buffer can be compared, and the mode shows on the status row.
TEST_F(ShellE2E, KeysTypedDuringACommandAllReachTheEditor) {
  const std::string D(keys::Down), E(keys::Esc);
  struct Case {
    std::string typed;
    std::string text;
    bool inserting;
  } cases[] = {
      {D + D + "x", "one\ntwo\nhree\n", false},
      {"Ahello" + E + "ox" + E, "onehello\nx\ntwo\nthree\n", false},
      {"jA!" + std::string(keys::Left) + "?" + E, "one\ntwo?!\nthree\n", false},
      {E + "jdd", "one\nthree\n", false},
      {"Otop", "top\none\ntwo\nthree\n", true},
      // A line sent with Enter is the command's, read or not.
      {"jix" + std::string(keys::Enter) + "dd", "two\nthree\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto s = start("one\ntwo\nthree\n");
    s->type(":!sleep 1");
    s->type(keys::Enter);
    ASSERT_TRUE(s->waitFor([&] { return s->screen().find(":!sleep 1") != std::string::npos; }))
        << s->screen();
    s->type(c.typed);
    ASSERT_TRUE(s->waitFor([&] { return s->screen().find(":!sleep 1") == std::string::npos; }, 15000))
        << s->screen();
    s->settle();
    EXPECT_EQ(s->row(kRows - 1) == "-- INSERT --", c.inserting) << s->screen();
    if (c.inserting) s->type(keys::Esc);
    s->type(":w\r");
    ASSERT_TRUE(s->waitFor([&] { return s->row(kRows - 1).find("written") != std::string::npos; }))
        << s->screen();
    std::ifstream in(dir + "/f.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    std::filesystem::remove_all(dir);
  }
}

TEST_F(ShellE2E, CtrlCInterruptsTheCommand) {
  auto s = start("one\n");
  s->type(":!sleep 30");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitFor([&] { return s->screen().find(":!sleep 30") != std::string::npos; }))
      << s->screen();
  s->type(keys::ctrl('c'));
  ASSERT_TRUE(s->waitForRow(kRows - 1, kPrompt, 15000)) << s->screen();
  EXPECT_TRUE(s->screen().find("shell returned: ") != std::string::npos) << s->screen();
  s->type(" ");
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
}

// «:sh» runs the shell on a terminal of its own: Ctrl-C reaches the job in
// front and the shell lives on, and the terminal has the screen's size, also
// after a resize.
TEST_F(ShellE2E, ShellHasATerminalOfItsOwn) {
  char tmpl[] = "/tmp/pembit-e2e-shell-XXXXXX";
  dir = mkdtemp(tmpl);
  std::ofstream(dir + "/f.txt", std::ios::binary) << "one\n";
  Session s({"f.txt"}, 50, 10, std::map<std::string, std::string>{{"SHELL", "/bin/sh"}, {"PS1", "sh> "}}, dir);
  ASSERT_TRUE(s.waitForRow(0, "one")) << s.screen();
  const auto shown = [&](std::string_view text) {
    return s.waitFor([&] { return s.screen().find(text) != std::string::npos; });
  };
  int rows = 10;
  // The last row with text on it.
  const auto lastRow = [&] {
    for (int r = rows - 1; r >= 0; --r)
      if (!s.row(r).empty()) return s.row(r);
    return std::string();
  };
  s.type(":sh\r");
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh>"; })) << s.screen();
  s.type("stty size\r");
  ASSERT_TRUE(shown("\n10 50\n")) << s.screen();
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh>"; })) << s.screen();

  s.type("sleep 30\r");
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh> sleep 30"; })) << s.screen();
  s.settle(300);
  s.type(keys::ctrl('c'));
  // The shell is back well before the sleep would have ended.
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh>" && s.screen().find("^C") != std::string::npos; }, 10000))
      << s.screen();
  s.type("echo alive$((1+1))\r");
  ASSERT_TRUE(shown("\nalive2\n")) << s.screen();
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh>"; })) << s.screen();

  s.resize(60, 12);
  rows = 12;
  s.settle(300);
  s.type("stty size\r");
  ASSERT_TRUE(shown("\n12 60\n")) << s.screen();
  ASSERT_TRUE(s.waitFor([&] { return lastRow() == "sh>"; })) << s.screen();

  s.type("exit\r");
  ASSERT_TRUE(s.waitForRow(0, "one")) << s.screen();
  s.type(":q\r");
  EXPECT_EQ(s.waitExit(), 0);
}

// Under a small address space: a command whose output passes what the
// editor can hold is stopped, a read that runs out of memory is taken back,
// and the editor goes on with the text as it was.
TEST_F(ShellE2E, OutOfMemoryLeavesTheTextAndGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space beyond the limit, and their allocators end "
                  "the process where the editor's would fail";
#endif
  char tmpl[] = "/tmp/pembit-e2e-shell-XXXXXX";
  dir = mkdtemp(tmpl);
  std::ofstream(dir + "/f.txt", std::ios::binary) << "one\ntwo\n";
  Session s({"--as=800000000", VI_BINARY, "f.txt"}, 60, kRows,
            std::map<std::string, std::string>{{"SHELL", "/bin/sh"}}, dir, "/usr/bin/prlimit");
  ASSERT_TRUE(s.waitFor([&] { return s.row(kRows - 1).starts_with("\"f.txt\""); })) << s.screen();
  const struct {
    const char* command;
    const char* says;
  } cases[] = {
      {":r !yes", "Command output over "},
      {":%!yes", "Command output over "},
      {":r /dev/zero", "\"/dev/zero\" over "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    s.type(c.command);
    s.type(keys::Enter);
    ASSERT_TRUE(s.waitFor([&] { return s.row(kRows - 1).starts_with(c.says); }, 60000))
        << s.screen();
    EXPECT_EQ(s.row(0), "one");
    EXPECT_EQ(s.row(1), "two");
    EXPECT_EQ(s.row(2), "~");
  }
  s.type(":wq");
  s.type(keys::Enter);
  EXPECT_EQ(s.waitExit(10000), 0) << s.screen();
  std::ifstream in(dir + "/f.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");

  // A start-up command is taken back the same way, after the ones before it:
  // a file of 2 GiB (all hole, so quick to make) does not fit.
  std::ofstream(dir + "/huge").close();
  std::filesystem::resize_file(dir + "/huge", std::uintmax_t{2} << 30);
  Session st({"--as=800000000", VI_BINARY, "-c", "1d", "-c", "r huge", "f.txt"}, 60, kRows,
             std::map<std::string, std::string>{{"SHELL", "/bin/sh"}}, dir, "/usr/bin/prlimit");
  ASSERT_TRUE(st.waitFor([&] { return st.row(kRows - 1).starts_with("Not enough memory"); }, 60000))
      << st.screen();
  EXPECT_EQ(st.row(0), "two");
  EXPECT_EQ(st.row(1), "~");
  st.type(":q!");
  st.type(keys::Enter);
  EXPECT_EQ(st.waitExit(10000), 0) << st.screen();
}

}  // namespace

// The editor in a real terminal: what a person sees when it starts, resizes
// and ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "harness.h"

namespace {

using e2e::Session;

class Editor : public ::testing::Test {
 protected:
  // Starts the program after the files exist.
  std::unique_ptr<Session> start(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> files,
                                 int cols = 40, int rows = 8) {
    // A first session only to get a private directory would start the program too early,
    // so files go into a directory made here and the program starts in it.
    char tmpl[] = "/tmp/pembit-e2e-files-XXXXXX";
    dir = mkdtemp(tmpl);
    for (auto& [name, bytes] : files) {
      FILE* f = fopen((dir + "/" + name).c_str(), "wb");
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return std::make_unique<Session>(args, cols, rows, std::map<std::string, std::string>{}, dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
  std::string dir;
};

TEST_F(Editor, OpensAFileAndShowsItsFirstRows) {
  auto s = start({"notes.txt"}, {{"notes.txt", "first line\n\tindented\nwide \xe4\xb8\x96\xe7\x95\x8c!\n"}});
  const std::string msg = "\"notes.txt\" 3L, 34B";
  ASSERT_TRUE(s->waitForRow(7, msg)) << s->screen();
  EXPECT_EQ(s->row(0), "first line");
  EXPECT_EQ(s->row(1), "        indented");
  EXPECT_EQ(s->row(2), "wide \xe4\xb8\x96\xe7\x95\x8c!");
  EXPECT_EQ(s->row(3), "~");
  EXPECT_EQ(s->row(6), "~");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(s->altScreen());
  EXPECT_FALSE(s->reverse(0, 7));
}

TEST_F(Editor, NotesForUnusualBytes) {
  auto s = start({"odd.txt"}, {{"odd.txt", "dos\r\nbad \xff byte\r\nlast"}});
  const std::string msg = "\"odd.txt\" [noeol][dos][ILLEGAL BYTE in line 2] 3L, 21B";
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("21B") != std::string::npos; })) << s->screen();
  EXPECT_EQ(s->row(0), "dos");
  EXPECT_EQ(s->row(1), "bad <ff> byte");
  EXPECT_EQ(s->row(2), "last");
  // The message is longer than the row: a file message stays on it, with
  // both its ends.
  EXPECT_EQ(s->row(7), msg.substr(0, 18) + "..." + msg.substr(msg.size() - 18));
}

TEST_F(Editor, ANewFile) {
  auto s = start({"new.txt"}, {});
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("[New file]") != std::string::npos; })) << s->screen();
  EXPECT_EQ(s->row(0), "");
  EXPECT_EQ(s->row(1), "~");
}

// The files are edited in turn; a changed one is not left until it is written.
TEST_F(Editor, TwoFileNamesAreEditedInTurn) {
  auto s = start({"a.txt", "b.txt"}, {{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}}, 80, 6);
  ASSERT_TRUE(s->waitForRow(5, "2 files to edit")) << s->screen();
  EXPECT_EQ(s->row(0), "alpha");
  s->type("x");
  ASSERT_TRUE(s->waitForRow(0, "lpha")) << s->screen();
  s->type(":n\r");
  ASSERT_TRUE(s->waitForRow(5, "E37: No write since last change (add ! to override)")) << s->screen();
  EXPECT_EQ(s->row(0), "lpha");
  s->type(":w\r");
  ASSERT_TRUE(s->waitFor([&] { return s->row(5).ends_with("1L, 5B written"); })) << s->screen();
  s->type(":n\r");
  ASSERT_TRUE(s->waitForRow(5, "\"b.txt\" 1L, 5B")) << s->screen();
  EXPECT_EQ(s->row(0), "beta");
  s->type(":N\r");
  ASSERT_TRUE(s->waitForRow(5, "\"a.txt\" 1L, 5B")) << s->screen();
  EXPECT_EQ(s->row(0), "lpha");
  std::ifstream written(dir + "/a.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "lpha\n");
}

TEST_F(Editor, ResizeRedrawsAtTheNewSize) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + " of a file that is longer than thirty cells\n";
  auto s = start({"long.txt"}, {{"long.txt", text}}, 60, 10);
  ASSERT_TRUE(s->waitFor([&] { return s->row(9).find("30L") != std::string::npos; })) << s->screen();
  EXPECT_EQ(s->row(0), "line 1 of a file that is longer than thirty cells");
  s->resize(30, 6);
  ASSERT_TRUE(s->waitFor([&] { return s->row(1) == "r than thirty cells"; })) << s->screen();
  EXPECT_EQ(s->row(0), "line 1 of a file that is longe");
  EXPECT_EQ(s->row(5), "\"long.txt\" 30L, 1521B");
  EXPECT_EQ(s->row(4), "@");  // line 3 does not fit whole
  s->resize(70, 12);
  ASSERT_TRUE(s->waitFor([&] { return s->row(10) == "line 11 of a file that is longer than thirty cells"; })) << s->screen();
}

// Every signal that ends a process by default gives the terminal back. The
// editor's own ending signals end it as the end of input does (status 0);
// after the others their default action ends it; the synchronous ones come
// through the fatal-signal path.
TEST_F(Editor, TerminatingSignalsRestoreTheTerminal) {
  struct Case {
    int sig, status, killedBy;
  };
  const int rt = SIGRTMIN + 1;
  const Case cases[] = {
      {SIGTERM, 0, 0},        {SIGHUP, 0, 0},
      {SIGINT, 0, 0},         {SIGQUIT, 0, 0},
      {SIGUSR1, -1, SIGUSR1}, {SIGUSR2, -1, SIGUSR2},
      {SIGALRM, -1, SIGALRM}, {SIGVTALRM, -1, SIGVTALRM},
      {SIGPROF, -1, SIGPROF}, {SIGIO, -1, SIGIO},
      {SIGPWR, -1, SIGPWR},   {SIGSTKFLT, -1, SIGSTKFLT},
      {SIGXCPU, -1, SIGXCPU}, {rt, -1, rt},
      {SIGILL, -1, SIGILL},   {SIGTRAP, -1, SIGTRAP},
      {SIGSYS, -1, SIGSYS},
  };
  for (const Case& c : cases) {
    const char* name = sigabbrev_np(c.sig);
    auto s = start({"x.txt"}, {{"x.txt", "x\n"}});
    ASSERT_TRUE(s->waitFor([&] { return s->row(0) == "x"; })) << s->screen();
    s->signal(c.sig);
    EXPECT_EQ(s->waitExit(), c.status) << name;
    EXPECT_EQ(s->killedBy(), c.killedBy) << name;
    EXPECT_FALSE(s->altScreen()) << name;
    const termios m = s->mode();
    EXPECT_TRUE(m.c_lflag & ICANON) << name;
    EXPECT_TRUE(m.c_lflag & ECHO) << name;
  }
}

// Only a signal's default action is replaced: one ignored when the editor
// starts (as nohup and shells do) stays ignored.
TEST_F(Editor, ASignalIgnoredAtStartStaysIgnored) {
  signal(SIGUSR1, SIG_IGN);  // the program inherits it
  auto s = start({"x.txt"}, {{"x.txt", "x\n"}});
  signal(SIGUSR1, SIG_DFL);
  ASSERT_TRUE(s->waitFor([&] { return s->row(0) == "x"; })) << s->screen();
  s->signal(SIGUSR1);
  s->settle(200);
  EXPECT_TRUE(s->altScreen());
  s->signal(SIGTERM);
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_FALSE(s->altScreen());
}

// `echo hi | vi -`: the text comes from standard input, the keys from the
// terminal; the text has no name and is unchanged.
TEST_F(Editor, ADashReadsStandardInput) {
  auto s = std::make_unique<Session>(std::vector<std::string>{"-"}, 60, 6, std::map<std::string, std::string>{}, "",
                                     "", "hi\n\xff\n");
  s->closeInput();
  ASSERT_TRUE(s->waitForRow(5, "[standard input] [ILLEGAL BYTE in line 2] 2L, 5B")) << s->screen();
  EXPECT_EQ(s->row(0), "hi");
  EXPECT_EQ(s->row(1), "<ff>");
  s->type("x:w\r");
  ASSERT_TRUE(s->waitForRow(5, "E32: No file name")) << s->screen();
  EXPECT_EQ(s->row(0), "i");
  s->type("u:q\r");
  EXPECT_EQ(s->waitExit(), 0) << s->screen();
}

// Ctrl-C ends a read that goes on and keeps what came.
TEST_F(Editor, CtrlCEndsTheReadOfStandardInput) {
  auto s = std::make_unique<Session>(std::vector<std::string>{"-"}, 40, 6, std::map<std::string, std::string>{}, "",
                                     "", "partial\n");
  // Until the program has blocked SIGINT, Ctrl-C would end it: nothing shows
  // that moment, so give it time.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  s->type("\x03");
  ASSERT_TRUE(s->waitForRow(5, "[standard input] [Interrupted] 1L, 8B")) << s->screen();
  EXPECT_EQ(s->row(0), "partial");
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0) << s->screen();
}

TEST_F(Editor, DashDashDashEditsAFileNamedDash) {
  auto s = start({"--", "-"}, {{"-", "dash\n"}});
  ASSERT_TRUE(s->waitForRow(7, "\"-\" 1L, 5B")) << s->screen();
  EXPECT_EQ(s->row(0), "dash");
}

TEST_F(Editor, LoadFailureEndsWithStatusOne) {
  auto t = std::make_unique<Session>(std::vector<std::string>{"."}, 60, 6);
  EXPECT_EQ(t->waitExit(), 1);
  EXPECT_FALSE(t->altScreen());
  EXPECT_NE(t->screen().find("vi: open .: Is a directory"), std::string::npos) << t->screen();
}

}  // namespace

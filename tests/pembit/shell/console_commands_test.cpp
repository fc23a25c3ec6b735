// :!, :w ! and :shell on the console, with the pump reading keys on its own
// thread: over a fake shell for the texts, over /bin/sh for typing ahead
// and interrupting.
#include <gtest/gtest.h>

#include <chrono>

#include "pembit/platform/shell_runner.h"
#include "pembit/shell/fake_shell.h"
#include "pembit/shell/locked_screen.h"
#include "pembit/shell/shell_commands.h"
#include "support/thread_refusal.h"

namespace pembit {
namespace {

using namespace corvane::screen;

struct fixture {
  LockedScreen scr{40, 6};
  FakeShell fake;
  std::unique_ptr<Editor> e;
  explicit fixture(Shell* sh = nullptr) : e(New(&scr, nullptr, sh ? sh : &fake)) {
    e->loadReset(std::vector<Line>{Line(U"one"), Line(U"two"), Line(U"three")});
    fake.readsInput = false;
  }
  ~fixture() {
    scr.close();
    e.reset();
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int y = 0; y < 6; ++y) out.push_back(scr.row(y));
    return out;
  }
  std::vector<Code> queued() const { return {e->ses.input.queue.begin(), e->ses.input.queue.end()}; }
};

TEST(ConsoleCommands, BangShowsHeadsOutputAndThePrompt) {
  fixture f;
  f.e->setLine(0, Line(U"changed"));
  f.fake.output = "out 1\nout 2\n";
  f.scr.keys(U" ");
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, " ls -l "));
  EXPECT_EQ(f.fake.calls.at(0).command, "ls -l");
  EXPECT_TRUE(f.fake.calls.at(0).interruptible);
  EXPECT_EQ(f.fake.calls.at(0).stop, f.e->stop);
  EXPECT_EQ(f.rows(),
            (std::vector<std::string>{"", "[No write since last change]", ":!ls -l", "out 1",
                                      "out 2", "Press ENTER or type command to continue"}));
  EXPECT_TRUE(f.queued().empty());
  EXPECT_EQ(f.e->ses.lastShell, "ls -l");
  EXPECT_EQ(f.scr.pasteMarks(), "-+");  // a paste is typed input while the command runs
}

// The pump's reader cannot start: the command fails (the command loop says
// so), and the next one starts the pump.
TEST(ConsoleCommands, APumpThatCannotStartFailsTheCommandAlone) {
  if (!testsupport::canRefuseThreads()) GTEST_SKIP() << "the sanitizers start threads their own way";
  fixture f;
  f.fake.output = "out\n";
  testsupport::refuseThreads();
  EXPECT_THROW((void)bang(*f.e, 0, 0, 0, "ls"), std::system_error);
  testsupport::allowThreads();
  EXPECT_TRUE(f.fake.calls.empty());
  f.scr.keys(U" ");
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, "ls"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"", "", "", ":!ls", "out", "Press ENTER or type command to continue"}));
}

TEST(ConsoleCommands, FailureIsShownOnTheConsoleNotAsAnError) {
  fixture f;
  f.fake.output = "half";
  f.fake.failure = "exit status 1";
  f.scr.keys(U":");
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, "false"));
  EXPECT_EQ(f.rows(),
            (std::vector<std::string>{"", "", ":!false", "half", "shell returned: exit status 1",
                                      "Press ENTER or type command to continue"}));
  EXPECT_EQ(f.queued(), std::vector<Code>{U':'});  // starts the next command line
}

TEST(ConsoleCommands, BangWithARangeFilters) {
  fixture f;
  f.fake.output = "a\nb\nc\n";
  f.fake.readsInput = true;
  ASSERT_TRUE(bang(*f.e, 1, 3, 2, "sort"));
  EXPECT_EQ(f.fake.calls.at(0).input, "one\ntwo\nthree\n");
  EXPECT_EQ(f.e->line(0), Line(U"a"));
  EXPECT_EQ(f.e->ses.message.msg, "3 lines filtered");
}

TEST(ConsoleCommands, WriteToCommandGivesTheLines) {
  struct {
    std::int64_t from, to, count;
    std::string input;
  } cases[] = {{0, 0, 0, "one\ntwo\nthree\n"}, {2, 3, 2, "two\nthree\n"}};
  for (const auto& c : cases) {
    fixture f;
    f.e->setLine(0, Line(U"one"));  // modified, and stays so
    f.fake.readsInput = true;
    f.scr.keys(U" ");
    ASSERT_TRUE(writeToCommand(*f.e, c.from, c.to, c.count, "wc"));
    EXPECT_EQ(f.fake.calls.at(0).input, c.input);
    EXPECT_EQ(f.scr.row(4), ":w !wc");
    EXPECT_TRUE(f.e->Modified());
  }
}

// "%" and "#" name the files in every way of running a command, and a
// missing name stops the command before it runs.
TEST(ConsoleCommands, EveryCommandExpandsTheFileNames) {
  fixture f;
  f.e->doc().name = "my file.c";
  f.e->ses.altName = "old.c";
  f.scr.keys(U"  ");  // the continue prompts of :! and :w !
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, "cc %"));
  ASSERT_TRUE(writeToCommand(*f.e, 0, 0, 0, "diff - #"));
  ASSERT_TRUE(readCommand(*f.e, 1, 1, 1, "cat % #"));
  ASSERT_TRUE(bang(*f.e, 1, 1, 1, "grep x %"));
  std::vector<std::string> ran;
  for (const auto& c : f.fake.calls) ran.push_back(c.command);
  EXPECT_EQ(ran, (std::vector<std::string>{"cc 'my file.c'", "diff - old.c", "cat 'my file.c' old.c",
                                           "grep x 'my file.c'"}));
  EXPECT_EQ(f.scr.row(4), ":w !diff - old.c");

  f.e->ses.altName.clear();
  auto st = bang(*f.e, 1, 1, 1, "cat #");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "E194: No alternate file name to substitute for '#'");
  f.e->doc().name.clear();
  st = readCommand(*f.e, 1, 1, 1, "cat %");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "E499: No file name to substitute for '%'");
  EXPECT_EQ(f.fake.calls.size(), 4u);
}

TEST(ConsoleCommands, InteractiveShell) {
  fixture f;
  f.fake.failure = "exit status 2";
  auto st = runShell(*f.e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "shell returned: exit status 2");
  EXPECT_EQ(f.fake.calls.at(0).command, "");
  EXPECT_EQ(f.scr.pasteMarks(), "-+");

  f.e->shell = nullptr;
  st = runShell(*f.e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "E319: Sorry, the command is not available in this version: there is no shell");
}

// On a terminal of its own the shell takes Ctrl-C as its interrupt
// character, with the line typed so far dropped, and lives on: no interrupt
// is handed to it, and it is told the screen's size. Ended by a signal, it
// leaves the continue prompt, so the key typed next is seen before it runs.
TEST(ConsoleCommands, ShellOnATerminalOfItsOwn) {
  fixture f;
  f.fake.terminal = true;
  f.fake.readsInput = true;
  f.fake.failure = "Killed";
  f.fake.bySignal = true;
  f.scr.keys(U"sleep 9");
  f.scr.ctrl(U'c');
  f.scr.keys(U"ls");
  f.scr.push(Event{KeyEnter});
  f.scr.ctrl(U'd');
  f.scr.keys(U"j");
  const Status st = runShell(*f.e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "shell returned: Killed");
  const FakeShell::call& c = f.fake.calls.at(0);
  EXPECT_EQ(c.input, "\x03ls\n");
  EXPECT_FALSE(c.interruptible);
  EXPECT_EQ(c.size, (std::pair<int, int>{40, 6}));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"", "", "sleep 9^C", "ls", "shell returned: Killed",
                                                "Press ENTER or type command to continue"}));
  EXPECT_EQ(f.queued(), std::vector<Code>{U'j'});

  // Ended by its own choice, it returns at once.
  fixture g;
  g.fake.terminal = true;
  g.fake.failure = "exit status 3";
  ASSERT_FALSE(runShell(*g.e));
  EXPECT_NE(g.rows().back(), "Press ENTER or type command to continue");
}

#ifndef _WIN32  // these run /bin/sh
TEST(ConsoleCommands, TypedInputReachesTheCommand) {
  OSShell sh;
  sh.Shell = "/bin/sh";
  fixture f(&sh);
  f.scr.keys(U"hello");
  f.scr.push(Event{KeyEnter});
  f.scr.ctrl(U'd');
  f.scr.keys(U" ");
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, "tr a-z A-Z"));
  EXPECT_EQ(f.scr.row(3), "hello");
  EXPECT_EQ(f.scr.row(4), "HELLO");
}

TEST(ConsoleCommands, KeysTypedDuringACommandAreExecutedAfterIt) {
  OSShell sh;
  sh.Shell = "/bin/sh";
  fixture f(&sh);
  f.scr.keys(U"jk");
  ASSERT_TRUE(bang(*f.e, 0, 0, 0, "sleep 0.3"));
  // The first answers the prompt and is executed as a command; so is the next.
  EXPECT_EQ(f.e->rawKey(), Code{U'j'});
  EXPECT_EQ(f.e->rawKey(), Code{U'k'});
}

TEST(ConsoleCommands, CtrlCInterruptsALongCommand) {
  OSShell sh;
  sh.Shell = "/bin/sh";
  fixture f(&sh);
  f.scr.ctrl(U'c');
  f.scr.keys(U" ");
  const auto start = std::chrono::steady_clock::now();
  // Given up: after the console's word, the command says so too.
  const Status st = bang(*f.e, 0, 0, 0, "sleep 30");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Interrupted");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Interrupt, or Killed when the signal met the shell between fork and exec.
  EXPECT_EQ(f.scr.row(4).rfind("shell returned: ", 0), 0u) << f.scr.row(4);
}
#endif
}  // namespace
}  // namespace pembit

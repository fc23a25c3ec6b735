// The process runner against the system's cmd.exe, run under wine or on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "pembit/platform/shell_runner.h"
#include "pembit/shell/memio.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

struct ran {
  Status st;
  std::string out;
  clk::duration took;
};

// Runs one command to its end and keeps its status, its output and the time it took. Standard
// output and standard error arrive in the same text.
ran runCmd(const std::string& command, std::string input = "", Interrupt* intr = nullptr) {
  OSShell sh;  // COMSPEC, else cmd.exe
  bytesReader in(std::move(input));
  bytesWriter collect;
  const auto start = clk::now();
  Status st = sh.Run(command, ShellIO{&in, &collect, intr});
  return ran{std::move(st), collect.take(), clk::now() - start};
}

TEST(OSShellWindows, CommandsAndTheirResults) {
  const struct {
    const char* command;
    std::string out;  // the output holds this
    std::string err;  // empty: success
  } cases[] = {
      {"echo out& echo err 1>&2", "out", ""},
      {"echo err 1>&2", "err", ""},
      {"exit 3", "", "exit status 3"},
      {"echo \"a b\"", "\"a b\"", ""},  // quotes reach the interpreter as typed
      {"echo %TERM%", "dumb", ""},
  };
  ::_wputenv_s(L"TERM", L"xterm-256color");
  // TERM was set to another value just above, so "dumb" must come from the runner and not from the
  // inherited environment.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ran r = runCmd(c.command);
    if (c.err.empty()) {
      EXPECT_TRUE(r.st) << r.st.error().message;
    } else {
      ASSERT_FALSE(r.st);
      EXPECT_EQ(r.st.error().message, c.err);
    }
    // A search, not a comparison, as echo adds a line end. An empty expected text is found in any
    // output.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

TEST(OSShellWindows, InputReachesTheCommandAndEnds) {
  // more copies its input and ends when the input does.
  ran r = runCmd("more", "first\r\nsecond\r\n");
  ASSERT_TRUE(r.st) << r.st.error().message;
  EXPECT_NE(r.out.find("first\r\nsecond"), std::string::npos) << r.out;
}

TEST(OSShellWindows, CommandThatNeverReadsItsInputEnds) {
  // One MiB is more than a pipe usually holds. A runner that first wrote all its input would hang,
  // and the input left unread must not count as a failure.
  ran r = runCmd("echo done", std::string(1 << 20, 'x'));
  EXPECT_TRUE(r.st);
  EXPECT_NE(r.out.find("done"), std::string::npos);
}

TEST(OSShellWindows, InterruptEndsTheCommand) {
  onceSignal intr;
  std::thread raiser([&] {
    // Gives the command time to start, so that the interrupt meets it running.
    std::this_thread::sleep_for(300ms);
    intr.raise();
  });
  // A loop that never ends by itself.
  ran r = runCmd("for /L %i in (1,0,2) do @rem", "", &intr);
  // Joined before the assertions: one that left the test with the thread still joinable would end
  // the process.
  raiser.join();
  ASSERT_FALSE(r.st);
  EXPECT_EQ(r.st.error().message, "exit status 0xC000013A");
  EXPECT_LT(r.took, 10s);
}

TEST(OSShellWindows, StartFailureIsReported) {
  OSShell sh;
  sh.Shell = "C:\\no\\such\\interpreter.exe";
  bytesWriter out;
  Status st = sh.Run("dir", ShellIO{nullptr, &out, nullptr});
  ASSERT_FALSE(st);
  // rfind at position 0 tests for a prefix. The text after it is left open, as the system's
  // messages depend on its language.
  EXPECT_EQ(st.error().message.rfind("C:\\no\\such\\interpreter.exe: ", 0), 0u)
      << st.error().message;
}

TEST(OSShellWindows, InterpreterChoice) {
  const wchar_t* was = ::_wgetenv(L"COMSPEC");
  const std::wstring old = was ? was : L"";
  // Made before the variable changes, so shell() must look at COMSPEC on each call. A Shell set by
  // hand goes first, then COMSPEC, then cmd.exe.
  OSShell sh;
  ::_wputenv_s(L"COMSPEC", L"C:\\tools\\tcc.exe");
  EXPECT_EQ(sh.shell(), "C:\\tools\\tcc.exe");
  ::_wputenv_s(L"COMSPEC", L"");
  EXPECT_EQ(sh.shell(), "cmd.exe");
  sh.Shell = "x.exe";
  EXPECT_EQ(sh.shell(), "x.exe");
  ::_wputenv_s(L"COMSPEC", old.c_str());
}

TEST(OSShellWindows, ExitTexts) {
  EXPECT_EQ(exitText(0), "exit status 0");
  EXPECT_EQ(exitText(3), "exit status 3");
  // Large codes are shown in hex; in decimal this one would read 3221225477.
  EXPECT_EQ(exitText(0xC0000005UL), "exit status 0xC0000005");
}

}  // namespace
}  // namespace pembit

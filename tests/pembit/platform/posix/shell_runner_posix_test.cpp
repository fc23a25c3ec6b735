// The process runner against the system's /bin/sh.
#include "pembit/platform/shell_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <atomic>
#include <optional>
#include <thread>

#include "pembit/shell/cmdline.h"
#include "pembit/shell/memio.h"
#include "support/thread_refusal.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

struct ran {
  Status st;
  std::string out;
  clk::duration took;
};

ran runSh(const std::string& command, std::string input = "", Interrupt* intr = nullptr,
          ByteWriter* out = nullptr, const StopRequest* stop = nullptr) {
  OSShell sh;
  sh.Shell = "/bin/sh";
  bytesReader in(std::move(input));
  bytesWriter collect;
  const auto start = clk::now();
  Status st = sh.Run(command, ShellIO{&in, out ? out : &collect, intr, stop});
  return ran{std::move(st), collect.take(), clk::now() - start};
}

TEST(OSShell, OutputAndErrorArriveInOrder) {
  auto r = runSh("echo a; echo b >&2; echo c; echo d >&2");
  ASSERT_TRUE(r.st) << r.st.error().message;
  EXPECT_EQ(r.out, "a\nb\nc\nd\n");
}

TEST(OSShell, CommandSeesOnlyTermDumb) {
  ::setenv("TERM", "xterm-256color", 1);
  auto r = runSh("env | grep '^TERM='");
  ASSERT_TRUE(r.st);
  EXPECT_EQ(r.out, "TERM=dumb\n");
}

// The shell itself undoes the quoting: every name arrives as one argument,
// byte for byte.
TEST(OSShell, QuotedNamesArriveAsOneWord) {
  for (const std::string name :
       {"plain.c", "my file", "it's", "$HOME*?[x]", "a;b&c|d>e<f", "~user", "back\\slash",
        "tab\there\nline", "\"q\"", "100%"}) {
    auto r = runSh("printf '<%s>' " + shQuote(name));
    ASSERT_TRUE(r.st) << r.st.error().message;
    EXPECT_EQ(r.out, "<" + name + ">");
  }
}

TEST(OSShell, ExitStatusIsTheError) {
  auto r = runSh("echo partial; exit 3");
  ASSERT_FALSE(r.st);
  EXPECT_EQ(r.st.error().message, "exit status 3");
  EXPECT_EQ(r.out, "partial\n");
}

TEST(OSShell, InputReachesTheCommandAndEnds) {
  auto r = runSh("cat; echo end", "x\ny\n");
  ASSERT_TRUE(r.st);
  EXPECT_EQ(r.out, "x\ny\nend\n");
}

TEST(OSShell, CommandThatNeverReadsItsInputEnds) {
  // More than a pipe holds, so the input copy must give up on its own.
  auto r = runSh("echo done", std::string(4 << 20, 'x'));
  ASSERT_TRUE(r.st) << r.st.error().message;
  EXPECT_EQ(r.out, "done\n");
}

TEST(OSShell, BackgroundChildHoldingThePipeDoesNotHoldTheCaller) {
  auto r = runSh("sleep 30 & echo started");
  ASSERT_TRUE(r.st);
  EXPECT_EQ(r.out, "started\n");
  EXPECT_LT(r.took, 15s);
}

TEST(OSShell, StartFailureIsReported) {
  OSShell sh;
  sh.Shell = "/nonexistent/shell";
  bytesWriter out;
  Status st = sh.Run("true", ShellIO{nullptr, &out, nullptr});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("No such file"), std::string::npos) << st.error().message;
}

// A copying or waiting task that cannot start fails the command: the process
// is ended and reaped, the tasks that started are waited for, and the next
// command runs as usual.
TEST(OSShell, ATaskThatCannotStartFailsTheCommandAndLeavesNothingRunning) {
  if (!testsupport::canRefuseThreads()) GTEST_SKIP() << "the sanitizers start threads their own way";
  for (int which : {0, 1, 2}) {  // the output's copy, the input's, the wait
    SCOPED_TRACE(which);
    testsupport::refuseThreads(which);
    auto r = runSh("cat; echo end", "x\n");
    testsupport::allowThreads();
    ASSERT_FALSE(r.st);
    EXPECT_EQ(r.st.error().message, "no thread for the command's input and output: Resource temporarily unavailable");
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  auto r = runSh("cat; echo again", "x\n");
  ASSERT_TRUE(r.st) << r.st.error().message;
  EXPECT_EQ(r.out, "x\nagain\n");
}

// What the input's reader throws on the input task (lines there is no memory
// for) is the command's error, whatever the command made of the part it got.
TEST(OSShell, AnInputThatThrowsFailsTheCommandWithItsError) {
  class throwing : public ByteReader {
   public:
    Result<std::size_t> Read(std::span<char> buf) override {
      if (given_) throw std::bad_alloc();
      given_ = true;
      buf[0] = 'x';
      buf[1] = '\n';
      return 2;
    }

   private:
    bool given_ = false;
  } in;
  OSShell sh;
  sh.Shell = "/bin/sh";
  bytesWriter out;
  Status st = sh.Run("cat", ShellIO{&in, &out, nullptr});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "out of memory");
  EXPECT_EQ(out.take(), "x\n");
}

TEST(OSShell, InterpreterChoice) {
  struct {
    std::string field;
    std::optional<std::string> env;
    std::string want;
  } cases[] = {
      {"/bin/dash", "/bin/bash", "/bin/dash"},
      {"", "/bin/bash", "/bin/bash"},
      {"", "", "/bin/sh"},
      {"", std::nullopt, "/bin/sh"},
  };
  const char* saved = std::getenv("SHELL");
  const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const auto& c : cases) {
    if (c.env)
      ::setenv("SHELL", c.env->c_str(), 1);
    else
      ::unsetenv("SHELL");
    OSShell sh;
    sh.Shell = c.field;
    EXPECT_EQ(sh.shell(), c.want) << "field " << c.field;
  }
  if (keep)
    ::setenv("SHELL", keep->c_str(), 1);
  else
    ::unsetenv("SHELL");
}

TEST(OSShell, InteractivePassesDashI) {
  OSShell sh;
  sh.Shell = "/bin/sh";
  bytesReader in("case $- in *i*) echo interactive;; esac; exit 4\n");
  bytesWriter out;
  Status st = sh.Interactive(ShellIO{&in, &out, nullptr});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "exit status 4");
  EXPECT_NE(out.take().find("interactive\n"), std::string::npos);
}

// An interactive shell has a terminal of its own: it says nothing about job
// control (which it has), and shows no line typed to it, which the console
// has shown already.
TEST(OSShell, InteractiveShellIsQuietAndEchoesNothing) {
  int tried = 0;
  for (const std::string shell : {"/bin/bash", "/bin/dash"}) {
    if (::access(shell.c_str(), X_OK) != 0) continue;
    ++tried;
    OSShell sh;
    sh.Shell = shell;
    bytesReader in("echo hi there\ncase $- in *m*) echo monitor;; esac\nexit 4\n");
    bytesWriter out;
    Status st = sh.Interactive(ShellIO{&in, &out, nullptr});
    ASSERT_FALSE(st) << shell;
    EXPECT_EQ(st.error().message, "exit status 4") << shell;
    const std::string got = out.take();
    EXPECT_EQ(got.find("job control"), std::string::npos) << shell << ": " << got;
    EXPECT_EQ(got.find("process group"), std::string::npos) << shell << ": " << got;
    EXPECT_EQ(got.find("echo"), std::string::npos) << shell << ": " << got;
    EXPECT_NE(got.find("hi there\n"), std::string::npos) << shell << ": " << got;
    EXPECT_NE(got.find("monitor\n"), std::string::npos) << shell << ": " << got;
    EXPECT_EQ(got.find('\r'), std::string::npos) << shell << ": " << got;
  }
  EXPECT_GT(tried, 0);
}

TEST(OSShell, InteractiveShellWithoutTheLineEditorOfBash) {
  EXPECT_EQ(interactiveArgs("/bin/bash"), (std::vector<std::string>{"/bin/bash", "--noediting", "-i"}));
  EXPECT_EQ(interactiveArgs("bash"), (std::vector<std::string>{"bash", "--noediting", "-i"}));
  EXPECT_EQ(interactiveArgs("/usr/bin/dash"), (std::vector<std::string>{"/usr/bin/dash", "-i"}));
  EXPECT_EQ(interactiveArgs("/bin/sh"), (std::vector<std::string>{"/bin/sh", "-i"}));
}

// Raises the interrupt once the command has said it is ready, so the signal
// meets the command running and not its start.
class raiseWhenReady : public ByteWriter {
 public:
  explicit raiseWhenReady(onceSignal& s) : s_(s) {}
  Status Write(std::string_view data) override {
    seen_ += data;
    if (seen_.find("ready") != std::string::npos) s_.raise();
    return {};
  }

 private:
  onceSignal& s_;
  std::string seen_;
};

// Remembers the first line of output: the process id the command printed.
class firstLine : public ByteWriter {
 public:
  Status Write(std::string_view data) override {
    std::lock_guard lk(mu_);
    seen_ += data;
    cond_.notify_all();
    return {};
  }
  std::string await() {
    std::unique_lock lk(mu_);
    cond_.wait(lk, [&] { return seen_.find('\n') != std::string::npos; });
    return seen_.substr(0, seen_.find('\n'));
  }

 private:
  std::mutex mu_;
  std::condition_variable cond_;
  std::string seen_;
};

std::string commOf(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/comm");
  std::string s;
  std::getline(f, s);
  return s;
}

TEST(OSShell, InterruptKillsTheCommand) {
  // The interrupt is raised once sleep runs: a shell between fork and exec
  // may still hold its own handler, and the signal would be its to lose.
  onceSignal intr;
  firstLine out;
  std::optional<ran> r;
  std::thread run([&] { r = runSh("echo $$; exec sleep 30", "", &intr, &out); });
  const std::string pid = out.await();
  for (int i = 0; i < 3000 && commOf(pid) != "sleep"; ++i) std::this_thread::sleep_for(10ms);
  intr.raise();
  run.join();
  ASSERT_FALSE(r->st);
  EXPECT_EQ(r->st.error().message, "Interrupt");
}

TEST(OSShell, CommandIgnoringInterruptIsKilledByTheSecondStep) {
  onceSignal intr;
  raiseWhenReady out(intr);
  auto r = runSh("trap '' INT; echo ready; sleep 30", "", &intr, &out);
  ASSERT_FALSE(r.st);
  EXPECT_EQ(r.st.error().message, "Killed");
  EXPECT_GE(r.took, 2s);
  EXPECT_LT(r.took, 20s);
}

// The editor asked to end: the command, interruptible or not (a filter), is
// hung up, and killed half a second later when it ignores that, so the
// editor ends within its grace of two seconds.
TEST(OSShell, AskedToEndTheCommandEndsSoon) {
  struct Case {
    const char* command;
    const char* error;
  };
  for (const Case& c : {Case{"echo ready; sleep 30", "Hangup"},
                        Case{"trap '' HUP INT; echo ready; sleep 30", "Killed"}}) {
    SCOPED_TRACE(c.command);
    StopRequest stop;
    struct stopWhenReady : ByteWriter {
      StopRequest& stop;
      std::string seen;
      explicit stopWhenReady(StopRequest& s) : stop(s) {}
      Status Write(std::string_view data) override {
        seen += data;
        if (seen.find("ready") != std::string::npos) stop.request();
        return {};
      }
    } out(stop);
    auto r = runSh(c.command, "", nullptr, &out, &stop);
    ASSERT_FALSE(r.st);
    EXPECT_EQ(r.st.error().message, c.error);
    EXPECT_LT(r.took, 2s);
  }
}

TEST(OSShell, ChildStartsWithCleanSignalsOwnSessionAndNoEditorDescriptors) {
  // What the editor does to itself, none of which may reach a command.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  auto oldXfsz = ::signal(SIGXFSZ, SIG_IGN);
  const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaked, 3);

  // ls runs as a simple command: in a pipeline the shell itself would hold the pipe while ls
  // looks at its descriptors.
  auto r = runSh(
      "grep -E '^Sig(Blk|Ign)' /proc/self/status; ls /proc/$$/fd;"
      "set -- $(cut -d' ' -f6,7 /proc/$$/stat); [ \"$1\" = $$ ] && echo own-session; echo tty=$2");

  ::close(leaked);
  ::signal(SIGPIPE, oldPipe);
  ::signal(SIGXFSZ, oldXfsz);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r.st);
  EXPECT_EQ(r.out,
            "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n0\n1\n2\nown-session\ntty=0\n");
}

// The interactive shell's terminal: the screen's size from the start and
// after a change, and an interrupt that comes typed in, as the terminal's
// interrupt character, to the job in front; the interrupt signal itself is
// not acted on, so that the shell lives on.
TEST(OSShell, TerminalHasTheScreensSizeAndItsOwnInterrupt) {
  struct screenSize : ScreenSize {
    std::atomic<int> cols{33}, rows{7};
    std::pair<int, int> Size() override { return {cols.load(), rows.load()}; }
  } screen;
  // Gives each piece of input after a pause, then the end.
  struct slowReader : ByteReader {
    std::vector<std::string> pieces;
    std::function<void()> before;
    std::size_t next = 0;
    Result<std::size_t> Read(std::span<char> buf) override {
      std::this_thread::sleep_for(300ms);
      if (next == pieces.size()) return std::size_t{0};
      if (before) before();
      const std::string& p = pieces[next++];
      p.copy(buf.data(), p.size());
      return p.size();
    }
  };
  {
    // A raised interrupt ends nothing; a size changed meanwhile is the
    // terminal's when the command looks again.
    onceSignal raised;
    raised.raise();
    slowReader in;
    in.pieces = {"go\n"};
    in.before = [&] { screen.cols = 41; };
    bytesWriter out;
    const Status st = runOnTerminal({"/bin/sh", "-c", "stty size; read x; sleep 0.1; stty size"},
                                    ShellIO{&in, &out, &raised, nullptr, &screen});
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(out.take(), "7 33\n7 41\n");
  }
  {
    // The interrupt character ends the job in front, by its signal.
    slowReader in;
    in.pieces = {"\x03"};
    bytesWriter out;
    const auto start = clk::now();
    const Status st =
        runOnTerminal({"/bin/sh", "-c", "sleep 30"}, ShellIO{&in, &out, nullptr, nullptr, &screen});
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().bySignal) << st.error().message;
    EXPECT_LT(clk::now() - start, 20s);
  }
}

}  // namespace
}  // namespace pembit

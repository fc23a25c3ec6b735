// The POSIX device on a real pseudo-terminal pair.
#include "corvane/term/tty_posix.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace corvane::term {
namespace {

using namespace corvane::screen;

class PTY : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{30, 100, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    tcgetattr(slave, &original);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // What the terminal received, waiting until `want` has arrived.
  std::string drain(const std::string& want = "", int ms = 2000) {
    return drainFrom(master, want, ms);
  }
  static std::string drainFrom(int fd, const std::string& want = "", int ms = 2000) {
    std::string got;
    for (int waited = 0; waited < ms; waited += 10) {
      pollfd p{fd, POLLIN, 0};
      while (poll(&p, 1, 10) > 0) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
      }
      if (want.empty() || got.find(want) != std::string::npos) break;
    }
    return got;
  }
  std::unique_ptr<CellScreen> openScreen() {
    auto t = openPosixTTY(slave, slave);
    EXPECT_TRUE(t) << (t ? "" : t.error().message);
    auto s = newScreen(std::move(t.value()), ANSI(), Caps{16, false, false}, true, true);
    EXPECT_TRUE(s);
    return std::move(s.value());
  }
  int master = -1, slave = -1;
  termios original{};
};

TEST_F(PTY, RawModeKeysAndRestore) {
  auto s = openScreen();
  termios now{};
  tcgetattr(slave, &now);
  EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(now.c_iflag & (ICRNL | IXON));
  EXPECT_NE(drain("\33[?1006h").find("\33[?1049h"), std::string::npos);
  EXPECT_EQ(s->Size(), (std::pair<int, int>{100, 30}));

  // Ctrl with c and Ctrl with z arrive as keys, not as signals.
  const std::string typed = "x\x03\x1a\33[A\33[<0;3;2M\33[1;3C";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::vector<Event> got;
  for (int i = 0; i < 6; ++i) got.push_back(s->PollEvent().value_or(Event{}));
  Event mouse{KeyMouse};
  mouse.X = 2;
  mouse.Y = 1;
  EXPECT_EQ(got, (std::vector<Event>{{KeyRune, U'x'}, {KeyRune, U'c', ModCtrl}, {KeyRune, U'z', ModCtrl},
                                     {KeyUp}, mouse, {KeyRight, 0, ModAlt}}));

  s->SetCell(0, 0, Cell{U'h', ColorDefault, ColorDefault, 0});
  s->SetCell(1, 0, Cell{U'é', ColorDefault, ColorDefault, 0});
  s->ShowCursor(1, 0, CursorBlock);
  ASSERT_TRUE(s->Flush());
  EXPECT_NE(drain("\33[?25h").find("h\xc3\xa9"), std::string::npos);

  EXPECT_TRUE(s->Close());
  EXPECT_NE(drain("\33[?1049l").find("\33[?1049l"), std::string::npos);
  tcgetattr(slave, &now);
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  EXPECT_EQ(now.c_iflag, original.c_iflag);
  EXPECT_EQ(now.c_oflag, original.c_oflag);
}

TEST_F(PTY, ResizeSignalGivesOneEvent) {
  auto s = openScreen();
  drain();
  winsize ws{40, 120, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  // This process is not the terminal's controlling process, so send the signal itself; twice, to
  // show that signals that pile up make one event.
  raise(SIGWINCH);
  raise(SIGWINCH);
  auto r = s->PollEvent();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Resize);
  EXPECT_EQ(s->Size(), (std::pair<int, int>{120, 40}));
  const std::string k = "k";
  ASSERT_EQ(write(master, k.data(), 1), 1);
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'k'}));  // no second resize event before it
  EXPECT_TRUE(s->Close());
}

// A signal in the middle of a wait (a resize while an arrow key's bytes
// arrive) must not end the wait early: 0 bytes means that time ran out, and the
// decoder would then settle "\33[" as Escape.
TEST_F(PTY, ReadWaitsThroughASignal) {
  auto t = openPosixTTY(slave, slave);
  ASSERT_TRUE(t);
  const pthread_t reader = pthread_self();
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(reader, SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(master, "A", 1), 1);
  });
  char buf[8];
  auto n = (*t)->ReadTimeout(buf, 2000);
  other.join();
  ASSERT_TRUE(n);
  ASSERT_EQ(*n, 1u);
  EXPECT_EQ(buf[0], 'A');
}

TEST_F(PTY, HangupEndsInput) {
  auto s = openScreen();
  drain();
  close(master);
  master = -1;
  EXPECT_FALSE(s->PollEvent());
  (void)s->Close();
  master = open("/dev/null", O_RDONLY);  // for TearDown
}

// A crash gives the terminal back before the default action runs: the restore
// bytes go to the output, the mode to the input, also when the two are apart.
TEST_F(PTY, FatalSignalRestoresTheTerminal) {
  int outMaster = -1, outSlave = -1;
  ASSERT_EQ(openpty(&outMaster, &outSlave, nullptr, nullptr, nullptr), 0);
  for (const bool apart : {false, true}) {
    const int out = apart ? outSlave : slave, seen = apart ? outMaster : master;
    const pid_t pid = fork();
    if (pid == 0) {
      auto t = openPosixTTY(slave, out);
      if (!t) _exit(3);
      auto s = newScreen(std::move(*t), ANSI(), Caps{}, true, false);
      std::abort();
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st)) << apart;
    EXPECT_EQ(WTERMSIG(st), SIGABRT) << apart;
    EXPECT_NE(drainFrom(seen, "\33[?1049l").find("\33[?1049l"), std::string::npos) << apart;
    if (apart) {
      EXPECT_EQ(drainFrom(master, "", 50), "") << "the input got output";
    }
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag, original.c_lflag) << apart;
  }
  close(outMaster);
  close(outSlave);
}

// A crash gives the terminal back as a normal exit does, the cursor shape
// reset included: after a frame that showed the insert-mode cursor, the bytes
// of an abort equal those of a Close.
TEST_F(PTY, CrashRestoreSendsWhatANormalExitSends) {
  std::string left[2];
  for (const bool crash : {false, true}) {
    const pid_t pid = fork();
    if (pid == 0) {
      auto t = openPosixTTY(slave, slave);
      if (!t) _exit(3);
      auto s = newScreen(std::move(*t), ANSI(), Caps{16, false, false}, true, true);
      if (!s) _exit(4);
      (*s)->ShowCursor(0, 0, CursorUnderline);
      if (!(*s)->Flush()) _exit(5);
      (void)!write(slave, "|MARK|", 6);
      if (crash) std::abort();
      (void)(*s)->Close();
      _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WIFSIGNALED(st), crash) << st;
    const std::string all = drain("\33[?1049l");  // the last of both
    const std::size_t at = all.find("|MARK|");
    ASSERT_NE(at, std::string::npos) << crash;
    left[crash] = all.substr(at + 6);
  }
  EXPECT_NE(left[0].find("\33[0 q"), std::string::npos);
  EXPECT_EQ(left[1], left[0]);
  EXPECT_EQ(left[1], crashRestoreBytes());
}

// Job control for real: the process stops with SIGTSTP in cooked mode on the
// main screen, and when continued is back in raw mode on the alternate one.
// The child has a process group of its own under this process, as a shell's
// job has, so the system does not drop the stop.
TEST_F(PTY, SuspendStopsTheProcessWithTheTerminalGivenBack) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    auto t = openPosixTTY(slave, slave);
    if (!t) _exit(3);
    auto s = newScreen(std::move(*t), ANSI(), Caps{}, true, false);
    if (!s) _exit(4);
    if (!(*s)->Suspend()) _exit(5);
    termios now{};
    tcgetattr(slave, &now);
    _exit(now.c_lflag & ICANON ? 6 : 0);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(st));
  EXPECT_EQ(WSTOPSIG(st), SIGTSTP);
  const std::string left = drain("\33[?1049l");
  EXPECT_NE(left.find("\33[?1049l"), std::string::npos);
  termios now{};
  tcgetattr(slave, &now);
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_NE(drain("\33[?1049h").find("\33[?1049h"), std::string::npos);
}

}  // namespace
}  // namespace corvane::term

#include "corvane/term/tty_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace corvane::term {

std::string_view crashRestoreBytes() {
  // What a normal exit sends after a cursor shape, with mouse reports and
  // bracketed paste on (the cell screen's leaving bytes over the built-in
  // description), in its order: a crash cannot know which were sent.
  return "\33[m\33[0 q\33[?25h\33[?1l\33>\33[?1006l\33[?1002l\33[?1000l\33[?2004l\33[?1049l";
}

namespace {

std::unexpected<DeviceError> osError(const char* what, int e) {
  return screen::failed(std::string(what) + ": " + std::strerror(e));
}

// What the fatal-signal handler needs to give the terminal back: the input
// descriptor (whose mode is restored), the output (which takes the restore
// bytes) and the mode. Set while a tty is in raw mode (`in` last, so a handler
// that sees it sees the rest); read only by the handler.
struct Saved {
  std::atomic<int> in{-1}, out{-1};
  termios mode{};
};
Saved gSaved;
std::atomic<int> gWinchPipe{-1};

void onWinch(int) {
  const int saved = errno;
  const int fd = gWinchPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char b = 0;
    (void)!::write(fd, &b, 1);
  }
  errno = saved;
}

// A crash must not leave the user's terminal in raw mode on the alternate
// screen: restore it, then let the default action run.
void onFatal(int sig) {
  const int in = gSaved.in.load();
  if (in >= 0) {
    const std::string_view leave = crashRestoreBytes();
    (void)!::write(gSaved.out.load(), leave.data(), leave.size());
    ::tcsetattr(in, TCSANOW, &gSaved.mode);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

class PipeSignal : public ResizeSignal {
 public:
  explicit PipeSignal(int fd) : fd_(fd) {}
  bool wait(int timeoutMs) override {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) return false;
    char buf[64];
    bool got = false;
    while (::read(fd_, buf, sizeof buf) > 0) got = true;  // merge what piled up
    return got;
  }

 private:
  int fd_;
};

class PosixTTY : public tty {
 public:
  PosixTTY(int in, int out, bool ownFd, const termios& saved, const termios& raw, int pipeR, int pipeW)
      : in_(in), out_(out), own_(ownFd), saved_(saved), raw_(raw), pipeR_(pipeR), pipeW_(pipeW),
        signal_(pipeR) {}
  ~PosixTTY() override {
    (void)Restore();
    gWinchPipe.store(-1);
    ::close(pipeR_);
    ::close(pipeW_);
    if (own_) ::close(in_);
  }

  // 0 bytes must mean only that the time ran out: the decoder then settles a
  // pending sequence. A signal (SIGWINCH) interrupts poll even with
  // SA_RESTART, so an interrupted wait goes on for the time that is left.
  Result<std::size_t> ReadTimeout(std::span<char> buf, int timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{in_, POLLIN, 0};
      const int r =
          ::poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(std::max<decltype(left)>(left, 0)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return osError("read", errno);
      }
      if (r == 0) return 0;
      const ssize_t n = ::read(in_, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return osError("read", errno);
      }
      if (n == 0) return screen::endOfInput();
      return static_cast<std::size_t>(n);
    }
  }

  ResizeSignal& Resized() override { return signal_; }

  Status Restore() override {
    if (restored_.exchange(true)) return {};
    gSaved.in.store(-1);
    if (::tcsetattr(in_, TCSAFLUSH, &saved_) != 0) return osError("restore terminal", errno);
    return {};
  }

  bool CanSuspend() const override { return true; }

  // SIGTSTP to this thread alone, unblocked here: the signal thread, which
  // takes the signals sent from outside, cannot take this one first. Its
  // default action stops the whole process; when it is ignored, or the
  // process group has no shell to continue it, the system drops it and this
  // goes on at once.
  Status Suspend() override {
    if (restored_) return screen::failed("the terminal is closed");
    gSaved.in.store(-1);
    // After the bytes that leave the screen are out.
    if (::tcsetattr(in_, TCSADRAIN, &saved_) != 0) {
      const int e = errno;
      (void)Retake();
      return osError("restore terminal", e);
    }
    sigset_t one, old;
    sigemptyset(&one);
    sigaddset(&one, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &one, &old);
    ::raise(SIGTSTP);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return Retake();
  }

  Status Retake() override {
    if (restored_) return {};
    // TCSANOW: keys typed since the process went on stay to be read.
    if (::tcsetattr(in_, TCSANOW, &raw_) != 0) return osError("raw mode", errno);
    gSaved.in.store(in_);
    return {};
  }

  Result<std::pair<int, int>> Size() override {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) != 0) return osError("terminal size", errno);
    return std::pair<int, int>{ws.ws_col, ws.ws_row};
  }

  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(out_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd p{out_, POLLOUT, 0};
          ::poll(&p, 1, 100);
          continue;
        }
        return osError("write", errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int in_, out_;
  bool own_;
  termios saved_, raw_;
  int pipeR_, pipeW_;
  PipeSignal signal_;
  std::atomic<bool> restored_{false};
};

}  // namespace

Result<std::unique_ptr<tty>> openPosixTTY(int in, int out) {
  termios saved{};
  if (::tcgetattr(in, &saved) != 0) return osError("not a terminal", errno);
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) != 0) return osError("pipe", errno);

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gSaved.mode = saved;
  gSaved.out.store(out);
  gSaved.in.store(in);
  if (::tcsetattr(in, TCSAFLUSH, &raw) != 0) {
    const int e = errno;
    gSaved.in.store(-1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return osError("raw mode", e);
  }

  gWinchPipe.store(pipefd[1]);
  struct sigaction sa{};
  sa.sa_handler = onWinch;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, nullptr);
  struct sigaction fatal{};
  fatal.sa_handler = onFatal;
  fatal.sa_flags = SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
    ::sigaction(sig, &fatal, nullptr);

  const bool own = in == out && in > 2;
  return std::make_unique<PosixTTY>(in, out, own, saved, raw, pipefd[0], pipefd[1]);
}

Result<std::unique_ptr<tty>> openPosixTTY() {
  if (::isatty(0) && ::isatty(1)) return openPosixTTY(0, 1);
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return screen::failed(
        "no terminal: standard input and output are not terminals and /dev/tty cannot be opened");
  Result<std::unique_ptr<tty>> r = openPosixTTY(fd, fd);
  if (!r) ::close(fd);
  return r;
}

Result<std::unique_ptr<Terminal>> Open() {
  Result<std::unique_ptr<tty>> t = openPosixTTY();
  if (!t) return std::unexpected(t.error());
  Caps caps;
  caps.Colors = std::getenv("NO_COLOR") ? 0 : 16;
  Result<std::unique_ptr<CellScreen>> s = newScreen(std::move(*t), ANSI(), caps, true, true);
  if (!s) return std::unexpected(s.error());
  return std::move(*s);
}

}  // namespace corvane::term

// Processes on POSIX: posix_spawn into a session of its own, pipes for the
// standard descriptors, tasks that copy them, and the two-step interrupt.
#include "pembit/platform/shell_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace pembit {

namespace {

using namespace std::chrono_literals;

// The output still arriving after the process ended is waited for this long:
// a background child that keeps the pipe open must not hold the editor.
constexpr auto kGrace = 500ms;
// Between the polite and the forceful kill.
constexpr auto kKillWait = 2s;
// The same when the editor must end: its grace is about two seconds.
constexpr auto kStopKillWait = 500ms;
// What a pipe holds where the system allows, and what a copy moves at a
// time: big blocks, few system calls and few wake-ups on either side.
constexpr std::size_t kPipeBytes = std::size_t{1} << 20;

class fd {
 public:
  fd() = default;
  explicit fd(int f) : f_(f) {}
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  fd(fd&& o) noexcept : f_(o.release()) {}
  ~fd() { reset(); }
  int get() const { return f_; }
  int release() { return std::exchange(f_, -1); }
  void reset(int f = -1) {
    if (f_ >= 0) ::close(f_);
    f_ = f;
  }

 private:
  int f_ = -1;
};

Error sysError(const std::string& what, int err) {
  return Error(what + ": " + std::strerror(err), std::error_code(err, std::generic_category()));
}

Result<std::pair<int, int>> makePipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(sysError("pipe", errno));
  return std::pair{p[0], p[1]};
}

// Waits until fd is ready for `events` or `cancel` is signalled; false when
// cancelled.
bool waitReady(int f, short events, int cancel) {
  for (;;) {
    pollfd p[2] = {{f, events, 0}, {cancel, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p[1].revents) return false;
    if (p[0].revents) return true;
  }
}

// Copies the command's output into the writer until the end of the pipe or a
// cancel. After a failed write the output is still drained so that the
// command is not stopped by a full pipe.
void copyOutput(int f, int cancel, ByteWriter* out, std::optional<Error>& copyErr) {
  std::string buf;
  try {
    buf.resize(kPipeBytes);
  } catch (const std::bad_alloc&) {
    copyErr = Error("out of memory");
    return;
  }
  while (waitReady(f, POLLIN, cancel)) {
    const ssize_t n = ::read(f, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;
    if (copyErr || !out) continue;
    if (auto st = out->Write(std::string_view(buf.data(), static_cast<std::size_t>(n))); !st)
      copyErr = st.error();
  }
}

// Advice only: past the user's share of pipe memory a pipe keeps its
// default size.
void widenPipe(int f) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(f, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
#else
  (void)f;
#endif
}

// While one lives, a write to a pipe whose reader is gone fails with EPIPE
// on this thread instead of raising SIGPIPE: a program that does not read
// its input is an ordinary end, not a signal for the editor.
class pipeSignalBlocked {
 public:
  pipeSignalBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~pipeSignalBlocked() {
    // Take back a SIGPIPE raised for this thread, so it never reaches anyone.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  pipeSignalBlocked(const pipeSignalBlocked&) = delete;
  pipeSignalBlocked& operator=(const pipeSignalBlocked&) = delete;

 private:
  sigset_t pipe_, old_;
};

// Copies the reader into the command's input; closing the pipe is the last
// act whatever happened, so the command sees the end of its input. A
// terminal is not closed by its writer: `atEnd` (its end-of-file character)
// tells the end instead.
// What the reader throws cuts the input short: it goes to `inErr`, and the
// command's output must not be taken for that of the whole input.
void copyInput(ByteReader* in, int f, int cancel, std::optional<Error>& inErr, std::string_view atEnd = {}) noexcept {
  const pipeSignalBlocked noPipeSignal;
  std::string buf;
  bool broken = false;
  try {
    buf.resize(kPipeBytes / 4);
  } catch (const std::bad_alloc&) {
    inErr = Error("out of memory");
    broken = true;
  }
  while (in && !broken) {
    Result<std::size_t> n = 0;
    try {
      n = in->Read(std::span<char>(buf.data(), buf.size()));
    } catch (...) {
      inErr = thrownError();
      break;
    }
    // An error is the reader's end (the console's input given up, say).
    if (!n || *n == 0) break;
    std::size_t done = 0;
    while (done < *n) {
      const ssize_t w = ::write(f, buf.data() + done, *n - done);
      if (w >= 0) {
        done += static_cast<std::size_t>(w);
      } else if (errno == EAGAIN) {
        if (!waitReady(f, POLLOUT, cancel)) {
          broken = true;
          break;
        }
      } else if (errno != EINTR) {
        broken = true;
        break;
      }
    }
  }
  if (!broken && !atEnd.empty()) (void)!::write(f, atEnd.data(), atEnd.size());
  ::close(f);
}

// A pseudo-terminal for a program that wants one: the editor's end, and the
// name of the program's end.
struct pseudoTerminal {
  fd editorEnd;
  std::string name;
};

// The terminal shows nothing of the input (the console already shows what is
// typed) and passes output as it is, line feeds without carriage returns; it
// keeps its lines, its end-of-file and its signal characters.
Result<pseudoTerminal> openTerminal() {
  fd m(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (m.get() < 0) return std::unexpected(sysError("posix_openpt", errno));
  if (::grantpt(m.get()) != 0 || ::unlockpt(m.get()) != 0)
    return std::unexpected(sysError("pseudo-terminal", errno));
  char name[128];
  if (const int err = ::ptsname_r(m.get(), name, sizeof name); err != 0)
    return std::unexpected(sysError("ptsname", err));
  const fd program(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (program.get() < 0) return std::unexpected(sysError(name, errno));
  termios t{};
  if (::tcgetattr(program.get(), &t) != 0) return std::unexpected(sysError("tcgetattr", errno));
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(program.get(), TCSANOW, &t) != 0) return std::unexpected(sysError("tcsetattr", errno));
  return pseudoTerminal{std::move(m), name};
}

// Gives the terminal the size of the screen the command is shown on; a
// changed size reaches the job in front as SIGWINCH. Nothing without a size.
void sizeTerminal(int editorEnd, ScreenSize* screen, std::pair<int, int>& told) {
  if (!screen) return;
  const std::pair<int, int> now = screen->Size();
  if (now == told || now.first < 1 || now.second < 1) return;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(std::min(now.first, 0xFFFF));
  ws.ws_row = static_cast<unsigned short>(std::min(now.second, 0xFFFF));
  if (::ioctl(editorEnd, TIOCSWINSZ, &ws) == 0) told = now;
}

// Starts argv[0] (looked up on PATH) with `stdio` as its descriptors 0, 1
// and 2 and no others; with `terminal`, that terminal instead, opened in the
// new session so that it becomes the controlling one. The editor's blocked
// and ignored signals are not the program's business; a session of its own
// keeps it away from the editor's terminal. Gives the error number, 0 on
// success.
int spawn(const std::vector<std::string>& argv, std::array<int, 3> stdio, char** env, pid_t& pid,
          const char* terminal = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal) {
    // The session is made before the file actions run.
    posix_spawn_file_actions_addopen(&actions, 0, terminal, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  } else {
    for (int i = 0; i < 3; ++i)
      posix_spawn_file_actions_adddup2(&actions, stdio[static_cast<std::size_t>(i)], i);
  }
  // Whatever the editor opened without close-on-exec stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
#ifdef __GLIBC__
  // glibc's sigfillset leaves out the signals the C library keeps for itself,
  // and its posix_spawn then starts the child with those ignored; asking for
  // their default disposition by hand gives the command a clean start.
  constexpr int bits = 8 * sizeof(all.__val[0]);
  for (int s = 32; s < SIGRTMIN; ++s) all.__val[(s - 1) / bits] |= 1UL << ((s - 1) % bits);
#endif
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const int err = posix_spawnp(&pid, cargs[0], &actions, &attr, cargs.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return err;
}

// The process and what the wait task learnt about it.
struct child {
  pid_t pid = -1;
  std::mutex mu;
  std::condition_variable cond;
  bool exited = false;  // the leader has ended: its group id is not ours to signal any more
  bool copied = false;  // the output copy has finished
  bool done = false;    // the result below is ready
  int status = 0;

  // Signals the process group while its leader has not been reaped.
  void kill(int sig) {
    std::lock_guard lk(mu);
    if (!exited) ::kill(-pid, sig);
  }
};

}  // namespace

std::string exitText(int waitStatus) {
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) {
    const int sig = WTERMSIG(waitStatus);
    if (const char* d = sigdescr_np(sig)) return d;
    return "signal " + std::to_string(sig);
  }
  return "exit status unknown";
}

namespace {

enum class Connection { pipes, terminal };

Status run(const std::vector<std::string>& argv, ShellIO io, Connection how) {
  if (argv.empty()) return fail("no program to run");
  fd outRead, outWrite, inRead, inWrite;
  std::optional<pseudoTerminal> pty;
  std::pair<int, int> told{0, 0};  // the terminal's size as last set
  if (how == Connection::terminal) {
    auto t = openTerminal();
    if (!t) return std::unexpected(t.error());
    pty.emplace(std::move(*t));
    sizeTerminal(pty->editorEnd.get(), io.size, told);
    outRead.reset(::fcntl(pty->editorEnd.get(), F_DUPFD_CLOEXEC, 0));
    inWrite.reset(::fcntl(pty->editorEnd.get(), F_DUPFD_CLOEXEC, 0));
    if (outRead.get() < 0 || inWrite.get() < 0) return std::unexpected(sysError("dup", errno));
  } else {
    auto outPipe = makePipe();
    if (!outPipe) return std::unexpected(outPipe.error());
    outRead.reset(outPipe->first);
    outWrite.reset(outPipe->second);
    auto inPipe = makePipe();
    if (!inPipe) return std::unexpected(inPipe.error());
    inRead.reset(inPipe->first);
    inWrite.reset(inPipe->second);
    widenPipe(outRead.get());
    widenPipe(inWrite.get());
  }
  fd cancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (cancel.get() < 0) return std::unexpected(sysError("eventfd", errno));

  // TERM=dumb last; an inherited TERM is left out so that no reader of the
  // environment can find the editor's terminal type first.
  std::vector<char*> env;
  for (char** p = environ; p && *p; ++p)
    if (std::strncmp(*p, "TERM=", 5) != 0) env.push_back(*p);
  std::string term = "TERM=dumb";
  env.push_back(term.data());
  env.push_back(nullptr);

  auto c = std::make_shared<child>();
  const int err = spawn(argv, {inRead.get(), outWrite.get(), outWrite.get()}, env.data(), c->pid,
                        pty ? pty->name.c_str() : nullptr);
  inRead.reset();
  outWrite.reset();
  if (err != 0) return std::unexpected(sysError(argv[0], err));

  ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
  std::optional<Error> copyErr, inErr;
  auto stopCopies = [&] {
    const std::uint64_t one = 1;
    (void)!::write(cancel.get(), &one, sizeof one);
  };
  // The copying and waiting tasks. One that cannot start fails the command:
  // the process is ended and reaped, and the tasks that run are stopped and
  // waited for, so no thread outlives the run (nor ends the editor).
  std::thread output, input, waiter;
  auto cannotStart = [&](const std::system_error& why) -> Status {
    c->kill(SIGKILL);
    stopCopies();
    if (io.Stdin) io.Stdin->Cancel();
    if (input.joinable()) input.join();
    if (output.joinable()) output.join();
    int status = 0;
    while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(std::string("no thread for the command's input and output: ") + why.what());
  };
  try {
    output = std::thread([&] {
      try {
        copyOutput(outRead.get(), cancel.get(), io.Stdout, copyErr);
      } catch (...) {
        // The output cannot be taken: the command would wait on a full pipe.
        copyErr = thrownError();
        c->kill(SIGKILL);
      }
      std::lock_guard lk(c->mu);
      c->copied = true;
      c->cond.notify_all();
    });
    // A terminal's end of file is its VEOF character, Ctrl-D. The task
    // closes the pipe; until it starts, the pipe is the run's to close.
    input = std::thread(copyInput, io.Stdin, inWrite.get(), cancel.get(), std::ref(inErr),
                        pty ? std::string_view("\x04") : std::string_view());
    (void)inWrite.release();
    waiter = std::thread([&] {
      siginfo_t info{};
      // Waiting without reaping keeps the process group ours until `exited`
      // is set, so a kill never reaches a recycled id.
      while (::waitid(P_PID, static_cast<id_t>(c->pid), &info, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      int status = 0;
      {
        std::lock_guard lk(c->mu);
        c->exited = true;
        while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
        }
      }
      std::unique_lock lk(c->mu);
      if (!c->cond.wait_for(lk, kGrace, [&] { return c->copied; })) stopCopies();
      lk.unlock();
      output.join();
      lk.lock();
      c->status = status;
      c->done = true;
      c->cond.notify_all();
    });
  } catch (const std::system_error& e) {
    return cannotStart(e);
  }

  {
    std::unique_lock lk(c->mu);
    std::optional<std::chrono::steady_clock::time_point> killedAt;
    auto killWait = std::chrono::steady_clock::duration(kKillWait);
    bool killedTwice = false;
    // On a terminal of its own the interrupt is typed in, as from a
    // keyboard; the screen's size is followed instead.
    const bool interruptible = !pty;
    while (!c->done) {
      if ((!io.interrupt && !io.stop && !(pty && io.size)) || killedTwice) {
        c->cond.wait(lk, [&] { return c->done; });
        break;
      }
      if (c->cond.wait_for(lk, 20ms, [&] { return c->done; })) break;
      lk.unlock();
      const auto now = std::chrono::steady_clock::now();
      if (io.stop && io.stop->ending() && killWait != kStopKillWait) {
        // The editor's terminal went away: hang the command up as that
        // terminal would have, and kill it soon after.
        if (!killedAt) {
          c->kill(SIGHUP);
          killedAt = now;
        }
        killWait = kStopKillWait;
      }
      if (pty && !killedAt) sizeTerminal(pty->editorEnd.get(), io.size, told);
      // Ctrl-C, on the console or while a filter runs without one.
      if (!killedAt && interruptible &&
          ((io.interrupt && io.interrupt->Wait(0)) || (io.stop && io.stop->interrupted()))) {
        c->kill(SIGINT);
        killedAt = now;
      } else if (killedAt && now - *killedAt >= killWait) {
        c->kill(SIGKILL);
        killedTwice = true;
      }
      lk.lock();
    }
  }
  waiter.join();
  // The command is over: its input ends now.
  stopCopies();
  if (io.Stdin) io.Stdin->Cancel();
  input.join();

  const int status = c->status;
  // Output made from part of the input is not the command's answer to it.
  if (inErr) return std::unexpected(*inErr);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (copyErr) return std::unexpected(*copyErr);
    return {};
  }
  Error ended(exitText(status));
  ended.bySignal = WIFSIGNALED(status);
  return std::unexpected(std::move(ended));
}

}  // namespace

Status runOnConsole(const std::vector<std::string>& argv, ShellIO io) {
  return run(argv, io, Connection::pipes);
}

Status runOnTerminal(const std::vector<std::string>& argv, ShellIO io) {
  return run(argv, io, Connection::terminal);
}

Result<helperResult> runHelper(const std::vector<std::string>& argv,
                               std::optional<std::string_view> input, bool wantOutput,
                               std::chrono::milliseconds limit, std::size_t maxOutput) {
  if (argv.empty()) return fail("no program to run");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) return std::unexpected(sysError("/dev/null", errno));
  fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  auto pipeInto = [](fd& r, fd& w) -> Status {
    auto p = makePipe();
    if (!p) return std::unexpected(p.error());
    r.reset(p->first);
    w.reset(p->second);
    return {};
  };
  if (input)
    if (auto st = pipeInto(inRead, inWrite); !st) return std::unexpected(st.error());
  if (wantOutput) {
    if (auto st = pipeInto(outRead, outWrite); !st) return std::unexpected(st.error());
    if (auto st = pipeInto(errRead, errWrite); !st) return std::unexpected(st.error());
  }
  // Every stream is a pipe of ours or /dev/null: nothing of the helper's
  // reaches the editor's terminal, and in a session of its own it has no
  // controlling terminal to open either.
  pid_t pid = -1;
  const int err =
      spawn(argv,
            {input ? inRead.get() : null.get(), wantOutput ? outWrite.get() : null.get(),
             wantOutput ? errWrite.get() : null.get()},
            environ, pid);
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  if (err == ENOENT) return fail("not found");
  if (err != 0) return fail(std::strerror(err));
  for (const fd* f : {&inWrite, &outRead, &errRead})
    if (f->get() >= 0) ::fcntl(f->get(), F_SETFL, ::fcntl(f->get(), F_GETFL) | O_NONBLOCK);

  const pipeSignalBlocked noPipeSignal;
  helperResult r;
  std::size_t written = 0;
  bool cut = false;
  if (input && input->empty()) inWrite.reset();
  constexpr std::size_t kErrorsKept = 4096;
  // Reads what is there; false at the end of the pipe.
  auto take = [](int f, std::string& into, std::size_t most) {
    char buf[1 << 14];
    for (;;) {
      const ssize_t n = ::read(f, buf, sizeof buf);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      if (n == 0) return false;
      into.append(buf, std::min(static_cast<std::size_t>(n), most - std::min(most, into.size())));
      if (into.size() >= most) return false;
    }
  };
  auto drainOutput = [&] {
    if (outRead.get() >= 0 && !take(outRead.get(), r.output, maxOutput)) {
      // What is beyond the cut is not wanted: closing the pipe ends the
      // helper's writing instead of waiting for it.
      cut = r.output.size() >= maxOutput;
      outRead.reset();
    }
    if (errRead.get() >= 0 && !take(errRead.get(), r.errors, kErrorsKept)) errRead.reset();
  };

  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno != EINTR)) {
      // What the helper wrote is in the pipes now; a background child of it
      // that keeps them open is not waited for.
      drainOutput();
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);  // not reaped yet: the group is still the helper's
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return fail("no answer within " + std::to_string(limit.count()) + " ms");
    }
    pollfd p[3];
    nfds_t n = 0;
    if (inWrite.get() >= 0) p[n++] = {inWrite.get(), POLLOUT, 0};
    if (outRead.get() >= 0) p[n++] = {outRead.get(), POLLIN, 0};
    if (errRead.get() >= 0) p[n++] = {errRead.get(), POLLIN, 0};
    // The helper's end is looked for between short waits.
    const auto wait = std::min<std::chrono::steady_clock::duration>(5ms, deadline - now);
    ::poll(p, n, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (inWrite.get() >= 0) {
      const ssize_t k = ::write(inWrite.get(), input->data() + written, input->size() - written);
      if (k > 0) written += static_cast<std::size_t>(k);
      // All written, or the helper stopped reading: it sees the end of its input.
      if (written == input->size() || (k < 0 && errno != EAGAIN && errno != EINTR)) inWrite.reset();
    }
    drainOutput();
  }
  if ((WIFEXITED(status) && WEXITSTATUS(status) == 0) || cut) return r;
  // The helper's own word on what went wrong, else how it ended.
  std::string_view said = r.errors;
  said = said.substr(0, said.find('\n'));
  while (!said.empty() && (said.back() == '\r' || said.back() == ' ')) said.remove_suffix(1);
  if (!said.empty()) return fail(std::string(said));
  return fail(exitText(status));
}

namespace {

// The first number after `key` in a /proc file, or nothing.
std::optional<std::uint64_t> procNumber(const char* path, std::string_view key) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return std::nullopt;
  std::array<char, 4096> buf{};
  const std::size_t n = std::fread(buf.data(), 1, buf.size() - 1, f);
  std::fclose(f);
  const std::string_view text(buf.data(), n);
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t v = 0;
  bool any = false;
  for (std::size_t i = at + key.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      any = true;
    } else if (any || (c != ' ' && c != ':' && c != '\t')) {
      break;
    }
  }
  if (!any) return std::nullopt;
  return v;
}

}  // namespace

// The output is held as lines: its characters, up to the limit, and what its
// lines cost beyond them, up to as much again; with the text and its history
// besides, a third of what the address space and the memory can still spare.
std::size_t OSShell::outputLimit() {
  std::uint64_t spare = kOutputLimit * std::uint64_t{3};
  rlimit as{};
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t used = procNumber("/proc/self/statm", "").value_or(0) * page;
    spare = std::min<std::uint64_t>(spare, as.rlim_cur > used ? as.rlim_cur - used : 0);
  }
  if (const auto kb = procNumber("/proc/meminfo", "MemAvailable:"))
    spare = std::min<std::uint64_t>(spare, *kb * 1024);
  constexpr std::uint64_t kLeast = std::uint64_t{1} << 16;
  return static_cast<std::size_t>(std::max(spare / 3, kLeast));
}

std::string OSShell::shell() const {
  if (!Shell.empty()) return Shell;
  if (const char* s = std::getenv("SHELL"); s && *s) return s;
  return "/bin/sh";
}

Status OSShell::Run(const std::string& command, ShellIO io) {
  return runOnConsole({shell(), "-c", command}, io);
}

Status OSShell::Interactive(ShellIO io) {
  return runOnTerminal(interactiveArgs(shell()), io);
}

std::vector<std::string> interactiveArgs(const std::string& shell) {
  const std::size_t slash = shell.rfind('/');
  const std::string_view base = std::string_view(shell).substr(slash == std::string::npos ? 0 : slash + 1);
  // bash's line editor would echo each line the console has already shown.
  if (base == "bash") return {shell, "--noediting", "-i"};
  return {shell, "-i"};
}

}  // namespace pembit

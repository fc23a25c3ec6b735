// The editing session on a POSIX terminal: open the terminal, end it on the
// termination signals (SIGHUP when the terminal goes away, SIGTERM, SIGINT,
// SIGQUIT) and give it back on every other signal that ends a process, load
// the file, run the loop.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "cmd/vi/run.h"
#include "cmd/vi/run_session.h"
#include "corvane/term/tty_posix.h"
#include "pembit/core/stop.h"
#include "pembit/platform/file_store.h"
#include "pembit/platform/posix/clipboard_posix.h"
#include "pembit/platform/recovery_store.h"
#include "pembit/platform/shell_runner.h"
#include "pembit/storage/recovery.h"

namespace pembit::cmd {

namespace {

// The signals that end the editor the way the end of input does (exit status 0).
constexpr int kEnding[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// The other signals whose default action ends the process. SIGPIPE and SIGXFSZ
// are not here: the editor ignores them. Nor are the synchronous ones (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS): a fault cannot wait for
// another thread, so the terminal layer's fatal-signal handler restores the
// terminal and re-raises them.
sigset_t otherEnding() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) sigaddset(&set, sig);
#ifdef SIGPOLL
  sigaddset(&set, SIGPOLL);
#endif
#ifdef SIGIO
  sigaddset(&set, SIGIO);
#endif
#ifdef SIGPWR
  sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGEMT
  sigaddset(&set, SIGEMT);
#endif
#ifdef SIGLOST
  sigaddset(&set, SIGLOST);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  // Only a default action is replaced: a signal ignored or handled when the
  // editor starts (nohup, a shell's background job, a profiler) keeps that.
  // Blocked, an ignored signal would still be queued and taken.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) != 1) continue;
    struct sigaction now {};
    const bool byDefault = sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
                           now.sa_handler == SIG_DFL;
    if (!byDefault) sigdelset(&set, sig);
  }
  return set;
}

// Job control: a stop sent from outside gives the terminal back first, and
// after any stop the terminal is taken again and repainted. A SIGTSTP ignored
// at start stays ignored.
sigset_t jobControl() {
  sigset_t set;
  sigemptyset(&set);
  struct sigaction now {};
  if (sigaction(SIGTSTP, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
    sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);  // taken or not, it continues the process
  return set;
}

// Every signal the signal thread takes; blocked in every thread, since every
// thread inherits the mask of the one that blocks them before any starts.
sigset_t taken() {
  sigset_t set = otherEnding();
  for (int sig : kEnding) sigaddset(&set, sig);
  const sigset_t jobs = jobControl();
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&jobs, sig) == 1) sigaddset(&set, sig);
  return set;
}

// How long the editor's thread has, after an ending signal, to end by itself:
// long commands give up between lines, shell commands are hung up.
constexpr auto kGrace = std::chrono::seconds(2);
// How long the last recovery copy may take to reach the disk before the
// process ends without it: a hung disk must not keep the process for ever.
constexpr auto kCopyLimit = std::chrono::seconds(20);

// Gives the terminal back on a stop and takes it again on the continuing, on
// a thread of its own: both wait for a frame being written and for the device,
// which a terminal that stopped reading holds up for ever, while the signal
// thread must stay free to take the ending signals. The requests are carried
// out in the order they came; a stop asked for while one is waiting is the
// same stop.
class JobControl {
 public:
  explicit JobControl(corvane::term::Terminal* t) : t_(t), th_([this] { loop(); }) {}
  ~JobControl() { stop(); }
  void post(int sig) {
    {
      std::lock_guard lk(mu_);
      if (sig == SIGTSTP && std::ranges::find(todo_, SIGTSTP) != todo_.end()) return;
      todo_.push_back(sig);
    }
    cond_.notify_all();
  }
  // Waits for the request being carried out; those still waiting are dropped.
  void stop() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
      todo_.clear();
    }
    cond_.notify_all();
    if (th_.joinable()) th_.join();
  }

 private:
  void loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      cond_.wait(lk, [&] { return done_ || !todo_.empty(); });
      if (done_) return;
      const int sig = todo_.front();
      todo_.pop_front();
      lk.unlock();
      if (sig == SIGTSTP)
        (void)t_->Suspend();  // stops here until continued; nobody to tell of a failure
      else
        t_->Continued();
      lk.lock();
    }
  }

  corvane::term::Terminal* t_;
  std::mutex mu_;
  std::condition_variable cond_;
  std::deque<int> todo_;
  bool done_ = false;
  std::thread th_;
};

// What the user must be told as the editor ends: a file whose write was cut
// short, and the backup that holds its old contents.
void tellNotes(StopRequest& ask, std::ostream& err) {
  for (const std::string& n : ask.takeNotes()) err << "vi: " << n << "\n";
  err.flush();
}

// Waits for the signals in `taken`; when one comes, asks the editor to end
// and closes the terminal. After an ending signal, the command loop then ends
// with the end of input; if the editor's thread has not ended within the
// grace (blocked in a read, in a write to a terminal that stopped reading, or
// in a command that does not give up), this thread stores the text of the
// last command that ended as a recovery copy, waits for it to be on disk and
// ends the process with the status the end of input gives. After any other
// signal, the thread stores that copy too and lets the signal's default
// action end the process, so the parent sees the real cause (a status of
// 128+n in a shell, a core dump). Doing that here, not in a handler, closes
// the terminal as SIGTERM does: after a frame being written, from a thread
// that may lock and join, with no bytes of a frame after the restore. The
// main thread cannot return from `edit` first: it joins this thread. Ends
// without doing anything once `stop` is called. A stop sent from outside
// (SIGTSTP) and the continuing (SIGCONT) are handed to the job-control thread,
// and this one waits on at once.
class SignalThread {
 public:
  SignalThread(corvane::term::Terminal* t, sigset_t set, StopRequest& ask, RecoveryCopies& copies,
               std::ostream& err)
      : t_(t), set_(set), ask_(ask), copies_(copies), err_(err), jobs_(t), th_([this] { loop(); }) {}
  ~SignalThread() { stop(); }
  void stop() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cond_.notify_all();
    // Its wait ends at once on a signal it takes, and the end of the process
    // then waits out no tick: SIGCONT, taken always, does nothing to a
    // process that runs.
    if (th_.joinable()) (void)pthread_kill(th_.native_handle(), SIGCONT);  // at worst the tick ends it
    if (th_.joinable()) th_.join();
    jobs_.stop();
  }

 private:
  bool done() {
    std::lock_guard lk(mu_);
    return done_;
  }
  void loop() {
    const timespec tick{0, 50'000'000};
    while (!done()) {
      const int sig = sigtimedwait(&set_, nullptr, &tick);
      if (sig <= 0 || done()) continue;
      if (sig == SIGTSTP || sig == SIGCONT) {
        jobs_.post(sig);
        continue;
      }
      const bool ending = std::ranges::find(kEnding, sig) != std::end(kEnding);
      // A write under way puts its file right within the grace, or leaves
      // its backup and a note that names it.
      ask_.request(std::chrono::steady_clock::now() + kGrace);
      // Closing waits for a frame being written, which a terminal that has
      // stopped reading holds up for ever: the grace runs meanwhile.
      auto close = [this] {
        (void)t_->Close();  // the loop sees the end of input; its result is run's to report
        std::lock_guard lk(mu_);
        closed_ = true;
        cond_.notify_all();
      };
      std::thread closer;
      try {
        closer = std::thread(close);
      } catch (const std::system_error&) {
        close();  // no thread to spare: closed here, before the grace runs
      }
      std::unique_lock lk(mu_);
      const bool inTime = cond_.wait_for(lk, kGrace, [&] { return closed_ && (done_ || !ending); });
      lk.unlock();
      if (!inTime) {
        if (closer.joinable()) closer.detach();  // blocked: the end of the process ends it
      } else {
        if (closer.joinable()) closer.join();
        if (ending) return;
      }
      if (ending) endNow();
      // The signal's own action ends the process, whose status then tells
      // the cause; a copy that failed is told on the way.
      if (Status st = copies_.storeSnapshot(kCopyLimit); !st) tellCopyFailed(st);
      tellNotes(ask_, err_);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(sig);  // its default action ends the process here
      return;
    }
  }
  // The editor's thread did not end: the text of the last command that ended
  // is kept, never that of one cut short, and the process ends as it would
  // have at the end of input, unless the copy failed.
  [[noreturn]] void endNow() {
    int status = 0;
    if (Status st = copies_.storeSnapshot(kCopyLimit); !st) {
      tellCopyFailed(st);
      status = 1;
    }
    tellNotes(ask_, err_);
    std::_Exit(status);
  }
  void tellCopyFailed(const Status& st) {
    err_ << "vi: Can't keep a recovery copy of the changes: " << st.error().message << "\n";
    err_.flush();
  }

  corvane::term::Terminal* t_;
  sigset_t set_;
  StopRequest& ask_;
  RecoveryCopies& copies_;
  std::ostream& err_;
  JobControl jobs_;
  std::mutex mu_;
  std::condition_variable cond_;  // every change of the two below wakes all waiters
  bool done_ = false;             // the editor's thread has ended
  bool closed_ = false;           // the terminal is given back
  std::thread th_;
};

// `vi -`: standard input read to its end before the terminal is opened,
// while the terminal still turns Ctrl-C into SIGINT. The ending signals are
// blocked by now: between reads a SIGINT that waits ends the read and keeps
// what came; another ending signal ends the editor before it starts.
struct inputRead {
  StandardInput input;
  bool ending = false;
};
Result<inputRead> readStandardInput() {
  inputRead r;
  sigset_t intr;
  sigemptyset(&intr);
  sigaddset(&intr, SIGINT);
  const timespec now{0, 0};
  std::string buf(std::size_t{1} << 16, '\0');
  for (;;) {
    sigset_t waiting;
    sigemptyset(&waiting);
    sigpending(&waiting);
    if (sigismember(&waiting, SIGINT) == 1) {
      (void)sigtimedwait(&intr, nullptr, &now);  // taken: the editor runs on
      r.input.interrupted = true;
      return r;
    }
    for (int sig : kEnding) r.ending = r.ending || sigismember(&waiting, sig) == 1;
    if (r.ending) return r;
    pollfd p{0, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) return fail(std::string("standard input: ") + std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t got = ::read(0, buf.data(), buf.size());
    if (got == 0) return r;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(std::string("standard input: ") + std::strerror(errno));
    }
    r.input.bytes.append(buf.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

std::vector<std::string> programArgs(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);  // bytes as the system gave them
}

int edit(const Invocation& inv, std::ostream& out, std::ostream& err) {
  if (inv.recover && inv.files.empty()) return listRecovery(out, err);
  useHugePagesForLines();
  // A write past the file-size limit must fail with an error, not kill the
  // editor; a closed pipe likewise.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // The termination signals are taken by the signal thread alone: block them
  // before any thread starts, so every thread inherits the mask.
  const sigset_t term = taken();
  pthread_sigmask(SIG_BLOCK, &term, nullptr);

  // What the signal thread reaches: the request to end, which long commands
  // and reads of pipes look at, and the copies, whose last snapshot it
  // stores when the editor's thread does not end in time.
  StopRequest ending;
  OSStore files;
  files.stop = &ending;
  // Copies are written on a thread of their own; when input fails, Run's
  // forced copy waits for it, so the latest text is on disk before the exit.
  RecoveryCopies copies(&files);

  std::optional<StandardInput> input;
  if (inv.standardInput) {
    auto read = readStandardInput();
    if (!read) {
      err << "vi: " << read.error().message << "\n";
      err.flush();
      return 1;
    }
    if (read->ending) return 0;
    input = std::move(read->input);
  }

  auto opened = corvane::term::Open();
  if (!opened) {
    err << "vi: " << opened.error().message << "\n";
    err.flush();
    return 1;
  }
  corvane::term::Terminal* terminal = opened->get();
  SignalThread signals(terminal, term, ending, copies, err);

  OSShell shell;  // empty: $SHELL, else /bin/sh
  // The session's clipboard, chosen once from the environment.
  const std::unique_ptr<Clipboard> clipboard = systemClipboard(*terminal);
  const int status = runSession({terminal, &files, &shell, &copies, clipboard.get(), &ending,
                                  [&] {
                                    signals.stop();
                                    // Safe twice; the signal thread may have closed it.
                                    (void)terminal->Close();
                                  },
                                  input ? &*input : nullptr},
                                 inv, err);
  tellNotes(ending, err);
  return status;
}

}  // namespace pembit::cmd

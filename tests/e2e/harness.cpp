/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that
 * tests see the screen as a user would. Output reaches the emulator through pump, which type and
 * the waiting methods call. The queries for rows, cursor and colours only read the emulator's
 * present state, so a test waits first and then looks. endsUnread is the exception among the waits
 * and reads nothing. status_ stays -2 until waitExit reaps the process, and the destructor relies
 * on that to know whether one is left to kill.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {
using Clock = std::chrono::steady_clock;

// The steady clock keeps the timeouts right when the system time is set.
int elapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Encodes one code point: 0xE9 takes the second branch, where 0xC0 | 3 and 0x80 | 0x29 give the
// bytes C3 A9.
void appendUTF8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

// Called by libvterm while it parses output. The user pointer is the Session registered with the
// callbacks, and returning 1 reports the property as handled.
int Session::onProp(int prop, void* val, void* user) {
  auto* s = static_cast<Session*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) s->alt_ = static_cast<VTermValue*>(val)->boolean;
  return 1;
}

Session::Session(std::vector<std::string> args, int cols, int rows, std::map<std::string, std::string> env,
                 std::string cwd, std::string program, std::optional<std::string> input)
    : cwd_(std::move(cwd)), cols_(cols), rows_(rows) {
  char tmpl[] = "/tmp/pembit-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  std::filesystem::create_directories(dir_ + "/cache");

  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vs_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(vs_, 1);
  // libvterm keeps the pointer to this table, so it must outlive the constructor. All sessions can
  // share it because each passes itself as the user pointer.
  static VTermScreenCallbacks cbs{};
  cbs.settermprop = [](VTermProp p, VTermValue* v, void* u) { return onProp(p, v, u); };
  vterm_screen_set_callbacks(vs_, &cbs, this);
  vterm_screen_reset(vs_, 1);

  // The program gets only these variables and those in env, nothing from the test runner's own
  // environment. Home and cache lie in the session's directory unless env replaces them.
  std::map<std::string, std::string> vars = {{"HOME", dir_},          {"XDG_CACHE_HOME", dir_ + "/cache"},
                                             {"TERM", "xterm-256color"}, {"PATH", "/usr/bin:/bin"},
                                             {"LANG", "C.UTF-8"},        {"SHELL", "/bin/sh"}};
  for (auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envStrings;
  for (auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  // execve does not search PATH, so a program has to be given by its path.
  std::vector<std::string> argv{program.empty() ? std::string(VI_BINARY) : program};
  argv.insert(argv.end(), args.begin(), args.end());

  int pipeEnds[2] = {-1, -1};
  // Close-on-exec matters for the write end: a copy left open in the program would keep it from
  // ever seeing the end of its input.
  if (input && pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    // The codes 125, 126 and 127 come back from waitExit and tell which step before the program's
    // start failed.
    if (input && dup2(pipeEnds[0], 0) != 0) _exit(125);  // dup2 leaves close-on-exec off
    if (chdir((cwd_.empty() ? dir_ : cwd_).c_str()) != 0) _exit(126);
    const rlimit noCore{0, 0};  // tests end the program with signals that dump core
    setrlimit(RLIMIT_CORE, &noCore);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envStrings) e.push_back(s.data());
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  // Non-blocking, so that pump can read until nothing is left and type can drain output when the
  // terminal takes no more keys.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (input) {
    close(pipeEnds[0]);
    // Kept open after the input is written: the program sees the end of its input only after
    // closeInput.
    input_ = pipeEnds[1];
    for (std::string_view rest = *input; !rest.empty();) {
      const ssize_t n = write(input_, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
}

void Session::closeInput() {
  if (input_ >= 0) close(input_);
  // Makes a second call do nothing, as when the destructor follows a test that closed the input
  // itself.
  input_ = -1;
}

Session::~Session() {
  // Only a process not yet reaped is killed, since the number of a reaped one may belong to
  // another process by now.
  if (pid_ > 0 && status_ == -2) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  closeInput();
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
  // With an error code a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Session::file(const std::string& name, std::string_view bytes) const {
  std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
}

void Session::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // A full terminal may mean that the program is itself stuck writing. Reading its output
        // lets it go on and take the keys.
        pump(10);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool Session::pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  // Nothing came in time, or poll failed.
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  bool any = false;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    // Ends the loop when the terminal is drained, and also when the program has gone and the read
    // fails.
    if (n <= 0) break;
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

// The condition is tested before the time, so it is tried at least once, and once more after the
// last output read.
bool Session::waitFor(const std::function<bool()>& cond, int ms) {
  const auto start = Clock::now();
  for (;;) {
    if (cond()) return true;
    if (elapsedMs(start) >= ms) return false;
    pump(20);
  }
}

bool Session::waitForRow(int r, std::string_view text, int ms) {
  return waitFor([&] { return row(r) == text; }, ms);
}

// Returns after quietMs without output or after ms in all, whichever is first, and does not say
// which it was.
void Session::settle(int quietMs, int ms) {
  const auto start = Clock::now();
  auto last = Clock::now();
  while (elapsedMs(start) < ms) {
    if (pump(20)) last = Clock::now();
    if (elapsedMs(last) >= quietMs) return;
  }
}

// Trailing blanks are dropped, so a blank row is an empty string and expected texts need no
// padding.
std::string Session::row(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    if (cell.chars[0] == 0) {
      if (cell.width == 0) continue;  // right half of a wide character
      out += ' ';
      continue;
    }
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k) appendUTF8(out, cell.chars[k]);
    // Steps over the column that the wide character also covers.
    if (cell.width == 2) ++c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Session::screen() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) s += row(r) + "\n";
  return s;
}

std::pair<int, int> Session::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  // Column first, the other way round from libvterm's row and column.
  return {p.col, p.row};
}

bool Session::reverse(int col, int r) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vs_, VTermPos{r, col}, &cell);
  return cell.attrs.reverse;
}

bool Session::bold(int col, int r) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vs_, VTermPos{r, col}, &cell);
  return cell.attrs.bold;
}

// -1 is the default colour, 0 and up a palette index, and -2 a colour given directly as RGB.
int Session::fg(int col, int r) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vs_, VTermPos{r, col}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  return -2;
}

// Changes the emulator only. The program is not told that its screen differs now.
void Session::scribble(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void Session::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  // The emulator changes size before the program hears of it, so what is drawn in answer is parsed
  // at the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the program's process group
}

void Session::signal(int sig) { kill(pid_, sig); }

// Gives the exit code, or -1 if a signal ended the process or the time ran out. After a timeout
// status_ is still -2, so a later call waits again. Once reaped, further calls return the same
// status.
int Session::waitExit(int ms) {
  const auto start = Clock::now();
  while (status_ == -2) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      killedBy_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
      break;
    }
    if (elapsedMs(start) >= ms) return -1;
    // Reading on keeps a program that is still drawing from blocking on a full terminal and never
    // ending.
    pump(20);
  }
  pump(50);  // what it wrote last
  return status_;
}

bool Session::endsUnread(int ms) {
  const auto start = Clock::now();
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the process to be reaped by waitExit. info starts zeroed, so its pid matches
    // only when the process has really ended.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      return true;
    if (elapsedMs(start) >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

termios Session::mode() const {
  termios t{};
  // Opens the program's side of the terminal for its settings. O_NOCTTY keeps it from becoming the
  // test's controlling terminal.
  const int fd = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    tcgetattr(fd, &t);
    close(fd);
  }
  return t;
}

}  // namespace e2e

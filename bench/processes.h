// Running the editor and other programs as processes, for benchmarks that
// set the whole program against a standard tool side by side.
#pragma once

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The editor needs a terminal: it runs in a pseudo-terminal whose output is
// read and dropped. Returns the seconds until it exited, or -1; `peakKB`, when
// given, receives its peak resident memory.
inline double runEditor(const std::vector<std::string>& args, std::int64_t* peakKB = nullptr) {
  const Clock::time_point start = Clock::now();
  int master = -1;
  winsize ws{24, 80, 0, 0};
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  char buf[4096];
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && read(master, buf, sizeof buf) < 0) {
      // The child has gone; its status follows.
    }
    rusage use{};
    if (wait4(pid, &status, WNOHANG, &use) == pid) {
      if (peakKB) *peakKB = use.ru_maxrss;
      break;
    }
  }
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(start);
}

// `command` through /bin/sh -c: the seconds until it exited, or -1 when it
// could not start or its status was above `maxStatus` (grep says 1 when
// nothing matched).
inline double runShell(const std::string& command, int maxStatus = 0) {
  const Clock::time_point start = Clock::now();
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > maxStatus) return -1;
  return seconds(start);
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The times of the editor and of the tool it is set against, one pair an
// iteration; the editor's time is the iteration's.
class SideBySide {
 public:
  void add(benchmark::State& st, double mine, double theirs) {
    st.SetIterationTime(mine);
    mine_.push_back(mine);
    theirs_.push_back(theirs);
  }
  // Counters "<mine> s" and "<theirs> s", the medians, and "x <theirs>", the
  // editor's median as a multiple of the tool's: a slow run of either side
  // moves neither.
  void report(benchmark::State& st, const std::string& mine, const std::string& theirs) const {
    const double m = median(mine_), t = median(theirs_);
    st.counters[mine + " s"] = m;
    st.counters[theirs + " s"] = t;
    st.counters["x " + theirs] = t > 0 ? m / t : 0;
  }

 private:
  std::vector<double> mine_, theirs_;
};

}  // namespace benchsupport

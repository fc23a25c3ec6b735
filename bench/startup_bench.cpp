// From start until the first line of a large file is on a terminal: the
// editor in a pseudo-terminal against `wc -l` of the same file and against
// the floor, `head -1` showing that line in a pseudo-terminal. Each
// iteration runs all three back to back, so a busy machine slows them alike;
// the figures are the medians. The editor's peak and resident memory are
// read from the system when its first line is shown, as multiples of the
// file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "big_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string l;
  std::getline(in, l);
  return l;
}

pid_t spawn(const std::vector<std::string>& args, int stdoutFd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    std::vector<char*> a;
    for (const auto& s : args) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}

// Time for `wc -l FILE` to finish.
double wcMs(const std::string& path) {
  const int null = open("/dev/null", O_WRONLY);
  const auto t0 = Clock::now();
  const pid_t pid = spawn({"/usr/bin/wc", "-l", path}, null);
  waitpid(pid, nullptr, 0);
  const auto t = Clock::now() - t0;
  close(null);
  return ms(t);
}

struct Shown {
  double ms = -1;
  double peak = 0, resident = 0;  // bytes
};

// Starts `args` in an 80x24 pseudo-terminal and waits until `text` has been
// written to it; the program is then ended.
Shown untilShown(const std::vector<std::string>& args, const std::string& text) {
  Shown r;
  int master = -1;
  winsize ws{24, 80, 0, 0};
  const auto t0 = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> a;
    for (const auto& s : args) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  std::string seen;
  char buf[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) {
      r.ms = ms(Clock::now() - t0);
      break;
    }
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.resident = std::stod(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::stod(line.substr(6)) * 1024;
  }
  kill(pid, SIGKILL);
  // Drain so the program is never blocked on a full terminal.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0) break;
  }
  waitpid(pid, nullptr, 0);
  close(master);
  return r;
}

// The editor measured: this build's, or another given in PEMBIT_BENCH_VI
// (to compare two builds in one run).
std::string program() {
  const char* other = std::getenv("PEMBIT_BENCH_VI");
  return other ? other : VI_BINARY;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void firstLineOnTerminal(benchmark::State& st, const std::string& path, std::int64_t lines) {
  benchsupport::bigFile(path, lines);
  const double size = static_cast<double>(lines) * 101;
  // What the row shows first: the line's start, before it wraps at 80 columns.
  const std::string text = firstLine(path).substr(0, 60);
  std::vector<double> wc, head, vi, peak, resident;
  for (auto _ : st) {
    wc.push_back(wcMs(path));
    head.push_back(untilShown({"/usr/bin/head", "-1", path}, text).ms);
    const Shown s = untilShown({program(), path}, text);
    if (s.ms < 0) {
      st.SkipWithError("the first line was not shown");
      return;
    }
    vi.push_back(s.ms);
    peak.push_back(s.peak / size);
    resident.push_back(s.resident / size);
    st.SetIterationTime(s.ms / 1000);
  }
  st.counters["wc -l ms"] = median(wc);
  st.counters["head ms"] = median(head);
  st.counters["vi ms"] = median(vi);
  st.counters["vi x wc"] = median(vi) / median(wc);
  st.counters["head x wc"] = median(head) / median(wc);
  st.counters["peak x size"] = median(peak);
  st.counters["resident x size"] = median(resident);
}

void BM_FirstLine100MB(benchmark::State& st) {
  firstLineOnTerminal(st, "/tmp/pembit-bench-100mb.txt", 1'000'000);
}
BENCHMARK(BM_FirstLine100MB)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstLine1GB(benchmark::State& st) {
  firstLineOnTerminal(st, "/tmp/pembit-bench-1gb.txt", 10'000'000);
}
BENCHMARK(BM_FirstLine1GB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Writing a large file with the whole program: open the 100 MB file, write it
// to a new name, quit; against cp of the same file followed by sync. Both run
// as processes, side by side, in every iteration.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// 1,000,000 lines of 100 characters: about 100 MB (the same file as the
// file-format benchmarks).
const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = "/tmp/pembit-bench-100mb.txt";
    std::ifstream probe(p, std::ios::binary | std::ios::ate);
    if (!probe || probe.tellg() != 101'000'000) {
      std::ofstream out(p, std::ios::binary);
      std::string line(100, ' ');
      for (int i = 0; i < 1'000'000; ++i) {
        for (int k = 0; k < 100; ++k)
          line[static_cast<std::size_t>(k)] = static_cast<char>('!' + (i * 7 + k * 13) % 90);
        out << line << '\n';
      }
    }
    return p;
  }();
  return path;
}

using Clock = std::chrono::steady_clock;

// The editor needs a terminal: it runs in a pseudo-terminal whose output is
// read and dropped. Returns the seconds until it exited, or -1.
double runEditor(const std::vector<std::string>& args) {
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
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double runShell(const std::string& command) {
  const Clock::time_point start = Clock::now();
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OpenWriteQuitAgainstCpSync(benchmark::State& st) {
  const std::string src = bigFile();
  const std::string viOut = "/tmp/pembit-bench-written.txt", cpOut = "/tmp/pembit-bench-copied.txt";
  double vi = 0, cp = 0;
  for (auto _ : st) {
    std::remove(viOut.c_str());
    std::remove(cpOut.c_str());
    const double v = runEditor({VI_BINARY, "-c", "w " + viOut, "-c", "q", src});
    const double c = runShell("cp " + src + " " + cpOut + " && sync");
    if (v < 0 || c < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    st.SetIterationTime(v);
    vi += v;
    cp += c;
  }
  std::remove(viOut.c_str());
  std::remove(cpOut.c_str());
  const auto n = static_cast<double>(st.iterations());
  st.counters["vi s"] = vi / n;
  st.counters["cp+sync s"] = cp / n;
  st.counters["x cp+sync"] = cp > 0 ? vi / cp : 0;
}
BENCHMARK(BM_OpenWriteQuitAgainstCpSync)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Patterns on a large file, the whole program against GNU sed and grep, side
// by side in every iteration: «:%s/foo/bar/g» then «:wq» against sed, «:g/needle/d»
// then «:wq» against grep -v; and a search for a word found only on the last
// line, in process, against grep -n.
#include <benchmark/benchmark.h>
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

#include "pembit/editor.h"
#include "pembit/fileformat.h"
#include "pembit/patterns/patterns.h"

extern char** environ;

namespace {

// 1,000,000 lines of about 100 characters; each holds "foo", one in ten
// "needle", and only the last "zebrafinch".
const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = "/tmp/pembit-bench-patterns.txt";
    std::ifstream probe(p, std::ios::binary | std::ios::ate);
    if (!probe || probe.tellg() < 90'000'000) {
      std::ofstream out(p, std::ios::binary);
      std::string line;
      for (int i = 0; i < 1'000'000; ++i) {
        line.clear();
        for (int k = 0; line.size() < 80; ++k)
          line += static_cast<char>('a' + (i * 7 + k * 13) % 26);
        line += i % 10 == 0 ? " needle foo " : " plain foo ";
        line += i == 999'999 ? "zebrafinch" : "end";
        while (line.size() < 99) line += '.';
        out << line << '\n';
      }
    }
    return p;
  }();
  return path;
}

using Clock = std::chrono::steady_clock;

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
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The editor changes a copy in place and writes it; the tool writes a new file.
void editorAgainstTool(benchmark::State& st, const std::string& command, const std::string& tool,
                       const char* toolName) {
  const std::string src = bigFile();
  const std::string work = "/tmp/pembit-bench-patterns-work.txt",
                    out = "/tmp/pembit-bench-patterns-out.txt";
  double vi = 0, other = 0;
  for (auto _ : st) {
    st.PauseTiming();
    if (runShell("cp " + src + " " + work) < 0) {
      st.SkipWithError("copy failed");
      break;
    }
    st.ResumeTiming();
    const double v = runEditor({VI_BINARY, "-c", command, "-c", "wq", work});
    const double t = runShell(tool + " " + src + " > " + out);
    if (v < 0 || t < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    st.SetIterationTime(v);
    vi += v;
    other += t;
  }
  std::remove(work.c_str());
  std::remove(out.c_str());
  const auto n = static_cast<double>(st.iterations());
  st.counters["vi s"] = vi / n;
  st.counters[std::string(toolName) + " s"] = other / n;
  st.counters[std::string("x ") + toolName] = other > 0 ? vi / other : 0;
}

void BM_SubstituteAllAgainstSed(benchmark::State& st) {
  editorAgainstTool(st, "%s/foo/bar/g", "sed 's/foo/bar/g'", "sed");
}
BENCHMARK(BM_SubstituteAllAgainstSed)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GlobalDeleteAgainstGrepV(benchmark::State& st) {
  editorAgainstTool(st, "g/needle/d", "grep -v needle", "grep");
}
BENCHMARK(BM_GlobalDeleteAgainstGrepV)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The time from the search's start to the match, with the file loaded.
void BM_SearchLastLineAgainstGrepN(benchmark::State& st) {
  std::ifstream in(bigFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pembit::Editor e;
  e.loadReset(pembit::decodeFile(bytes).lines);
  double grep = 0;
  for (auto _ : st) {
    e.cur = {0, 0};
    const auto at = pembit::search(e, "zebrafinch", false, 1);
    if (!at || at->line != 999'999) {
      st.SkipWithError("not found");
      break;
    }
    st.PauseTiming();
    grep += runShell("grep -n zebrafinch " + bigFile() + " > /dev/null");
    st.ResumeTiming();
  }
  st.counters["grep -n s"] = grep / static_cast<double>(st.iterations());
}
BENCHMARK(BM_SearchLastLineAgainstGrepN)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

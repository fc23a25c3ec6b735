// Shell commands: «:%!sort» over a million lines of 100 characters against
// `sort F > G`, and «:!seq 1 1000000» drawn on the console against
// `seq 1 1000000 > /dev/null`. Each pair runs side by side in every
// iteration; the counters give both times and the ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "null_tty.h"
#include "pembit/editor.h"
#include "pembit/shell/commands.h"
#include "pembit/shell/osshell.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double runSh(const std::string& command) {
  const auto start = Clock::now();
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(start);
}

// The cell screen over a device that takes every write; its input is Ctrl-D
// (the command's input ends at once), then Space for every later key (the
// continue prompt).
class scriptedScreen : public corvane::screen::Screen {
 public:
  scriptedScreen()
      : cells_(corvane::term::newScreen(std::make_unique<benchsupport::NullTTY>(),
                                        corvane::term::ANSI(),
                                        corvane::screen::Caps{16, false, false}, true, false)
                   .value()) {}
  corvane::screen::Caps caps() override { return cells_->caps(); }
  corvane::screen::Status Flush() override { return cells_->Flush(); }
  corvane::screen::Result<corvane::screen::Event> PollEvent() override {
    std::lock_guard lk(mu_);
    const bool first = std::exchange(first_, false);
    return first ? corvane::screen::Event{corvane::screen::KeyRune, U'd', corvane::screen::ModCtrl}
                 : corvane::screen::Event{corvane::screen::KeyRune, U' '};
  }
  void SetCell(int x, int y, corvane::screen::Cell c) override { cells_->SetCell(x, y, c); }
  void ShowCursor(int x, int y, corvane::screen::Cursor s) override { cells_->ShowCursor(x, y, s); }
  std::pair<int, int> Size() override { return cells_->Size(); }
  void rearm() {
    std::lock_guard lk(mu_);
    first_ = true;
  }

 private:
  std::unique_ptr<corvane::screen::Screen> cells_;
  std::mutex mu_;
  bool first_ = true;
};

std::vector<pembit::Line> millionLines() {
  std::vector<pembit::Line> lines;
  lines.reserve(1'000'000);
  std::u32string line(100, U' ');
  for (int i = 0; i < 1'000'000; ++i) {
    for (int k = 0; k < 100; ++k)
      line[static_cast<std::size_t>(k)] = static_cast<char32_t>('!' + (i * 7 + k * 13) % 90);
    lines.emplace_back(line);
  }
  return lines;
}

void BM_FilterMillionLinesThroughSortAgainstSort(benchmark::State& st) {
  scriptedScreen scr;
  pembit::OSShell sh;
  sh.Shell = "/bin/sh";
  auto e = pembit::New(&scr, nullptr, &sh);
  const auto lines = millionLines();
  const std::string file = "/tmp/pembit-bench-sort-in.txt", out = "/tmp/pembit-bench-sort-out.txt";
  {
    std::ofstream f(file, std::ios::binary);
    for (const auto& l : lines) f << pembit::toUTF8(l) << '\n';
  }
  double vi = 0, plain = 0;
  for (auto _ : st) {
    e->loadReset(lines);
    const auto start = Clock::now();
    if (!pembit::filter(*e, 0, e->lineCount() - 1, "sort")) {
      st.SkipWithError("the filter failed");
      break;
    }
    const double v = seconds(start);
    const double p = runSh("sort " + file + " > " + out);
    if (p < 0) {
      st.SkipWithError("sort failed");
      break;
    }
    st.SetIterationTime(v);
    vi += v;
    plain += p;
  }
  std::remove(file.c_str());
  std::remove(out.c_str());
  const auto n = static_cast<double>(st.iterations());
  st.counters["filter s"] = vi / n;
  st.counters["sort s"] = plain / n;
  st.counters["x sort"] = plain > 0 ? vi / plain : 0;
}
BENCHMARK(BM_FilterMillionLinesThroughSortAgainstSort)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SeqOnTheConsoleAgainstSeqToNull(benchmark::State& st) {
  scriptedScreen scr;
  pembit::OSShell sh;
  sh.Shell = "/bin/sh";
  auto e = pembit::New(&scr, nullptr, &sh);
  double vi = 0, plain = 0;
  for (auto _ : st) {
    scr.rearm();
    e->input.queue.clear();
    const auto start = Clock::now();
    if (!pembit::bang(*e, 0, 0, 0, "seq 1 1000000")) {
      st.SkipWithError("the command failed");
      break;
    }
    const double v = seconds(start);
    const double p = runSh("seq 1 1000000 > /dev/null");
    st.SetIterationTime(v);
    vi += v;
    plain += p;
  }
  const auto n = static_cast<double>(st.iterations());
  st.counters["console s"] = vi / n;
  st.counters["seq s"] = plain / n;
  st.counters["x seq"] = plain > 0 ? vi / plain : 0;
}
BENCHMARK(BM_SeqOnTheConsoleAgainstSeqToNull)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

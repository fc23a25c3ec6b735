// Shell commands: «:%!sort» over a million lines of 100 characters against
// `sort F > G`, and «:!seq 1 1000000» drawn on the console against
// `seq 1 1000000 > /dev/null`. Each pair runs side by side in every
// iteration; the counters give both times and the ratio. Then the keys that
// scroll a full console back and forth at its continue prompt, whose cost
// is the rows a draw shows, not the rows kept.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/platform/shell_runner.h"
#include "pembit/shell/shell_commands.h"
#include "pembit/shell/shell_console.h"
#include "processes.h"

namespace {

using benchsupport::Clock;
using benchsupport::seconds;

// Input for the editor: Ctrl-D (the command's input ends at once), then Space
// for every later key (the continue prompt).
class scriptedScreen : public benchsupport::NullCellScreen {
 public:
  // Only the first poll after construction or rearm() gives Ctrl-D; the exchange reads and clears
  // the flag in one step under the lock.
  corvane::screen::Result<corvane::screen::Event> PollEvent() override {
    std::lock_guard lk(mu_);
    const bool first = std::exchange(first_, false);
    return first ? corvane::screen::Event{corvane::screen::KeyRune, U'd', corvane::screen::ModCtrl}
                 : corvane::screen::Event{corvane::screen::KeyRune, U' '};
  }
  // Needed before each further command, since the one before has used up the Ctrl-D.
  void rearm() {
    std::lock_guard lk(mu_);
    first_ = true;
  }

 private:
  // Guards first_, so that polling and rearming may happen on different threads.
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
  // The screen and the shell are declared before the editor, which is given pointers to them, so
  // they are destroyed after it.
  scriptedScreen scr;
  pembit::OSShell sh;
  sh.Shell = "/bin/sh";
  auto e = pembit::New(&scr, nullptr, &sh);
  const auto lines = millionLines();
  const std::string file = "/tmp/pembit-bench-sort-in.txt", out = "/tmp/pembit-bench-sort-out.txt";
  {
    // The block closes the stream, so the whole file is written out before sort reads it.
    std::ofstream f(file, std::ios::binary);
    for (const auto& l : lines) f << pembit::toUTF8(l) << '\n';
  }
  benchsupport::SideBySide times;
  for (auto _ : st) {
    // Every iteration starts from the unsorted lines again; the reload stays outside the measured
    // time because the clock starts after it.
    e->loadReset(lines);
    const auto start = Clock::now();
    // The range is zero-based and includes its last line, hence the count less one.
    if (!pembit::filter(*e, 0, e->lineCount() - 1, "sort")) {
      st.SkipWithError("the filter failed");
      break;
    }
    const double v = seconds(start);
    const double p = benchsupport::runShell("sort " + file + " > " + out);
    if (p < 0) {
      st.SkipWithError("sort failed");
      break;
    }
    // Reached only when both runs succeeded, so a failure never enters the sums.
    times.add(st, v, p);
  }
  std::remove(file.c_str());
  std::remove(out.c_str());
  times.report(st, "filter", "sort");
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
  benchsupport::SideBySide times;
  for (auto _ : st) {
    scr.rearm();
    // Keys still queued from the run before must not be taken as input for this one.
    e->ses.input.queue.clear();
    const auto start = Clock::now();
    if (!pembit::bang(*e, 0, 0, 0, "seq 1 1000000")) {
      st.SkipWithError("the command failed");
      break;
    }
    const double v = seconds(start);
    times.add(st, v, benchsupport::runShell("seq 1 1000000 > /dev/null"));
  }
  // Gives the means as "console s" and "seq s", and their ratio as "x seq": 2 s against 0.5 s
  // would show 4.
  times.report(st, "console", "seq");
}
BENCHMARK(BM_SeqOnTheConsoleAgainstSeqToNull)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ctrl-B and Ctrl-F in turn, `keys` of them, then Space.
class scrollingScreen : public benchsupport::NullCellScreen {
 public:
  explicit scrollingScreen(int keys) : keys_(keys) {}
  corvane::screen::Result<corvane::screen::Event> PollEvent() override {
    if (given_ == keys_) {
      given_ = 0;
      return corvane::screen::Event{corvane::screen::KeyRune, U' '};
    }
    const char32_t k = given_++ % 2 == 0 ? U'b' : U'f';
    return corvane::screen::Event{corvane::screen::KeyRune, k, corvane::screen::ModCtrl};
  }

 private:
  int keys_;
  int given_ = 0;
};

// The lines written first: a console of a screenful against a full one.
void BM_ScrollTheConsole(benchmark::State& st) {
  const int keys = 1000;
  scrollingScreen scr(keys);
  auto e = pembit::New(&scr, nullptr, nullptr);
  pembit::console con(*e);
  std::string out;
  for (std::int64_t i = 0; i < st.range(0); ++i)
    out += "make: *** [Makefile:" + std::to_string(i) + ": all] Error 1 and some more words\n";
  (void)con.Write(out);
  double total = 0;
  for (auto _ : st) {
    const auto start = Clock::now();
    con.waitForEnter();
    total += seconds(start);
  }
  st.counters["per_key_us"] = total / static_cast<double>(st.iterations()) / keys * 1e6;
}
BENCHMARK(BM_ScrollTheConsole)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

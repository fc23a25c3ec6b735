// Moves and copies run by global, in process: each costs O(log n), so ten
// times the lines cost little more than ten times the time. Compare the
// per-line figures across the sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pembit/core/editor.h"
#include "pembit/ex/ex.h"

namespace pembit {
namespace {

std::unique_ptr<Editor> editorWith(std::size_t n) {
  auto e = New(nullptr, nullptr, nullptr);
  std::vector<Line> lines;
  lines.reserve(n);
  for (std::size_t i = 0; i < n; ++i) lines.emplace_back(fromUTF8((i % 2 ? "x " : "line ") + std::to_string(i)));
  e->loadReset(std::span<const Line>(lines));
  return e;
}

void globalCommand(benchmark::State& st, const char* command) {
  const auto n = static_cast<std::size_t>(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    auto e = editorWith(n);
    e->doc().buf.beginCommand();
    st.ResumeTiming();
    if (!Ex(*e, command)) {
      st.SkipWithError("the command failed");
      break;
    }
    st.PauseTiming();
    e.reset();
    st.ResumeTiming();
  }
  st.counters["ns per line"] = benchmark::Counter(
      static_cast<double>(n) * static_cast<double>(st.iterations()) / 1e9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every line to the top: the text reversed.
void BM_GlobalMoveToTop(benchmark::State& st) {
  globalCommand(st, "g/^/m0");
}
BENCHMARK(BM_GlobalMoveToTop)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Every other line copied below itself.
void BM_GlobalCopyBelow(benchmark::State& st) {
  globalCommand(st, "g/x/t.");
}
BENCHMARK(BM_GlobalCopyBelow)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same moves with an address of their own, which global runs line by
// line: each is cuts and joins of the line list, O(log n).
void BM_GlobalMoveToTopLineByLine(benchmark::State& st) {
  globalCommand(st, "g/^/.m0");
}
BENCHMARK(BM_GlobalMoveToTopLineByLine)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The line-by-line forms that join, move and substitute a line at a time:
// each step costs O(log n), so ten times the lines take about ten times as
// long. Compare the per-line figures across the sizes.
void BM_GlobalJoinAbove(benchmark::State& st) {
  globalCommand(st, "g/./-1j");
}
BENCHMARK(BM_GlobalJoinAbove)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_GlobalSubstituteLineByLine(benchmark::State& st) {
  globalCommand(st, "g/x/s/x/y/");
}
BENCHMARK(BM_GlobalSubstituteLineByLine)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The growth itself, in one run: the command on 10,000 and on 100,000 lines in
// turn, three times each, and the medians' ratio, which is at most about 10
// when every step is O(log n).
double secondsOf(std::size_t n, const char* command, bool& ok) {
  auto e = editorWith(n);
  e->doc().buf.beginCommand();
  const auto t0 = std::chrono::steady_clock::now();
  ok = ok && static_cast<bool>(Ex(*e, command));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void growth(benchmark::State& st, const char* command) {
  std::vector<double> small, large;
  bool ok = true;
  for (auto _ : st) {
    small.push_back(secondsOf(10'000, command, ok));
    large.push_back(secondsOf(100'000, command, ok));
    st.SetIterationTime(large.back());
  }
  if (!ok) st.SkipWithError("the command failed");
  st.counters["10k ms"] = median(small) * 1e3;
  st.counters["100k ms"] = median(large) * 1e3;
  st.counters["x 10k"] = median(large) / median(small);
}

void BM_GrowthJoinAbove(benchmark::State& st) {
  growth(st, "g/./-1j");
}
BENCHMARK(BM_GrowthJoinAbove)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GrowthMoveToTopLineByLine(benchmark::State& st) {
  growth(st, "g/^/.m0");
}
BENCHMARK(BM_GrowthMoveToTopLineByLine)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GrowthSubstituteLineByLine(benchmark::State& st) {
  growth(st, "g/x/s/x/y/");
}
BENCHMARK(BM_GrowthSubstituteLineByLine)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Finding a line by its identity after the lines were moved and copied
// about: the identity ranges kept in the tree stay tight, so a lookup stays
// O(log n).
void BM_FindLineAfterMoves(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  auto e = editorWith(n);
  std::vector<std::uint64_t> ids;
  for (std::int64_t i = 0; i < e->lineCount(); i += 97) ids.push_back(e->doc().buf.id(i));
  for (const char* command : {"g/^/m0", "g/x/t.", "g/5$/m$", "g/1/t0", "g/^/.m0"}) {
    if (std::string_view(command) == "g/^/.m0" && n > 100'000) continue;  // line by line: slow
    e->doc().buf.beginCommand();
    if (!Ex(*e, command)) st.SkipWithError("the command failed");
  }
  std::size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(e->findLine(ids[i]));
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_FindLineAfterMoves)->Arg(100'000)->Arg(1'000'000);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

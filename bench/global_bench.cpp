// Moves and copies run by global, in process: each costs O(log n), so ten
// times the lines cost little more than ten times the time. Compare the
// per-line figures across the sizes.
#include <benchmark/benchmark.h>

#include <string>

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

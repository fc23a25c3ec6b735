// Changes through the editor's primitives, with their undo snapshots: the
// cost is flat in the buffer's size, and memory grows with the changed lines.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "pembit/core/editor.h"

namespace pembit {
namespace {

std::unique_ptr<Editor> editorWith(std::size_t n) {
  auto e = New(nullptr, nullptr, nullptr);
  const Line l(U"a line of text that stands for any other line in the buffer, about this long");
  Lines::Builder b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(LineEntry{l, 0});
  e->loadReset(std::move(b).finish());
  return e;
}

void BM_SetLineWithSnapshot(benchmark::State& st) {
  auto e = editorWith(static_cast<std::size_t>(st.range(0)));
  const std::int64_t mid = e->lineCount() / 2;
  const Line repl(U"changed");
  for (auto _ : st) {
    e->doc().buf.beginCommand();  // every change is a command of its own
    e->setLine(mid, repl);
  }
}
BENCHMARK(BM_SetLineWithSnapshot)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_ReplaceLinesWithSnapshot(benchmark::State& st) {
  auto e = editorWith(static_cast<std::size_t>(st.range(0)));
  const std::int64_t mid = e->lineCount() / 2;
  const std::vector<Line> repl{Line(U"one"), Line(U"two")};
  bool grow = true;
  for (auto _ : st) {
    e->doc().buf.beginCommand();
    if (grow)
      e->replaceLines(mid, mid + 1, repl);  // one line becomes two
    else
      e->replaceLines(mid, mid + 2, std::span<const Line>(repl.data(), 1));  // and back
    grow = !grow;
  }
}
BENCHMARK(BM_ReplaceLinesWithSnapshot)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// 1000 one-line changes, each its own command with its snapshot kept for undo.
void BM_ThousandChangesMemory(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto e = editorWith(1'000'000);
    const auto before = benchsupport::allocStats().live;
    st.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      e->doc().buf.beginCommand();
      e->setLine(static_cast<std::int64_t>(i) * 997, Line(U"a changed line of about the same length as the others in it"));
    }
    st.PauseTiming();
    const auto grown = static_cast<double>(benchsupport::allocStats().live - before);
    st.counters["growth bytes"] = grown;
    st.counters["growth/change"] = grown / 1000;
    st.counters["line list bytes"] = static_cast<double>(e->lines().nodeBytes());
    e.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ThousandChangesMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// Finding a line by identity (what marks and the global command do): the
// identity ranges kept in the line list's nodes make it logarithmic, also
// after lines were inserted here and there.
void BM_FindLine(benchmark::State& st) {
  auto e = editorWith(static_cast<std::size_t>(st.range(0)));
  const std::int64_t n = e->lineCount();
  for (std::int64_t i = 1; i <= 100; ++i) {
    e->doc().buf.beginCommand();
    const Line l(U"inserted");
    e->replaceLines(i * (n / 101), i * (n / 101), std::span<const Line>(&l, 1));
  }
  std::vector<std::uint64_t> ids;
  for (std::int64_t i = 0; i < 1000; ++i) ids.push_back(e->doc().buf.id((i * 7919) % n));
  std::size_t k = 0;
  for (auto _ : st) benchmark::DoNotOptimize(e->findLine(ids[k++ % ids.size()]));
}
BENCHMARK(BM_FindLine)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

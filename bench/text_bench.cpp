// The persistent text model: a one-line change costs O(log n) whatever the
// buffer's size, and a loaded buffer stays within its memory budget.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "alloc_counter.h"
#include "pembit/text/text.h"

namespace pembit {
namespace {

Lines sameLines(std::size_t n) {
  const Line l(U"a line of text that stands for any other line in the buffer");
  Lines::Builder b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(LineEntry{l, 0});
  return std::move(b).finish();
}

// Runs `change` on a buffer of n lines and reports allocations per change.
template <class Change>
void measureChange(benchmark::State& st, Change change) {
  const auto n = static_cast<std::size_t>(st.range(0));
  Lines base = sameLines(n);
  const Line repl(U"the replacement");
  const auto before = benchsupport::allocStats();
  std::size_t ops = 0;
  for (auto _ : st) {
    Lines changed = change(base, n / 2, repl);
    benchmark::DoNotOptimize(changed);
    ++ops;
  }
  const auto after = benchsupport::allocStats();
  st.counters["allocs/op"] = static_cast<double>(after.allocs - before.allocs) / static_cast<double>(ops);
  st.counters["bytes/op"] = static_cast<double>(after.bytes - before.bytes) / static_cast<double>(ops);
}

void BM_ReplaceOneLineInMiddle(benchmark::State& st) {
  measureChange(st, [](const Lines& b, std::size_t at, const Line& l) {
    const LineEntry entry(l, 0);
    return b.replace(at, at + 1, std::span<const LineEntry>(&entry, 1));
  });
}
BENCHMARK(BM_ReplaceOneLineInMiddle)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_SetOneLineInMiddle(benchmark::State& st) {
  measureChange(
      st, [](const Lines& b, std::size_t at, const Line& l) { return b.set(at, LineEntry(l, 0)); });
}
BENCHMARK(BM_SetOneLineInMiddle)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// Lines of 100 ASCII characters built the way loading builds them, with their
// identities; reports the bytes held per line beyond the characters.
void BM_BuildBuffer100CharLines(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  std::string text(100, 'x');
  for (auto _ : st) {
    const auto before = benchsupport::allocStats().live;
    Lines lines;
    {
      LineArena arena;
      Lines::Builder lb;
      for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(text.data(), &i, sizeof i);  // every line different
        for (std::size_t k = 0; k < sizeof i; ++k) text[k] = static_cast<char>('a' + (text[k] & 15));
        lb.push_back(LineEntry{arena.make(1, text.size(), [&](unsigned char* d) { std::memcpy(d, text.data(), 100); }), i + 1});
      }
      lines = std::move(lb).finish();
    }
    const auto held = static_cast<double>(benchsupport::allocStats().live - before);
    st.counters["bytes/line"] = held / static_cast<double>(n);
    st.counters["overhead/line"] = held / static_cast<double>(n) - 100;
    st.counters["x text size"] = held / (static_cast<double>(n) * 101);  // 101: the line end on disk
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_BuildBuffer100CharLines)->Arg(1'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

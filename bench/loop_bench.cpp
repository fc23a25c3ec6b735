// Keys fed to the command loop through its queue (a repeat, a replayed
// insertion): the cost per key is flat in the number of keys queued.
#include <benchmark/benchmark.h>

#include "pembit/core/editor.h"

namespace pembit {
namespace {

// Every key is a command that does nothing, until "q".
struct Idle : Commands {
  bool normal(Editor& e, Code k, std::int64_t, char32_t) override {
    if (k == U'q') e.ses.quit = true;
    return false;
  }
};

void BM_QueuedKeys(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  Idle idle;
  for (auto _ : st) {
    st.PauseTiming();
    Editor e;
    e.cmds = &idle;
    e.ses.input.queue.assign(n, Code{U'l'});
    e.ses.input.queue.push_back(U'q');
    st.ResumeTiming();
    if (!e.Run()) st.SkipWithError("the loop failed");
  }
  st.counters["ns/key"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueuedKeys)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

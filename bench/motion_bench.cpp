// Motions cost the same in a small and a huge buffer: lines are found by
// index or identity in O(log n), and the scanners walk only the text they
// pass over.
#include <benchmark/benchmark.h>

#include <map>

#include "pembit/core/editor.h"
#include "pembit/vi/motion.h"

namespace pembit {
namespace {

// One editor per size, built once: a 10M-line buffer takes a while.
Editor& editorWith(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<Editor>> editors;
  auto& e = editors[n];
  if (!e) {
    e = New(nullptr, nullptr, nullptr);
    const Line a(
        U"    int total = count(items, [](auto& x) { return x.ready(); });  // ready ones");
    const Line b(U"\tanother line of words, a little different from the one before it");
    Lines::Builder lines;
    for (std::int64_t i = 0; i < n; ++i) lines.push_back(LineEntry{i % 2 ? a : b, 0});
    e->loadReset(std::move(lines).finish());
    e->doc().marks[U'a'] = {e->doc().buf.id(n / 4), 3};
  }
  return *e;
}

// One motion key from the middle of the buffer, with the cursor put back
// after each, as normal mode runs it.
void BM_Motion(benchmark::State& st) {
  Editor& e = editorWith(st.range(0));
  const auto key = static_cast<Code>(st.range(1));
  const pos start{e.lineCount() / 2, 6};
  for (auto _ : st) {
    e.view.cur = start;
    if (key == U'\'') e.ses.input.queue.push_back(U'a');  // the mark name
    const vi::motionResult r = vi::motion(e, key, 0, 0);
    vi::moveTo(e, r);
    benchmark::DoNotOptimize(e.view.cur);
  }
}
BENCHMARK(BM_Motion)
    ->ArgsProduct({{10'000, 10'000'000}, {U'j', U'w', U'b', U'e', U'%', U'G', U'\''}})
    ->ArgNames({"lines", "key"})
    ->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

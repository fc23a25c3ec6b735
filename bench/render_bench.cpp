// A frame (render and flush through the cell screen) with the cursor in the
// middle of the buffer: flat in the buffer's size, since only the visible
// lines are laid out.
#include <benchmark/benchmark.h>

#include "corvane/term/screen.h"
#include "null_tty.h"
#include "pembit/editor.h"

namespace {

using namespace corvane::term;

void BM_RenderAndFlush(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  auto scr = newScreen(std::make_unique<benchsupport::NullTTY>(), ANSI(),
                       corvane::screen::Caps{16, false, false}, true, false)
                 .value();
  auto e = pembit::New(scr.get(), nullptr, nullptr);
  pembit::Lines::Builder b;
  const pembit::Line a(U"\tint main(int argc, char** argv) { return run(argc, argv); }  // a line of code");
  const pembit::Line c(U"    another line, a little different from the one before it, with words");
  for (std::size_t i = 0; i < n; ++i) b.push_back(i % 2 ? a : c);
  e->loadReset(std::move(b).finish());
  e->opt.number = true;
  e->cur = {static_cast<long>(n / 2), 5};
  long step = 0;
  for (auto _ : st) {
    // Move a little each frame so the flush has something to send.
    e->cur.line = static_cast<long>(n / 2) + (step++ % 40);
    e->render();
  }
}
BENCHMARK(BM_RenderAndFlush)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

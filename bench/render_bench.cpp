// Frames (render and flush through the cell screen). With many lines the
// cost is flat in the buffer's size, since only the visible lines are laid
// out; with one long line it grows with the cursor's distance from the
// line's start, never with the part of the line after it.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"

namespace {

using namespace corvane::term;

std::unique_ptr<corvane::screen::Screen> benchScreen() {
  return newScreen(std::make_unique<benchsupport::NullTTY>(), ANSI(),
                   corvane::screen::Caps{16, false, false}, true, false)
      .value();
}

// The cursor in the middle of a buffer of n lines of code.
void BM_RenderAndFlush(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  auto scr = benchScreen();
  auto e = pembit::New(scr.get(), nullptr, nullptr);
  pembit::Lines::Builder b;
  const pembit::Line a(U"\tint main(int argc, char** argv) { return run(argc, argv); }  // a line of code");
  const pembit::Line c(U"    another line, a little different from the one before it, with words");
  for (std::size_t i = 0; i < n; ++i) b.push_back(pembit::LineEntry{i % 2 ? a : c, 0});
  e->loadReset(std::move(b).finish());
  e->view.opt.number = true;
  e->view.cur = {static_cast<std::int64_t>(n / 2), 5};
  std::int64_t step = 0;
  for (auto _ : st) {
    // Move a little each frame so the flush has something to send.
    e->view.cur.line = static_cast<std::int64_t>(n / 2) + (step++ % 40);
    e->render();
  }
}
BENCHMARK(BM_RenderAndFlush)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// One line of 10,000,000 characters (words with a tab now and then) between
// two short ones, the cursor at its start, middle or end (per mille), with
// wrap on (1) or off (0). Reports the most memory a frame holds at once.
void BM_LongLine(benchmark::State& st) {
  constexpr std::size_t kLength = 10'000'000;
  const std::int64_t at = st.range(0);
  const bool wrap = st.range(1) != 0;
  std::u32string text;
  text.reserve(kLength);
  const std::u32string_view words = U"some words of a long line, joined without a break;\t";
  while (text.size() < kLength)
    text.append(words.substr(0, std::min(words.size(), kLength - text.size())));
  pembit::Lines::Builder b;
  b.push_back(pembit::LineEntry{pembit::Line(U"before"), 0});
  b.push_back(pembit::LineEntry{pembit::Line(text), 0});
  b.push_back(pembit::LineEntry{pembit::Line(U"after"), 0});
  text.clear();
  text.shrink_to_fit();

  auto scr = benchScreen();
  auto e = pembit::New(scr.get(), nullptr, nullptr);
  e->loadReset(std::move(b).finish());
  e->view.opt.wrap = wrap;
  const std::int64_t col =
      std::min<std::int64_t>(static_cast<std::int64_t>(kLength) - 1, static_cast<std::int64_t>(kLength) / 1000 * at);
  e->view.cur = {1, col};
  e->render();
  benchsupport::resetPeak();
  const auto before = benchsupport::allocStats().live;
  std::int64_t step = 0;
  for (auto _ : st) {
    // Move a little each frame so the flush has something to send.
    e->view.cur.col = col - (step++ % 2);
    e->render();
  }
  st.counters["peak MB"] = static_cast<double>(benchsupport::allocStats().peak - before) / 1e6;
}
BENCHMARK(BM_LongLine)
    ->ArgNames({"cursor_permille", "wrap"})
    ->ArgsProduct({{0, 500, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

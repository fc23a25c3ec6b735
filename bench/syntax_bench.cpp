// Colour's cost where it could be felt: the frame after a key in a C file of
// 20,000 lines with colour and without (the re-parse runs on the
// highlighter's thread), and a C file of 1 MB: its first frame, which comes
// plain, and the time to the coloured one against a full parse of the file.
#include <benchmark/benchmark.h>

#include <chrono>

#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/syntax/highlighter.h"

namespace {

using namespace corvane::term;
using Clock = std::chrono::steady_clock;

std::unique_ptr<corvane::screen::Screen> benchScreen() {
  return newScreen(std::make_unique<benchsupport::NullTTY>(), ANSI(), corvane::screen::Caps{16, false, false}, true,
                   false)
      .value();
}

// C code of about `lines` lines: functions with comments, strings and loops.
pembit::Lines cText(std::size_t lines) {
  static const char32_t* const kFunction[] = {
      U"/* Sums the counts of one table. */",
      U"static int sum_%(const int *counts, size_t n) {",
      U"  int total = 0;  // what the loop adds up",
      U"  for (size_t i = 0; i < n; ++i) {",
      U"    if (counts[i] > 0) total += counts[i];",
      U"    else printf(\"skipped %zu\\n\", i);",
      U"  }",
      U"  return total;",
      U"}",
      U"",
  };
  pembit::Lines::Builder b;
  std::uint64_t id = 1;
  for (std::size_t i = 0; i < lines; ++i) b.push_back(pembit::LineEntry{pembit::Line(kFunction[i % 10]), id++});
  return std::move(b).finish();
}

struct Editing {
  std::unique_ptr<corvane::screen::Screen> scr = benchScreen();
  std::unique_ptr<pembit::Editor> e = pembit::New(scr.get(), nullptr, nullptr);
  pembit::syntax::Highlighter h;
  explicit Editing(bool colour, std::size_t lines) {
    if (colour) {
      e->events.subscribe(&h);
      e->colouring = &h;
    }
    e->doc().name = "bench.c";
    e->loadReset(cText(lines));
    e->events.fire(*e, pembit::EditEvent::fileOpened);
    if (!colour) e->doc().opt.syntax.clear();
  }
  ~Editing() { e->events.unsubscribe(&h); }
  // A key typed in insert mode: one character more on the cursor's line.
  void key(char32_t c) {
    const std::uint64_t at = e->doc().buf.log().end();
    std::u32string l = pembit::fromUTF8(pembit::toUTF8(e->line(e->view.cur.line)));
    l.insert(l.begin() + 2, c);
    e->setLine(e->view.cur.line, pembit::Line(l));
    if (auto changes = e->doc().buf.changesSince(at)) e->events.changed(*e, *changes);
  }
};

// Arg 0: colour off, 1: on.
void BM_FrameAfterAKey(benchmark::State& st) {
  Editing ed(st.range(0) != 0, 20'000);
  ed.e->view.cur = {10'003, 2};
  ed.e->render();
  (void)ed.h.settle(*ed.e, std::chrono::seconds(30));
  std::int64_t n = 0;
  for (auto _ : st) {
    ed.key(n++ % 2 ? U'x' : U' ');
    ed.e->render();
  }
}
BENCHMARK(BM_FrameAfterAKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A C file of 1 MB: the first frame (plain), and the coloured one after it,
// against a full parse of the same text in the same run.
void BM_OneMegabyte(benchmark::State& st) {
  const pembit::Lines text = cText(36'000);
  double first = 0, coloured = 0, parse = 0;
  for (auto _ : st) {
    parse += std::chrono::duration<double, std::milli>(pembit::syntax::parseTime(text, "c")).count();
    auto scr = benchScreen();
    auto e = pembit::New(scr.get(), nullptr, nullptr);
    pembit::syntax::Highlighter h;
    e->events.subscribe(&h);
    e->colouring = &h;
    e->doc().name = "big.c";
    const auto t0 = Clock::now();
    e->loadReset(text);
    e->events.fire(*e, pembit::EditEvent::fileOpened);
    e->render();
    const auto t1 = Clock::now();
    (void)h.settle(*e, std::chrono::seconds(30));
    e->render();
    const auto t2 = Clock::now();
    first += std::chrono::duration<double, std::milli>(t1 - t0).count();
    coloured += std::chrono::duration<double, std::milli>(t2 - t0).count();
    e->events.unsubscribe(&h);
  }
  const auto runs = static_cast<double>(st.iterations());
  st.counters["bytes"] = static_cast<double>(pembit::textBytes(text));
  st.counters["first ms"] = first / runs;
  st.counters["coloured ms"] = coloured / runs;
  st.counters["parse ms"] = parse / runs;
  st.counters["coloured/parse"] = parse > 0 ? coloured / parse : 0;
}
BENCHMARK(BM_OneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

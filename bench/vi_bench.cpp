// The vi commands' costs: a counted insertion of plain text is one line
// rebuild, typing costs the same per key in any buffer size, and deleting to
// the end of a large buffer and undoing it are each one change.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "alloc_counter.h"
#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/vi/vi_commands.h"

namespace pembit {
namespace {

using corvane::screen::Event;

using benchsupport::KeyFeed;

struct Session {
  explicit Session(std::size_t lines, const Line& l) {
    e.scr = &scr;
    e.cmds = &cmds;
    Lines::Builder b;
    for (std::size_t i = 0; i < lines; ++i) b.push_back(LineEntry{l, 0});
    e.loadReset(std::move(b).finish());
  }
  // Runs one command from keys waiting in the queue: no frame is drawn.
  void command(std::u32string_view text) {
    e.ses.input.queue.assign(text.begin(), text.end());
    e.ses.input.queue.push_back(corvane::screen::CodeEscape);
    e.command();
  }
  KeyFeed scr;
  vi::ViCommands cmds;
  Editor e;
};

// «Nix» then Escape on a line of `range(1)` characters. The time follows the
// text inserted plus the line, not the count times the line.
void BM_CountedInsert(benchmark::State& st) {
  const std::int64_t count = st.range(0);
  Session s(1, Line(std::u32string(static_cast<std::size_t>(st.range(1)), U'a')));
  const std::u32string keys = fromUTF8(std::to_string(count)) + U"ix";
  for (auto _ : st) {
    s.command(keys);
    st.PauseTiming();
    s.e.undoChange(1);
    st.ResumeTiming();
  }
  st.counters["ns/char"] = benchmark::Counter(
      static_cast<double>(count + st.range(1)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CountedInsert)
    ->Args({1'000, 10})
    ->Args({100'000, 10})
    ->Args({100'000, 100'000})
    ->Args({1'000'000, 100'000})
    ->Unit(benchmark::kMillisecond);

// Typing 10,000 characters (a line break after every 60) into the middle of a
// buffer: each key is a command read, a change, a frame rendered and flushed.
// Per key the cost is the same for 10K and 10M lines, and the undo history
// keeps only the changed lines.
void BM_TypingInTheMiddle(benchmark::State& st) {
  constexpr int kKeys = 10'000;
  Session s(static_cast<std::size_t>(st.range(0)),
            Line(U"a line of text that stands for any other line in the buffer, about this long"));
  std::u32string typed = U"i";
  for (int i = 1; i <= kKeys; ++i)
    typed += i % 61 == 0 ? U'\r' : U'a' + static_cast<char32_t>(i % 26);
  bool first = true;
  for (auto _ : st) {
    st.PauseTiming();
    s.e.view.cur = {s.e.lineCount() / 2, 10};
    const auto before = benchsupport::allocStats().live;
    st.ResumeTiming();
    for (char32_t c : typed)
      s.scr.keys.push_back(c == U'\r' ? Event{corvane::screen::KeyEnter}
                                      : Event{corvane::screen::KeyRune, c});
    s.scr.keys.push_back(Event{corvane::screen::KeyEscape});
    (void)s.e.Run();
    st.PauseTiming();
    // Measured on the first run only: later runs replace a redo step of the
    // same size, which hides the growth.
    if (first)
      st.counters["history bytes"] = static_cast<double>(benchsupport::allocStats().live - before);
    first = false;
    s.e.undoChange(1);
    st.ResumeTiming();
  }
  st.counters["us/key"] = benchmark::Counter(
      kKeys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypingInTheMiddle)
    ->Arg(10'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

const Line kCodeLine(U"\tint main(int argc, char** argv) { return run(argc, argv); }");

// «dG» on the first line of a buffer of a million lines.
void BM_DeleteToEnd(benchmark::State& st) {
  Session s(1'000'000, kCodeLine);
  for (auto _ : st) {
    s.command(U"dG");
    st.PauseTiming();
    s.e.undoChange(1);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its undo.
void BM_UndoDeleteToEnd(benchmark::State& st) {
  Session s(1'000'000, kCodeLine);
  for (auto _ : st) {
    st.PauseTiming();
    s.command(U"dG");
    st.ResumeTiming();
    s.command(U"u");
  }
}
BENCHMARK(BM_UndoDeleteToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

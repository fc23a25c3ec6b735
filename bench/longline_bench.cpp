// Long lines: an edit of a line of 100 MB costs about what the change does,
// in time and in the memory its history keeps, and text pasted as one line
// takes time in proportion to its length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/vi/vi_commands.h"

namespace pembit {
namespace {

using corvane::screen::Event;

using benchsupport::KeyFeed;

struct Session {
  explicit Session(const Line& l) : Session(std::span<const Line>(&l, 1)) {}
  explicit Session(std::span<const Line> ls) {
    scr.readSize = 4096;
    e.scr = &scr;
    e.cmds = &cmds;
    e.loadReset(ls);
  }
  KeyFeed scr;
  vi::ViCommands cmds;
  Editor e;
};

double residentMB() {
  std::ifstream in("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  in >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A thousand «x» spread over a line of 100 MB, each a command with its undo
// step. Per «x»: the command, and apart from it the frame that shows the
// cursor there. The resident memory afterwards, with the whole history kept,
// against the line's size.
void BM_DeleteAcrossAHugeLine(benchmark::State& st) {
  constexpr std::size_t kSize = std::size_t{100} << 20;
  const double before = residentMB();
  Line big;
  {
    std::string bytes(kSize, 'a');
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('!' + i * 7 % 90);
    big = Line::fromLatin1(bytes);
  }
  auto s = std::make_unique<Session>(big);
  big = Line();
  constexpr std::int64_t kEdits = 1000;
  using Clock = std::chrono::steady_clock;
  double commandMs = 0, frameMs = 0, maxMs = 0;
  for (auto _ : st) {
    for (std::int64_t k = 0; k < kEdits; ++k) {
      s->e.view.cur = {0, static_cast<std::int64_t>((static_cast<std::size_t>(k) * 104'729 * 997) % (kSize - kEdits))};
      s->e.ses.input.queue.assign({U'x'});
      const auto t0 = Clock::now();
      s->e.command();
      const auto t1 = Clock::now();
      s->e.render();
      const auto t2 = Clock::now();
      const double c = std::chrono::duration<double, std::milli>(t1 - t0).count();
      commandMs += c;
      maxMs = std::max(maxMs, c);
      frameMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
  }
  const auto n = static_cast<double>(st.iterations() * kEdits);
  st.counters["x ms"] = commandMs / n;
  st.counters["slowest x ms"] = maxMs;
  st.counters["frame ms"] = frameMs / n;
  const double file = static_cast<double>(kSize) / (1 << 20);
  st.counters["resident MB"] = residentMB() - before;
  st.counters["aim MB"] = 2 * file + 64;
  st.counters["length"] = static_cast<double>(s->e.line(0).size());
}
BENCHMARK(BM_DeleteAcrossAHugeLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// `range(0)` characters without a line break pasted into insert mode (or at
// the ":" prompt with range(1)), arriving 4096 at a time with a frame
// between: the time follows the length.
void BM_PasteOneLine(benchmark::State& st) {
  const auto n = static_cast<std::size_t>(st.range(0));
  const bool prompt = st.range(1) != 0;
  for (auto _ : st) {
    st.PauseTiming();
    Session s{Line(U"start")};
    s.scr.keys.push_back(Event{.key = corvane::screen::KeyRune, .Rune = prompt ? U':' : U'A'});
    for (std::size_t i = 0; i < n; ++i)
      s.scr.keys.push_back(Event{.key = corvane::screen::KeyRune, .Rune = static_cast<char32_t>(U'a' + i % 26)});
    s.scr.keys.push_back(Event{.key = corvane::screen::KeyEscape});
    st.ResumeTiming();
    s.e.command();
    st.PauseTiming();
    if (!prompt && s.e.line(0).size() != n + 5) st.SkipWithError("the paste did not arrive whole");
    st.ResumeTiming();
  }
  st.counters["ns/char"] = benchmark::Counter(static_cast<double>(n),
                                              benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_PasteOneLine)
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// «J» of two lines of 10 million characters, and «~», «r», «x» and «>>» on
// one, each against «Ax» Escape on one of them: a command and the frame after
// it, in a fresh session each time. All of them work on the line's pieces.
void BM_EditsOfTwoHugeLinesAgainstAppend(benchmark::State& st) {
  constexpr std::size_t kSize = 10'000'000;
  std::u32string chars(kSize, U'a');
  for (std::size_t i = 0; i < kSize; ++i) chars[i] = static_cast<char32_t>(U'a' + i * 7 % 26);
  const Line lines[] = {Line(chars), Line(chars)};
  chars.clear();
  using Clock = std::chrono::steady_clock;
  struct edit {
    const char* name;
    std::vector<corvane::screen::Code> keys;
    CharIndex col;
  };
  const edit edits[] = {{"Ax", {U'A', U'x', corvane::screen::CodeEscape}, 0},
                        {"J", {U'J'}, 0},
                        {"~", {U'~'}, kSize / 2},
                        {"r", {U'r', U'z'}, kSize / 2},
                        {"x", {U'x'}, kSize / 2},
                        {">>", {U'>', U'>'}, 0}};
  std::vector<double> ms(std::size(edits));
  for (auto _ : st) {
    for (std::size_t k = 0; k < std::size(edits); ++k) {
      st.PauseTiming();
      auto s = std::make_unique<Session>(std::span<const Line>(lines));
      s->e.render();
      s->e.view.cur = {0, edits[k].col};
      s->e.ses.input.queue.assign(edits[k].keys.begin(), edits[k].keys.end());
      st.ResumeTiming();
      const auto t0 = Clock::now();
      while (!s->e.ses.input.queue.empty()) s->e.command();
      s->e.render();
      ms[k] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      st.PauseTiming();
      s.reset();
      st.ResumeTiming();
    }
  }
  const auto n = static_cast<double>(st.iterations());
  for (std::size_t k = 0; k < std::size(edits); ++k) {
    st.counters[std::string(edits[k].name) + " ms"] = ms[k] / n;
    if (k > 0) st.counters[std::string("x Ax ") + edits[k].name] = ms[0] > 0 ? ms[k] / ms[0] : 0;
  }
}
BENCHMARK(BM_EditsOfTwoHugeLinesAgainstAppend)->Iterations(3)->Unit(benchmark::kMillisecond);

// A key at the end of a line of 20 million characters against the same key
// at its start, each a command and its frame, with wrap (range(0) 1) or
// without, the line ASCII or «é» (range(1) 1). The first frame builds the
// line's checkpoints; every later one starts from the nearest.
void BM_KeyAtTheEndOfAHugeLine(benchmark::State& st) {
  constexpr std::size_t kSize = 20'000'000;
  const bool wrap = st.range(0) != 0, accented = st.range(1) != 0;
  std::u32string chars(kSize, accented ? U'é' : U'a');
  for (std::size_t i = 0; i < kSize; i += 7) chars[i] = U' ';
  Session s{Line(chars)};
  chars.clear();
  s.e.view.opt.wrap = wrap;
  using Clock = std::chrono::steady_clock;
  constexpr int kKeys = 20;
  auto keys = [&](CharIndex col, corvane::screen::Code k) {
    s.e.view.cur = {0, col};
    s.e.render();
    double ms = 0;
    for (int i = 0; i < kKeys; ++i) {
      s.e.ses.input.queue.assign({k});
      const auto t0 = Clock::now();
      s.e.command();
      s.e.render();
      ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    return ms / kKeys;
  };
  double start = 0, end = 0;
  for (auto _ : st) {
    start += keys(0, U'l');
    end += keys(static_cast<CharIndex>(kSize - 1), U'h');
  }
  const auto n = static_cast<double>(st.iterations());
  st.counters["start key ms"] = start / n;
  st.counters["end key ms"] = end / n;
  st.counters["x start"] = start > 0 ? end / start : 0;
}
BENCHMARK(BM_KeyAtTheEndOfAHugeLine)
    ->ArgNames({"wrap", "accented"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

// Typing into the middle of a 100 MB file of 1,000,000 lines for three
// seconds, with recovery copies on and off. The copies are taken at most once
// a second and written on a thread of their own: the time per key and the
// longest pause between two keys should not depend on them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/platform/recovery_store.h"
#include "pembit/storage/recovery.h"
#include "pembit/vi/vi_commands.h"

namespace pembit {
namespace {

using corvane::screen::Event;
using Steady = std::chrono::steady_clock;

// Hands out keys for `typing` and notes the longest time between two of them
// (the editor's time for a key).
class TimedFeed : public benchsupport::NullCellScreen {
 public:
  corvane::screen::Result<Event> PollEvent() override {
    const Steady::time_point now = Steady::now();
    if (keys == 0) start = now;
    if (keys > 0) longest = std::max(longest, now - last);
    last = now;
    if (now - start >= typing) return corvane::screen::endOfInput();
    ++keys;
    // Typing, with a line break now and then so that lines stay short.
    if (keys == 1) return Event{corvane::screen::KeyRune, U'i'};
    if (keys % 61 == 0) return Event{corvane::screen::KeyEnter};
    return Event{corvane::screen::KeyRune, U'a' + static_cast<char32_t>(keys % 26)};
  }

  Steady::duration typing = std::chrono::seconds(3);
  std::int64_t keys = 0;
  Steady::time_point start, last;
  Steady::duration longest{};
};


void BM_TypingIntoA100MBFile(benchmark::State& st) {
  const bool copiesOn = st.range(0) != 0;
  char tmpl[] = "/tmp/pembit-recovery-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  OSStore store;
  store.RecoveryDir = dir + "/recovery";
  const Line line(std::u32string(99, U'x'));  // with its line end, 100 bytes
  Lines::Builder b;
  for (int i = 0; i < 1'000'000; ++i) b.push_back(LineEntry{line, 0});
  const Lines text = std::move(b).finish();
  double perKey = 0, longest = 0, keys = 0;
  for (auto _ : st) {
    RecoveryCopies copies;
    vi::ViCommands vi;
    TimedFeed feed;
    Editor e;
    e.scr = &feed;
    e.files = &store;
    e.cmds = &vi;
    // The copies follow the editor as the program sets them up.
    if (copiesOn) copies.attach(e, &store);
    e.doc().name = dir + "/big.txt";
    e.loadReset(text);
    e.view.cur = {e.lineCount() / 2, 50};
    (void)e.Run();  // ends with the end of the keys; a forced copy then waits for the writer
    keys += static_cast<double>(feed.keys);
    perKey += std::chrono::duration<double, std::micro>(feed.last - feed.start).count();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(feed.longest).count());
  }
  st.counters["us/key"] = perKey / keys;
  st.counters["longest pause ms"] = longest;
  st.counters["keys"] = keys / static_cast<double>(st.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TypingIntoA100MBFile)
    ->ArgName("copies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

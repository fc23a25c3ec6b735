// Flush of the cell screen: a full repaint of a 200x60 screen, and a typed
// character on an otherwise unchanged screen. Reports bytes sent per flush.
#include <benchmark/benchmark.h>

#include "corvane/term/cell_screen.h"
#include "null_tty.h"

namespace corvane::term {
namespace {

using namespace corvane::screen;

// Each cell's letter steps along the row and down the column, so base 'a' runs through 'z' and
// starts again: cell (25, 0) holds 'z' and (26, 0) 'a'. Rows 0, 3, 6 and so on are cyan and the
// first eight columns bold, so a repaint has to switch styles within rows and between them.
void fill(CellScreen& s, char32_t base) {
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      s.SetCell(x, y, Cell{base + static_cast<char32_t>((x + y) % 26), static_cast<Color>(y % 3 ? ColorDefault : ColorCyan),
                           ColorDefault, static_cast<Attr>(x < 8 ? AttrBold : 0)});
}

void BM_FlushFullRepaint(benchmark::State& st) {
  std::size_t bytes = 0;
  auto s = newScreen(std::make_unique<benchsupport::NullTTY>(&bytes), ANSI(),
                     Caps{16, false, false}, true, false)
               .value();
  fill(*s, U'a');
  for (auto _ : st) {
    // The cells stay the same between iterations; without this a flush would have nothing new to
    // send.
    s->Sync();
    (void)s->Flush();
  }
  st.counters["bytes/flush"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FlushFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_FlushOneCell(benchmark::State& st) {
  std::size_t bytes = 0;
  auto s = newScreen(std::make_unique<benchsupport::NullTTY>(&bytes), ANSI(),
                     Caps{16, false, false}, true, false)
               .value();
  fill(*s, U'a');
  // This first flush sends the whole filled screen outside the timing, leaving only the typed cell
  // for the loop.
  s->ShowCursor(10, 30, CursorUnderline);
  (void)s->Flush();
  char32_t c = U'A';
  int x = 10;
  for (auto _ : st) {
    s->SetCell(x, 30, Cell{c, ColorDefault, ColorDefault, 0});
    s->ShowCursor(x + 1, 30, CursorUnderline);
    (void)s->Flush();
    // 26 letters against 141 columns (10 to 150) keep every write a real change: column 10 gets
    // 'A' first and 'L' on the next pass, as 141 % 26 is 11.
    c = c == U'Z' ? U'A' : c + 1;
    x = x == 150 ? 10 : x + 1;
  }
  st.counters["bytes/flush"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FlushOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::term

BENCHMARK_MAIN();

// Filtering the 100 MB file with the whole program: open it, «:%!sort»,
// «:wq», set against the same open and «:wq» without the filter plus
// `cat F | sort > /dev/null`. All three run back to back in every iteration,
// in an order that turns with each, after the copies they write over are on
// the disk: a busy machine and the writing back of earlier files slow them
// alike. "x open+wq+sort" is the filtered run's time as a multiple of the
// other two together.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "big_file.h"
#include "processes.h"

namespace {

using benchsupport::runEditor;
using benchsupport::runShell;

void BM_OpenFilterSortWriteQuitAgainstOpenWriteQuitPlusSort(benchmark::State& st) {
  const std::string src = benchsupport::bigFile100MB();
  const std::string filtered = "/tmp/pembit-bench-filtered.txt", plain = "/tmp/pembit-bench-plain.txt";
  double sumFilter = 0, sumPlain = 0, sumSort = 0;
  std::int64_t turn = 0;
  for (auto _ : st) {
    // Each run writes its file over itself: both start from the same bytes.
    if (runShell("cp " + src + " " + filtered + " && cp " + src + " " + plain + " && sync") < 0) {
      st.SkipWithError("cannot copy the large file");
      break;
    }
    double f = 0, p = 0, s = 0;
    for (std::int64_t k = 0; k < 3; ++k) {
      switch ((turn + k) % 3) {
        case 0: f = runEditor({VI_BINARY, "-c", "%!sort", "-c", "wq", filtered}); break;
        case 1: p = runEditor({VI_BINARY, "-c", "wq", plain}); break;
        default: s = runShell("cat " + src + " | sort > /dev/null"); break;
      }
    }
    ++turn;
    if (f < 0 || p < 0 || s < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    st.SetIterationTime(f);
    sumFilter += f;
    sumPlain += p;
    sumSort += s;
  }
  std::remove(filtered.c_str());
  std::remove(plain.c_str());
  const auto n = static_cast<double>(st.iterations());
  st.counters["vi filter s"] = sumFilter / n;
  st.counters["vi wq s"] = sumPlain / n;
  st.counters["sort s"] = sumSort / n;
  st.counters["x open+wq+sort"] = sumPlain + sumSort > 0 ? sumFilter / (sumPlain + sumSort) : 0;
}
BENCHMARK(BM_OpenFilterSortWriteQuitAgainstOpenWriteQuitPlusSort)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

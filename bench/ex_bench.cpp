// Writing a large file with the whole program: open the 100 MB file, write it
// to a new name or over itself, quit; against cp of the same file followed by
// sync. Both run as processes, side by side, in every iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "big_file.h"
#include "processes.h"

namespace {

using benchsupport::runEditor;
using benchsupport::runShell;

void BM_OpenWriteQuitAgainstCpSync(benchmark::State& st) {
  const std::string src = benchsupport::bigFile100MB();
  const std::string viOut = "/tmp/pembit-bench-written.txt", cpOut = "/tmp/pembit-bench-copied.txt";
  benchsupport::SideBySide times;
  for (auto _ : st) {
    std::remove(viOut.c_str());
    std::remove(cpOut.c_str());
    const double v = runEditor({VI_BINARY, "-c", "w " + viOut, "-c", "q", src});
    const double c = runShell("cp " + src + " " + cpOut + " && sync");
    if (v < 0 || c < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    times.add(st, v, c);
  }
  std::remove(viOut.c_str());
  std::remove(cpOut.c_str());
  times.report(st, "vi", "cp+sync");
}
BENCHMARK(BM_OpenWriteQuitAgainstCpSync)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The common save: the file written over itself, which goes through a
// temporary file that takes the old one's owner, mode and attributes.
void BM_OpenWriteOwnNameQuitAgainstCpSync(benchmark::State& st) {
  const std::string src = benchsupport::bigFile100MB();
  const std::string own = "/tmp/pembit-bench-own.txt", cpOut = "/tmp/pembit-bench-copied.txt";
  if (runShell("cp " + src + " " + own + " && sync") < 0) {
    st.SkipWithError("cannot copy the large file");
    return;
  }
  benchsupport::SideBySide times;
  for (auto _ : st) {
    std::remove(cpOut.c_str());
    const double v = runEditor({VI_BINARY, "-c", "w", "-c", "q", own});
    const double c = runShell("cp " + src + " " + cpOut + " && sync");
    if (v < 0 || c < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    times.add(st, v, c);
  }
  std::remove(own.c_str());
  std::remove(cpOut.c_str());
  times.report(st, "vi", "cp+sync");
}
BENCHMARK(BM_OpenWriteOwnNameQuitAgainstCpSync)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

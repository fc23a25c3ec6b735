// A substitute on one long line, done in pieces: «:s/./&&/g» on a line of
// 50 MB, its time, the resident memory at its peak against the result, and
// how soon Ctrl-C is answered while it runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pembit/patterns/patterns.h"

namespace pembit {
namespace {

// Resident and peak resident memory in MB; the peak can be set back.
double statusMB(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0)
      return std::stod(line.substr(std::string_view(field).size())) / 1024;
  return 0;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr std::size_t kSize = std::size_t{50} << 20;

Line bigLine() {
  std::string bytes(kSize, 'a');
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('!' + i * 7 % 90);
  return Line::fromLatin1(bytes);
}

void BM_DoubleEveryCharacterOfAHugeLine(benchmark::State& st) {
  double peakOver = 0, resultMB = 0;
  for (auto _ : st) {
    st.PauseTiming();
    Editor e;
    {
      const Line one[] = {bigLine()};
      e.loadReset(one);
    }
    const double before = statusMB("VmRSS:");
    resetPeak();
    e.doc().buf.beginCommand();
    st.ResumeTiming();
    if (!substitute(e, 1, 1, 0, "/./&&/g", false, "")) st.SkipWithError("the substitute failed");
    st.PauseTiming();
    // The peak is brought up to date only when memory is given back; only
    // the first run counts, as later ones reuse what the allocator kept.
    if (peakOver == 0) peakOver = std::max(statusMB("VmHWM:"), statusMB("VmRSS:")) - before;
    resultMB = static_cast<double>(e.line(0).size()) / (1 << 20);
    st.ResumeTiming();
  }
  st.counters["text MB"] = static_cast<double>(kSize) / (1 << 20);
  st.counters["result MB"] = resultMB;
  st.counters["peak MB over the text"] = peakOver;
  st.counters["x (result+64MB)"] = peakOver / (resultMB + 64);
}
BENCHMARK(BM_DoubleEveryCharacterOfAHugeLine)->Iterations(3)->Unit(benchmark::kMillisecond);

// Ctrl-C a tenth of a second into the substitute: the time from it to the
// command's return.
void BM_CtrlCInAHugeLineSubstitute(benchmark::State& st) {
  double answered = 0;
  for (auto _ : st) {
    Editor e;
    const Line one[] = {bigLine()};
    e.loadReset(one);
    e.doc().buf.beginCommand();
    std::chrono::steady_clock::time_point at;
    std::thread ctrlC([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      at = std::chrono::steady_clock::now();
      e.stop->interrupt();
    });
    const Status s = substitute(e, 1, 1, 0, "/./&&/g", false, "");
    const auto done = std::chrono::steady_clock::now();
    ctrlC.join();
    if (s) st.SkipWithError("not interrupted");
    answered += std::chrono::duration<double>(done - at).count();
  }
  st.counters["answered in ms"] = answered * 1e3 / static_cast<double>(st.iterations());
}
BENCHMARK(BM_CtrlCInAHugeLineSubstitute)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

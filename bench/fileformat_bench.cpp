// Opening a large file: reading, decoding into compact lines, and encoding
// back, against the plain cost of reading the file and counting its lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "big_file.h"
#include "corvane/term/cell_screen.h"
#include "null_tty.h"
#include "pembit/core/editor.h"
#include "pembit/core/load.h"
#include "pembit/platform/file_store.h"
#include "pembit/text/fileformat.h"

namespace pembit {
namespace {

// Loaded lines are placed as the program places them.
const bool kHugePages = (useHugePagesForLines(), true);

using benchsupport::bigFile100MB;

// Resident and peak resident memory of this process, in bytes.
struct Resident {
  double now = 0, peak = 0;
};
Resident resident() {
  Resident r;
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.now = std::stod(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::stod(line.substr(6)) * 1024;
  }
  return r;
}

// The first load in a fresh process, before the allocator has pages to
// reuse; memory as the system counts it (resident pages), as multiples of
// the file's size.
void BM_OpenFileCold(benchmark::State& st) {
  OSFiles files;
  bigFile100MB();
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count here
  const Resident before = resident();
  Resident after;
  for (auto _ : st) {
    auto e = New(nullptr, &files, nullptr);
    auto status = e->Open(bigFile100MB());
    benchmark::DoNotOptimize(status);
    after = resident();
    st.PauseTiming();
    e.release();  // keep the text: the figure is what a loaded buffer holds
    st.ResumeTiming();
  }
  st.counters["peak x size"] = (after.peak - before.now) / 101e6;
  st.counters["resident x size"] = (after.now - before.now) / 101e6;
}
BENCHMARK(BM_OpenFileCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// What `wc -l` does: read in large chunks and count line feeds.
void BM_CountLinesLikeWc(benchmark::State& st) {
  std::string buf(1 << 17, '\0');
  for (auto _ : st) {
    const int fd = ::open(bigFile100MB().c_str(), O_RDONLY);
    std::size_t lines = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) {
      const char* p = buf.data();
      const char* end = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++lines;
        ++p;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 101'000'000);
}
BENCHMARK(BM_CountLinesLikeWc)->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& st) {
  OSFiles files;
  for (auto _ : st) {
    auto data = files.ReadFile(bigFile100MB());
    benchmark::DoNotOptimize(data);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 101'000'000);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

// The whole load as the editor does it, warm: the allocator reuses pages.
void BM_OpenFile(benchmark::State& st) {
  OSFiles files;
  for (auto _ : st) {
    auto e = New(nullptr, &files, nullptr);
    auto status = e->Open(bigFile100MB());
    benchmark::DoNotOptimize(status);
    st.PauseTiming();
    e.reset();
    st.ResumeTiming();
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 101'000'000);
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

double msOf(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The load by phase, as means per load: reading and splitting take turns on
// one thread, decoding runs on the others meanwhile (its figure sums their
// time), and `wait` is reading held up by the decoders.
void BM_LoadPhases(benchmark::State& st) {
  OSFiles files;
  LoadOptions opts;
  opts.chunkBytes = static_cast<std::size_t>(st.range(0)) << 10;
  opts.threads = static_cast<unsigned>(st.range(1));
  opts.timed = true;
  LoadTimes sum;
  for (auto _ : st) {
    auto l = loadFile(files, bigFile100MB(), opts);
    if (!l) {
      st.SkipWithError(l.error().message.c_str());
      return;
    }
    const LoadTimes& t = l->times;
    sum.read += t.read;
    sum.split += t.split;
    sum.wait += t.wait;
    sum.decode += t.decode;
    sum.join += t.join;
    sum.total += t.total;
    st.PauseTiming();
    l->decoding = Decoding{};
    st.ResumeTiming();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["read"] = msOf(sum.read) / n;
  st.counters["split"] = msOf(sum.split) / n;
  st.counters["wait"] = msOf(sum.wait) / n;
  st.counters["decode"] = msOf(sum.decode) / n;
  st.counters["join"] = msOf(sum.join) / n;
  st.counters["total"] = msOf(sum.total) / n;
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 101'000'000);
}
BENCHMARK(BM_LoadPhases)
    ->ArgNames({"chunk KB", "threads"})
    ->Args({256, 2})
    ->Args({256, 1})
    ->Args({128, 2})
    ->Args({512, 2})
    ->Args({2048, 2})
    ->Unit(benchmark::kMillisecond);

// Opening the file in the editor, then the first frame on a terminal that
// takes every byte.
void BM_OpenAndFirstFrame(benchmark::State& st) {
  OSFiles files;
  using corvane::term::newScreen;
  auto made = newScreen(std::make_unique<benchsupport::NullTTY>(), corvane::term::ANSI(),
                       corvane::screen::Caps{16, false, false}, true, false);
  if (!made) {
    st.SkipWithError("no screen");
    return;
  }
  auto scr = std::move(*made);
  double open = 0, frame = 0;
  for (auto _ : st) {
    auto e = New(scr.get(), &files, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    auto status = e->Open(bigFile100MB());
    const auto t1 = std::chrono::steady_clock::now();
    e->render();
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(status);
    open += msOf(t1 - t0);
    frame += msOf(t2 - t1);
    st.PauseTiming();
    e.reset();
    st.ResumeTiming();
  }
  st.counters["open"] = open / static_cast<double>(st.iterations());
  st.counters["first frame"] = frame / static_cast<double>(st.iterations());
}
BENCHMARK(BM_OpenAndFirstFrame)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& st) {
  OSFiles files;
  const std::string data(files.ReadFile(bigFile100MB())->view());
  for (auto _ : st) {
    auto d = decodeFile(data);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * data.size()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& st) {
  OSFiles files;
  const Decoding d = decodeFile(files.ReadFile(bigFile100MB())->view());
  for (auto _ : st) {
    auto out = encodeFile(d.lines, false);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 101'000'000);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// A non-ASCII file of the same size: every line holds accented letters.
void BM_DecodeUTF8(benchmark::State& st) {
  std::string data;
  std::string line;
  for (int k = 0; k < 50; ++k) line += "\xc3\xa9";
  for (int i = 0; i < 1'000'000; ++i) data += line + "\n";
  for (auto _ : st) {
    auto d = decodeFile(data);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * data.size()));
}
BENCHMARK(BM_DecodeUTF8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembit

BENCHMARK_MAIN();

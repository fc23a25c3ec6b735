// Patterns on a large file, the whole program against GNU sed and grep, side
// by side in every iteration: «:%s/foo/bar/g» then «:wq» against sed (and
// `sync` of its output, as durable as «:w» makes a file), «:g/needle/d» then
// «:wq» against grep -v; the figures are medians of five (the machine's
// first touch of fresh memory varies from run to run, and the editor needs
// its file's worth of it); «:g/foo/s/foo/bar/» against «:%s/foo/bar/» in
// time and memory; and a search for a word found only on the last line, in
// process, against grep -n.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "pembit/core/editor.h"
#include "pembit/patterns/patterns.h"
#include "pembit/text/fileformat.h"
#include "processes.h"

namespace {

// 1,000,000 lines of about 100 characters; each holds "foo", one in ten
// "needle", and only the last "zebrafinch".
const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = "/tmp/pembit-bench-patterns.txt";
    std::ifstream probe(p, std::ios::binary | std::ios::ate);
    if (!probe || probe.tellg() < 90'000'000) {
      std::ofstream out(p, std::ios::binary);
      std::string line;
      for (int i = 0; i < 1'000'000; ++i) {
        line.clear();
        for (int k = 0; line.size() < 80; ++k)
          line += static_cast<char>('a' + (i * 7 + k * 13) % 26);
        line += i % 10 == 0 ? " needle foo " : " plain foo ";
        line += i == 999'999 ? "zebrafinch" : "end";
        while (line.size() < 99) line += '.';
        out << line << '\n';
      }
    }
    return p;
  }();
  return path;
}

using benchsupport::runEditor;
using benchsupport::runShell;

// The highest exit status taken from the tools: grep says 1 when it selects
// no line.
constexpr int kToolStatus = 1;

// The editor changes a copy and writes it with «:wq», which makes the file
// durable; the tool writes a new file on the same file system and `sync`
// makes that durable too. Both inputs are in the page cache and clean before
// each pair, so neither side pays for reading the disk or for writing back the
// other's pages.
void editorAgainstTool(benchmark::State& st, const std::string& command, const std::string& tool,
                       const char* toolName) {
  const std::string src = bigFile();
  const std::string work = "/tmp/pembit-bench-patterns-work.txt",
                    out = "/tmp/pembit-bench-patterns-out.txt";
  benchsupport::SideBySide times;
  for (auto _ : st) {
    st.PauseTiming();
    if (runShell("cp " + src + " " + work + " && sync " + work + " " + src) < 0) {
      st.SkipWithError("copy failed");
      break;
    }
    st.ResumeTiming();
    const double v = runEditor({VI_BINARY, "-c", command, "-c", "wq", work});
    const double t = runShell(tool + " " + src + " > " + out + " && sync " + out, kToolStatus);
    if (v < 0 || t < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    times.add(st, v, t);
  }
  std::remove(work.c_str());
  std::remove(out.c_str());
  times.report(st, "vi", toolName);
}

void BM_SubstituteAllAgainstSed(benchmark::State& st) {
  editorAgainstTool(st, "%s/foo/bar/g", "sed 's/foo/bar/g'", "sed");
}
BENCHMARK(BM_SubstituteAllAgainstSed)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GlobalDeleteAgainstGrepV(benchmark::State& st) {
  editorAgainstTool(st, "g/needle/d", "grep -v needle", "grep");
}
BENCHMARK(BM_GlobalDeleteAgainstGrepV)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Many matches a line, every line changed, lines split: each against sed
// making the same change.
void BM_SubstituteManyAgainstSed(benchmark::State& st) {
  editorAgainstTool(st, "%s/e/E/g", "sed 's/e/E/g'", "sed");
}
BENCHMARK(BM_SubstituteManyAgainstSed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SubstituteEveryLineAgainstSed(benchmark::State& st) {
  editorAgainstTool(st, "%s/$/!/", "sed 's/$/!/'", "sed");
}
BENCHMARK(BM_SubstituteEveryLineAgainstSed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SubstituteSplitAgainstSed(benchmark::State& st) {
  editorAgainstTool(st, "%s/ /\\r/g", "sed 's/ /\\n/g'", "sed");
}
BENCHMARK(BM_SubstituteSplitAgainstSed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A global that runs a substitute on the lines it marks against «:%s» making
// the same change, side by side: time and peak resident memory of each.
void BM_GlobalSubstituteAgainstSubstituteAll(benchmark::State& st) {
  const std::string src = bigFile();
  double global = 0, all = 0;
  std::int64_t globalKB = 0, allKB = 0;
  for (auto _ : st) {
    std::int64_t g = 0, a = 0;
    const double gt = runEditor({VI_BINARY, "-c", "g/foo/s/foo/bar/", "-c", "q!", src}, &g);
    const double at = runEditor({VI_BINARY, "-c", "%s/foo/bar/", "-c", "q!", src}, &a);
    if (gt < 0 || at < 0) {
      st.SkipWithError("a process failed");
      break;
    }
    st.SetIterationTime(gt);
    global += gt;
    all += at;
    globalKB = std::max(globalKB, g);
    allKB = std::max(allKB, a);
  }
  const auto n = static_cast<double>(st.iterations());
  st.counters["g s"] = global / n;
  st.counters["%s s"] = all / n;
  st.counters["x %s time"] = all > 0 ? global / all : 0;
  st.counters["g MB"] = static_cast<double>(globalKB) / 1024;
  st.counters["%s MB"] = static_cast<double>(allKB) / 1024;
  st.counters["x %s memory"] = allKB > 0 ? static_cast<double>(globalKB) / static_cast<double>(allKB) : 0;
}
BENCHMARK(BM_GlobalSubstituteAgainstSubstituteAll)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The time from the search's start to the match, with the file loaded.
void BM_SearchLastLineAgainstGrepN(benchmark::State& st) {
  std::ifstream in(bigFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pembit::Editor e;
  e.loadReset(pembit::decodeFile(bytes).lines);
  double grep = 0;
  for (auto _ : st) {
    e.view.cur = {0, 0};
    const auto at = pembit::search(e, "zebrafinch", false, 1);
    if (!at || at->line != 999'999) {
      st.SkipWithError("not found");
      break;
    }
    st.PauseTiming();
    grep += runShell("grep -n zebrafinch " + bigFile() + " > /dev/null", kToolStatus);
    st.ResumeTiming();
  }
  st.counters["grep -n s"] = grep / static_cast<double>(st.iterations());
}
BENCHMARK(BM_SearchLastLineAgainstGrepN)->Iterations(5)->Unit(benchmark::kMillisecond);

// «99/e» against «/e» on 600,000 lines, side by side in one run: a count
// walks to its match, it does not count the file first.
void BM_CountedSearchAgainstOne(benchmark::State& st) {
  std::vector<pembit::Line> lines;
  for (int i = 0; i < 600'000; ++i)
    lines.emplace_back(pembit::fromUTF8("line " + std::to_string(i) + " of the text here"));
  pembit::Editor e;
  e.loadReset(lines);
  double one = 0, counted = 0;
  for (auto _ : st) {
    for (const std::int64_t count : {1, 99}) {
      e.view.cur = {0, 0};
      const auto t0 = std::chrono::steady_clock::now();
      const auto at = pembit::search(e, "e", false, count);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (!at) st.SkipWithError("not found");
      (count == 1 ? one : counted) += s;
    }
    st.SetIterationTime(counted);
  }
  st.counters["one /e us"] = one * 1e6 / static_cast<double>(st.iterations());
  st.counters["99/e us"] = counted * 1e6 / static_cast<double>(st.iterations());
  st.counters["x one"] = one > 0 ? counted / one : 0;
}
BENCHMARK(BM_CountedSearchAgainstOne)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

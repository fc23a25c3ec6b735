/*
 * Checks that a file loaded in chunks, on one or more threads, gives the same lines, notes and
 * byte count as the same bytes decoded whole. PieceReader plays the file in most tests, so that
 * chunk size, read size and thread count can be varied apart from each other. FailingBlocks takes
 * the place of the source of line memory to force allocation failures, first under the loader
 * alone and then under an open editor. The LoadFileTest tests read real files from a fresh
 * temporary directory, one of them in a child process whose address space is capped.
 */
#include "pembit/core/load.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "pembit/core/editor.h"
#include "pembit/platform/file_store.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

// Hands out a file's bytes at most `piece` at a time, and fails once `failAt`
// bytes have been read.
class PieceReader : public FileReader {
 public:
  PieceReader(std::string data, std::size_t piece, std::size_t failAt = SIZE_MAX)
      : data_(std::move(data)), piece_(piece), failAt_(failAt) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    // The limit is tested before the copy, so the read that crosses `failAt_` still succeeds and
    // the next one fails.
    if (at_ >= failAt_) return std::unexpected(Error("Input/output error"));
    // At the end of the data the last term is 0, and the call succeeds with 0 bytes, which is how
    // the end of the file is told from an error. Empty data does this on the first call.
    n = std::min({n, piece_, data_.size() - at_});
    std::memcpy(buf, data_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::size_t SizeHint() const override { return data_.size(); }

 private:
  std::string data_;
  std::size_t piece_, failAt_, at_ = 0;
};

std::vector<std::u32string> chars(const Lines& ls) {
  std::vector<std::u32string> out;
  for (const LineEntry& l : ls) out.push_back(l.text.str());
  return out;
}

// Loads `data` as the loader reads a file and expects what decoding it whole gives.
void expectSameAsWhole(const std::string& data, LoadOptions opts, std::size_t piece,
                       const std::string& what) {
  PieceReader in(data, piece);
  auto got = load(in, opts);
  const std::string where = what + ", chunks of " + std::to_string(opts.chunkBytes) +
                            ", reads of " + std::to_string(piece) + ", threads " +
                            std::to_string(opts.threads);
  // A fatal failure leaves this helper only. A caller that must stop as well has to check for it.
  ASSERT_TRUE(got) << where << ": " << got.error().message;
  const Decoding want = decodeFile(data);
  EXPECT_EQ(chars(got->decoding.lines), chars(want.lines)) << where;
  EXPECT_EQ(got->decoding.format.notes(), want.format.notes()) << where;
  EXPECT_EQ(got->bytes, data.size()) << where;
}

// Every chunk size below a line's length puts a chunk's end, and a read's,
// inside each of these.
TEST(Load, ChunkBoundariesCutNothing) {
  // The bytes \xe2\x82 begin a whole character in the third text and are broken off by an LF in
  // the fourth. A chunk that ends right after them cannot tell which it has without the bytes that
  // follow.
  const std::pair<const char*, std::string> cases[] = {
      {"CR LF", "ab\r\ncd\r\nef\r\n"},
      {"CR LF, then a bare LF", "ab\r\ncd\r\nef\nx\r\n"},
      {"multi-byte characters", "caf\xc3\xa9\n\xe2\x82\xac\xe2\x82\xac\n\xf0\x9f\x98\x80x\n"},
      {"invalid sequences", "a\xe2\x82\nb\xff\xfe\xe2\n\xf0\x9f\x98\nq\xed\xa0\x80\n"},
      {"no final LF", "one\r\ntwo\r"},
      {"smaller than a chunk", "short\n"},
      {"empty", ""},
  };
  // 7 texts, 9 chunk sizes, 3 read sizes and 2 thread counts make 378 loads. A read size of 1000
  // is longer than each text, so there only the loader's own request limits a read.
  for (const auto& [what, data] : cases)
    for (std::size_t chunk = 1; chunk <= 9; ++chunk)
      for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}})
        for (unsigned threads : {1u, 2u}) expectSameAsWhole(data, {chunk, threads}, piece, what);
}

TEST(Load, RandomFilesInRandomChunks) {
  // The seed is fixed and the numbers are used without a distribution, so each run makes the same
  // 400 files and a failure can be repeated.
  std::mt19937 rng(23);
  // LF is listed twice to keep lines short. The high bytes are lead bytes, continuation bytes and
  // 0xff, which is invalid anywhere in UTF-8, so random order gives whole, broken and stray
  // sequences.
  const char alphabet[] = {'a',    '\n',   '\n',   '\r',   '\0',   '\x80',
                           '\xc3', '\xa9', '\xe2', '\x82', '\xf4', '\xff'};
  for (int iter = 0; iter < 400; ++iter) {
    std::string data(rng() % 200, ' ');
    for (char& c : data) c = alphabet[rng() % sizeof alphabet];
    LoadOptions opts;
    opts.chunkBytes = 1 + rng() % 24;
    opts.threads = 1 + rng() % 3;
    // Stops at the first file that fails; without this the loop would go on after a fatal failure
    // in the helper.
    ASSERT_NO_FATAL_FAILURE(
        expectSameAsWhole(data, opts, 1 + rng() % 40, testing::PrintToString(data)));
  }
}

TEST(Load, LinesAreNumberedAfterTheChunksBeforeThem) {
  std::string data;
  for (int i = 1; i <= 300; ++i)
    data += (i == 250 ? "bad \xff" : "line " + std::to_string(i)) + "\n";
  PieceReader in(data, 7);
  auto got = load(in, {16, 2});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->decoding.format.illegalLine, 250);
  EXPECT_EQ(got->decoding.lines.size(), 300u);
  EXPECT_GT(got->times.chunks, 100u);
  EXPECT_EQ(got->times.threads, 2u);
}

TEST(Load, ReadErrorIsTheLoadsError) {
  // 18 bytes a line make 18000 bytes, so the failure at 5000 falls in the middle of the file,
  // after many chunks of 64 bytes have been read.
  std::string data;
  for (int i = 0; i < 1000; ++i) data += "some line of text\n";
  for (unsigned threads : {1u, 2u}) {
    PieceReader in(data, 100, 5000);
    auto got = load(in, {64, threads});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Input/output error");
  }
}

TEST(Load, TooLongLineIsRefusedWithItsLength) {
  const std::string longLine(25, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"a\n" + longLine + "\nb\n", "a line is too long to edit (25 bytes)"},
      {"a\n" + longLine, "a line is too long to edit (25 bytes)"},
      {longLine + "yy\n", "a line is too long to edit (27 bytes)"},
      {"a\n" + std::string(10, 'x') + "\nb\n", ""},  // at the limit
  };
  for (const auto& [data, want] : cases) {
    // Chunks of 4 and 8 bytes are shorter than the long lines, so the length in the message has to
    // be summed over several chunks; 64 bytes hold each whole file. The length leaves out the LF:
    // 25 with or without one.
    for (std::size_t chunk : {4, 8, 64}) {
      LoadOptions opts{chunk, 2};
      opts.maxLineBytes = 10;
      PieceReader in(data, 5);
      auto got = load(in, opts);
      if (want.empty()) {
        EXPECT_TRUE(got) << data << ", chunks of " << chunk;
      } else {
        ASSERT_FALSE(got) << data << ", chunks of " << chunk;
        EXPECT_EQ(got.error().message, want) << data << ", chunks of " << chunk;
      }
    }
  }
}

// Line blocks run out after `budget` more of them.
struct FailingBlocks {
  // Atomic because loader threads may allocate at the same time. Post-decrement lets exactly
  // `budget` calls through: with 2, the third call throws, and so do those after it.
  static inline std::atomic<int> budget = 0;
  static inline LineArena::BlockSource real{};
  static void* allocate(std::size_t bytes) {
    if (budget-- <= 0) throw std::bad_alloc();
    return real.allocate(bytes);
  }
  static void release(void* p, std::size_t bytes) { real.release(p, bytes); }
  explicit FailingBlocks(int n) {
    budget = n;
    // The old source is saved before the new one is installed, since `allocate` and `release`
    // forward to it. Keep only one of these objects alive at a time: a second would save these
    // same functions as `real`, and they would call themselves.
    real = LineArena::blockSource();
    LineArena::setBlockSource({allocate, release, real.trim});
  }
  ~FailingBlocks() { LineArena::setBlockSource(real); }
};

std::string manyLines(std::size_t bytes) {
  std::string data;
  for (int i = 0; data.size() < bytes; ++i)
    data += "line " + std::to_string(i) + " of a file too big for the memory\n";
  return data;
}

TEST(Load, OutOfMemoryIsAnErrorAndGivesBackWhatItTook) {
  const std::string data = manyLines(std::size_t{8} << 20);  // more than two blocks of lines
  for (unsigned threads : {1u, 2u}) {
    // Measured anew for each thread count, before the load. The comparison below runs while `got`
    // still exists, so the failed result may not hold blocks either.
    const std::size_t before = LineArena::usage().held;
    FailingBlocks blocks(2);
    PieceReader in(data, 4096);
    auto got = load(in, {std::size_t{64} << 10, threads});
    ASSERT_FALSE(got) << threads << " threads";
    EXPECT_EQ(got.error().message, "out of memory");
    EXPECT_EQ(LineArena::usage().held, before);
  }
}

TEST(Load, OutOfMemoryLeavesTheEditorAsItWas) {
  FakeFiles files;
  files.files["keep"] = "kept\n";
  files.files["big"] = manyLines(std::size_t{4} << 20);
  auto e = New(nullptr, &files, nullptr);
  ASSERT_TRUE(e->Open("keep"));
  {
    // The inner scope matters: its end restores the real source, so the second attempt to open
    // "big" has memory again.
    FailingBlocks blocks(1);
    auto st = e->Open("big");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "open big: out of memory");
  }
  EXPECT_EQ(textOf(e->lines()), std::vector<std::string>{"kept"});
  ASSERT_TRUE(e->Open("big"));  // and it goes on working
  EXPECT_EQ(static_cast<std::size_t>(e->lineCount()), lineCount(files.files["big"]));
}

class LoadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-load-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string put(const std::string& name, const std::string& data) const {
    const std::string p = dir + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it.
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }
  std::string dir;
  OSFiles files;
};

TEST_F(LoadFileTest, OneLineOf100MB) {
  std::string data(std::size_t{100} << 20, 'w');
  // The marked ends show a lost or misplaced first or last byte, which a run of one letter would
  // hide.
  data[0] = 'A';
  data.back() = 'Z';
  const std::string p = put("long", data);
  // The order counts: the first pass reads the file without a final LF, the second appends one to
  // the same file. The line's text stays the same and only the note goes away.
  for (const bool lf : {false, true}) {
    if (lf) std::ofstream(p, std::ios::binary | std::ios::app) << '\n';
    auto got = loadFile(files, p);
    ASSERT_TRUE(got) << got.error().message;
    const Lines& lines = got->decoding.lines;
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].text.size(), data.size());
    EXPECT_EQ(lines[0].text[0], U'A');
    EXPECT_EQ(lines[0].text[data.size() - 1], U'Z');
    EXPECT_EQ(lines[0].text.narrow(), data);
    EXPECT_EQ(got->decoding.format.notes(), lf ? "" : " [noeol]");
  }
}

TEST_F(LoadFileTest, MissingFileAndDirectory) {
  auto missing = loadFile(files, dir + "/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  // The directory exists, so its error must not pass for a missing file.
  auto d = loadFile(files, dir);
  ASSERT_FALSE(d);
  EXPECT_FALSE(d.error().notFound());
  EXPECT_EQ(d.error().message, "Is a directory");
}

#ifndef PEMBIT_SANITIZED  // sanitizers reserve address space beyond any useful limit
// Opens `big` in an editor whose address space is then capped; ends the
// process with 0 when the load reports the error and the old text stays.
[[noreturn]] void openUnderLimit(const std::string& dir) {
  OSFiles files;
  auto e = New(nullptr, &files, nullptr);
  // Each exit code names the step that failed: 2 the small file, 3 the limit, 4 a load that
  // succeeded, 5 the message, 6 the old text. After a failure the later steps are skipped, but the
  // cleanup still runs.
  int code = 0;
  if (!e->Open(dir + "/small.txt")) code = 2;
  // Line blocks from fresh mappings, not from memory freed before: only then
  // does the limit bite.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  // Measured after the editor and the small file are in place, so the limit is counted from what
  // is already mapped. The status line is in kB, hence the factor 1024.
  std::size_t vm = 0;
  std::ifstream status("/proc/self/status");
  for (std::string l; std::getline(status, l);)
    if (l.rfind("VmSize:", 0) == 0) vm = std::stoul(l.substr(7)) * 1024;
  // 24 MiB of room is less than the 32 MiB file, so the load has to run out.
  const rlimit lim{vm + (std::size_t{24} << 20), vm + (std::size_t{24} << 20)};
  if (code == 0 && setrlimit(RLIMIT_AS, &lim) != 0) code = 3;
  if (code == 0) {
    auto st = e->Open(dir + "/big.txt");
    if (st)
      code = 4;
    else if (st.error().message != "open " + dir + "/big.txt: out of memory")
      code = 5;
    else if (textOf(e->lines()) != std::vector<std::string>{"small"})
      code = 6;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // the child's own directory: its TearDown does not run
  _exit(code);
}

// Real exhaustion, in a fresh process (a copy of this one would find memory
// that earlier tests freed): the load reports it, and the editor goes on.
TEST_F(LoadFileTest, AddressSpaceLimitIsAnErrorNotAnAbort) {
  put("big.txt", manyLines(std::size_t{32} << 20));
  put("small.txt", "small\n");
  // In this style the child starts the program again and runs this test from its beginning, so it
  // makes its own directory and files before it reaches the limit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(openUnderLimit(dir), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace pembit

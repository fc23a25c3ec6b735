// A filter's streamed input and output: the lines read as the bytes a file
// would hold, and the output decoded as a file's bytes would load, however
// the bytes arrive.
#include "pembit/shell/filterio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pembit/shell/shell_commands.h"
#include "pembit/text/fileformat.h"

namespace pembit {
namespace {

std::string readAll(ByteReader& in, std::size_t bufBytes) {
  std::string out, buf(bufBytes, '\0');
  for (;;) {
    auto n = in.Read(std::span<char>(buf.data(), buf.size()));
    EXPECT_TRUE(n);
    if (!n || *n == 0) return out;
    out.append(buf, 0, *n);
  }
}

Lines numbered(const std::vector<Line>& lines) {
  Lines::Builder b;
  for (const Line& l : lines) b.push_back(LineEntry{l, 0});
  return std::move(b).finish();
}

TEST(LinesReader, ReadsTheBytesAFileWouldHold) {
  const std::u32string longText(100000, U'x');
  // A long line changed in its middle is held in pieces.
  const Line pieces = Line(longText).replace(50000, 50001, U"é€\U0001F600");
  ASSERT_TRUE(pieces.pieces());
  const std::vector<std::vector<Line>> cases = {
      {},
      {Line()},
      {Line(U"plain"), Line(), Line(U"  two")},
      // Narrow but not ASCII, wide, and raw bytes that go out as themselves.
      {Line(U"caf\u00e9"), Line(U"\u4e2d\u6587 \U0001F600"), Line(U"\U0010FFFF\U0010FF80a")},
      {Line(std::u32string(U"nul\0in", 6))},
      {Line(longText), Line(U"after"), pieces},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Lines lines = numbered(cases[c]);
    const std::string want = encodeFile(lines, false);
    for (const std::size_t buf : {1, 3, 7, 101, 4096, 1 << 18}) {
      SCOPED_TRACE("case " + std::to_string(c) + ", reads of " + std::to_string(buf));
      linesReader in(lines);
      EXPECT_EQ(readAll(in, buf), want);
    }
  }
}

struct decoded {
  std::optional<Loaded> loaded;
  bool stopped = false;
};

// Writes `bytes` in pieces of `piece` bytes, as a command's output would
// arrive.
decoded decodeOutput(std::string_view bytes, std::size_t piece, std::size_t limit = kOutputLimit,
                     std::uint64_t firstId = 1) {
  outputLoader out(limit, firstId);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    EXPECT_TRUE(out.Write(bytes.substr(at, piece)));
  decoded r;
  r.stopped = out.Wait(0);
  r.loaded = out.finish();
  return r;
}

TEST(OutputLoader, DecodesTheOutputAsALoadedFile) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  // Lines that cross the blocks the output is held in, with a line end's
  // CR and LF and a character's bytes split between two blocks.
  std::string crossing;
  for (int i = 0; crossing.size() < 3 * MiB; ++i) crossing += "line " + std::to_string(i) + "\r\n";
  std::string splitCRLF(MiB - 1, 'a');
  splitCRLF += "\r\nb\r\n";
  std::string splitChar(MiB - 1, 'a');
  splitChar += "\u20ac\n\xff";
  const std::vector<std::string> cases = {
      "",
      "\n",
      "a",
      "a\r\nb\r\n",
      "a\r\nb\n",  // mixed: the CR stays in the line
      "p\r\nq",    // dos without a last line end
      std::string("\xff" "a\0b\n\xe2\x82", 7),
      "\xf4\x8f\xbf\xbf\n",
      crossing,
      splitCRLF,
      splitChar,
      std::string(3 * MiB, 'z'),  // one line longer than a block
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::string& bytes = cases[c];
    const Decoding want = decodeFile(bytes, {}, 7);
    // Tiny writes are for the short cases: over megabytes each is a handoff
    // to the decoder's thread, slow under emulation and no new boundary.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, std::size_t{4096}, MiB + 3}) {
      if (piece < 4093 && bytes.size() > 4096) continue;
      SCOPED_TRACE("case " + std::to_string(c) + ", writes of " + std::to_string(piece));
      const decoded got = decodeOutput(bytes, piece, kOutputLimit, 7);
      ASSERT_FALSE(got.stopped);
      ASSERT_TRUE(got.loaded);
      EXPECT_EQ(got.loaded->bytes, bytes.size());
      if (bytes.empty()) continue;  // no output: its lines are not looked at
      const Decoding& d = got.loaded->decoding;
      EXPECT_EQ(d.format.dos, want.format.dos);
      EXPECT_EQ(d.format.noeol, want.format.noeol);
      EXPECT_EQ(d.format.nul, want.format.nul);
      EXPECT_EQ(d.format.illegalLine, want.format.illegalLine);
      ASSERT_EQ(d.lines.size(), want.lines.size());
      auto w = want.lines.begin();
      for (auto g = d.lines.begin(); g.index() < d.lines.size(); ++g, ++w) {
        ASSERT_TRUE(g->text == w->text) << "line " << g.index();
        ASSERT_EQ(g->id, w->id);
      }
      // What a failed command reports is its output as written.
      commandOutput ran{d, got.loaded->bytes, std::nullopt};
      EXPECT_EQ(outputBytes(ran), bytes);
    }
  }
}

TEST(OutputLoader, StopsPastItsLimit) {
  const struct {
    std::string bytes;
    std::size_t limit;
    bool stops;
  } cases[] = {
      {"0123456789\n", 11, false},
      {"0123456789\n", 10, true},
      // Short lines cost more as lines than as bytes: their memory counts.
      {std::string(std::size_t{1} << 20, '\n'), std::size_t{16} << 20, true},
      {std::string(std::size_t{1} << 10, '\n'), std::size_t{16} << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const decoded got = decodeOutput(c.bytes, 4096, c.limit);
    EXPECT_EQ(got.stopped, c.stops);
    EXPECT_EQ(got.loaded.has_value(), !c.stops);
  }
  // Once stopped, later output is dropped at once: the command's output is
  // still drained, nothing waits for a decoder.
  outputLoader out(4, 1);
  ASSERT_TRUE(out.Write("12345"));
  EXPECT_TRUE(out.Wait(0));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(out.Write(std::string(std::size_t{1} << 20, 'x')));
  EXPECT_TRUE(out.full());
  EXPECT_FALSE(out.finish());
}

}  // namespace
}  // namespace pembit

#include "pembit/text/fileformat.h"

#include <gtest/gtest.h>

#include <random>

#include "pembit/text/testing.h"

namespace pembit {
namespace {

std::vector<std::u32string> chars(const Lines& ls) {
  std::vector<std::u32string> out;
  for (const LineEntry& l : ls) out.push_back(l.text.str());
  return out;
}

TEST(FileFormat, DecodeCases) {
  using V = std::vector<std::u32string>;
  struct Case {
    const char* what;
    std::string data;
    V lines;
    std::string notes;
  };
  const Case cases[] = {
      {"empty", "", V{U""}, ""},
      {"single LF", "\n", V{U""}, ""},
      {"single CR LF", "\r\n", V{U""}, " [dos]"},
      {"dos", "a\r\nb\r\n", V{U"a", U"b"}, " [dos]"},
      {"mixed keeps CR", "a\r\nb\n", V{U"a\r", U"b"}, ""},
      {"bare LF last", "a\r\nb\r\nc\n", V{U"a\r", U"b\r", U"c"}, ""},
      {"bare LF first", "a\nb\r\nc\r\n", V{U"a", U"b\r", U"c\r"}, ""},
      {"mixed noeol", "a\r\nb\nc\r", V{U"a\r", U"b", U"c\r"}, " [noeol]"},
      {"dos noeol", "a\r\nb", V{U"a", U"b"}, " [noeol][dos]"},
      {"dos noeol keeps CR of last piece", "a\r\nb\r", V{U"a", U"b\r"}, " [noeol][dos]"},
      {"illegal on 3 and 5", "a\nb\n\xff\nc\n\xff\n", V{U"a", U"b", U"\U0010FFFF", U"c", U"\U0010FFFF"},
       " [ILLEGAL BYTE in line 3]"},
      {"cut off", "\xe2\x82", V{U"\U0010FFE2\U0010FF82"}, " [noeol][ILLEGAL BYTE in line 1]"},
      {"U+10FFFF as its bytes", "\xf4\x8f\xbf\xbf\n", V{U"\U0010FFF4\U0010FF8F\U0010FFBF\U0010FFBF"}, ""},
      {"NUL", std::string("a\0b\n", 4), V{std::u32string(U"a\0b", 3)}, " [NUL bytes: not text?]"},
      {"FFFD stays", "\xef\xbf\xbd\n", V{U"\uFFFD"}, ""},
      {"lone CR", "\r", V{U"\r"}, " [noeol]"},
      {"everything", std::string("\0\xff\r\n", 4) + "x", V{std::u32string(U"\0\U0010FFFF", 2), U"x"},
       " [noeol][dos][NUL bytes: not text?][ILLEGAL BYTE in line 1]"},
  };
  // Decoded whole and in chunks of every size down to single lines: a chunk
  // alone cannot tell whether the file is dos.
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      Decoding d = decodeFileInChunks(c.data, chunk);
      EXPECT_EQ(chars(d.lines), c.lines) << c.what << ", chunks of " << chunk;
      EXPECT_EQ(d.format.notes(), c.notes) << c.what << ", chunks of " << chunk;
    }
  }
}

TEST(FileFormat, EncodeCases) {
  EXPECT_EQ(encodeFile(decodeFile("a\r\nb\r\n").lines, true), "a\r\nb\r\n");
  EXPECT_EQ(encodeFile(decodeFile("a\r\nb").lines, true), "a\r\nb\r\n");
  EXPECT_EQ(encodeFile(decodeFile("\xff\n").lines, false), "\xff\n");
  EXPECT_EQ(encodeFile(Lines{LineEntry{Line(U"\u00e9\U0001F600"), 0}}, false),
            "\xc3\xa9\xf0\x9f\x98\x80\n");
  // Values that are not characters are written as U+FFFD.
  EXPECT_EQ(encodeFile(Lines{LineEntry{Line(std::u32string{0xD800, 0x110000}), 0}}, false),
            "\xef\xbf\xbd\xef\xbf\xbd\n");
}

// A file made a block at a time is the file made whole, however the blocks
// cut it, and a second pass makes it again.
TEST(FileFormat, EncoderBlocksJoinToTheWholeFile) {
  const std::string wide = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // 2, 3 and 4 bytes
  const std::vector<std::string> files = {
      "a\r\nbb\r\n\r\nccc\r\n" + wide + "\r\nlast",  // dos, no line end at the end
      "x\xff\xfe\ny\x80\n\n" + wide + std::string("\0z\n", 3) + std::string(50, 'L') + "\nq",
      "",
  };
  for (const std::string& in : files) {
    const Decoding d = decodeFile(in);
    const std::string whole = encodeFile(d.lines, d.format.dos);
    for (const std::size_t block : {1, 3, 7, 16, 1 << 20}) {
      SCOPED_TRACE(testing::PrintToString(in) + ", blocks of " + std::to_string(block));
      FileEncoder enc(d.lines, d.format.dos, block);
      for (int pass = 0; pass < 2; ++pass) {
        enc.Restart();
        std::string joined;
        for (std::string_view b = enc.Next(); !b.empty(); b = enc.Next()) {
          // Whole lines only, and no block short of the size but the last.
          EXPECT_EQ(b.back(), '\n');
          joined.append(b);
          if (joined.size() < whole.size()) {
            EXPECT_GE(b.size(), block);
          }
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(enc.made(), whole.size());
      }
    }
  }
}

// Any bytes come back, apart from the line end a last line gains.
TEST(FileFormat, RoundTripProperty) {
  std::mt19937 rng(11);
  const char alphabet[] = {'a', '\n', '\r', '\0', '\x80', '\xbf', '\xc3', '\xe2', '\x82', '\xf4', '\x8f', '\xff', ' '};
  for (int iter = 0; iter < 20000; ++iter) {
    std::string in(rng() % 40, ' ');
    for (char& c : in) c = (rng() % 3) ? alphabet[rng() % sizeof alphabet] : static_cast<char>(rng());
    Decoding d = decodeFile(in);
    std::string want = in.empty() ? "\n" : in;
    if (d.format.noeol) want += d.format.dos ? "\r\n" : "\n";
    ASSERT_EQ(encodeFile(d.lines, d.format.dos), want) << testing::PrintToString(in);
    // Chunks of any size decode to the same lines and notes.
    const std::size_t chunk = 1 + rng() % 8;
    Decoding c = decodeFileInChunks(in, chunk);
    ASSERT_EQ(chars(c.lines), chars(d.lines)) << testing::PrintToString(in) << ", chunks of " << chunk;
    ASSERT_EQ(c.format.notes(), d.format.notes()) << testing::PrintToString(in) << ", chunks of " << chunk;
  }
}

TEST(FileFormat, CountLineFeeds) {
  std::mt19937 rng(5);
  for (std::size_t n : {0, 1, 15, 16, 17, 4095, 4096, 4097, 100000}) {
    std::string s(n, 'x');
    std::size_t want = 0;
    for (char& ch : s)
      if (rng() % 5 == 0) ch = '\n', ++want;
    EXPECT_EQ(countLineFeeds(s), want) << n;
  }
  EXPECT_EQ(countLineFeeds(std::string(10000, '\n')), 10000u);  // past one byte counter's range
}

TEST(FileFormat, WidthIsCompact) {
  Decoding d = decodeFile("ascii\ncaf\xc3\xa9\n\xe2\x82\xac\n\xf0\x9f\x98\x80\n\xff\n");
  std::vector<int> widths;
  for (const LineEntry& l : d.lines) widths.push_back(l.text.width());
  EXPECT_EQ(widths, (std::vector<int>{1, 1, 2, 4, 4}));
}

}  // namespace
}  // namespace pembit

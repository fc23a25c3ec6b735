// What a real terminal shows of text with zero-width characters (combining
// marks, joiners, variation selectors, conjoining jamo, prepended marks) and
// of characters shown escaped while it is edited and scrolled, and how the
// prompts that wait for a key follow a resize of the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

constexpr std::string_view kContinue = "Press ENTER or type command to continue";

class Display : public ::testing::Test {
 protected:
  // The program in a directory of its own that holds f.txt.
  std::unique_ptr<Session> start(const std::string& text, int cols, int rows) {
    char tmpl[] = "/tmp/pembit-e2e-display-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/f.txt", std::ios::binary) << text;
    auto s = std::make_unique<Session>(
        std::vector<std::string>{"f.txt"}, cols, rows,
        std::map<std::string, std::string>{{"SHELL", "/bin/sh"}}, dir);
    EXPECT_TRUE(s->waitFor([&] { return s->row(rows - 1).starts_with("\"f.txt\""); }))
        << s->screen();
    return s;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// A line with zero-width characters, as the terminal must show it before and
// after its last character is deleted, and where the cursor stands.
struct zeroWidthCase {
  const char* name;
  std::string text;         // the line, in UTF-8
  std::string shown;        // what the row shows of it
  std::string shownCut;     // the same after «$x»
  int lastCol;              // the cursor's column after «$»
  int moves;                // «l» typed from the start of the line ...
  int movedCol;             // ... and the column the cursor then stands on
};

void PrintTo(const zeroWidthCase& c, std::ostream* os) { *os << c.name; }

class ZeroWidth : public Display, public ::testing::WithParamInterface<zeroWidthCase> {};

// The line is the fourth of many; for each: «$x», «u», «A» and typing, and a
// scroll by one line (Ctrl-E), after which every row must still be the
// buffer's text, and what a full redraw (Ctrl-L) shows.
TEST_P(ZeroWidth, TheRowIsTheTextAndTheCursorItsCharacter) {
  const zeroWidthCase& c = GetParam();
  std::string text = "one\ntwo\nthree\n" + c.text + "\n";
  for (int i = 5; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  auto s = start(text, 40, 8);
  ASSERT_TRUE(s->waitForRow(3, c.shown)) << s->screen();

  s->type("4G$");
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{c.lastCol, 3}; }))
      << s->cursor().first << "\n" << s->screen();
  s->type("x");
  ASSERT_TRUE(s->waitForRow(3, c.shownCut)) << s->screen();
  s->type("u");
  ASSERT_TRUE(s->waitForRow(3, c.shown)) << s->screen();
  EXPECT_EQ(s->row(4), "line 5");
  s->type("Az" + std::string(keys::Esc));
  ASSERT_TRUE(s->waitForRow(3, c.shown + "z")) << s->screen();
  s->type("u");
  ASSERT_TRUE(s->waitForRow(3, c.shown)) << s->screen();

  s->type("0" + std::string(static_cast<std::size_t>(c.moves), 'l'));
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{c.movedCol, 3}; }))
      << s->cursor().first << "\n" << s->screen();

  s->type(keys::ctrl('e'));
  ASSERT_TRUE(s->waitForRow(2, c.shown)) << s->screen();
  EXPECT_EQ(s->row(0), "two");
  EXPECT_EQ(s->row(1), "three");
  EXPECT_EQ(s->row(3), "line 5");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{c.movedCol, 2}));
  const std::string drawn = s->screen();
  s->type(keys::ctrl('l'));
  EXPECT_FALSE(s->waitFor([&] { return s->screen() != drawn; }, 300)) << s->screen();
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ZeroWidth,
    ::testing::Values(
        // With nothing before it to join, the byte-order mark shows escaped.
        zeroWidthCase{"ByteOrderMark", "\xEF\xBB\xBFhello", "<feff>hello", "<feff>hell", 10, 1, 6},
        // e and U+0301: one cell and one stop; «l» goes past the accent.
        zeroWidthCase{"CombiningAccent", "e\xCC\x81 abcdefgh", "e\xCC\x81 abcdefgh",
                      "e\xCC\x81 abcdefg", 9, 1, 1},
        // Three emoji joined by U+200D: each is two cells, the joiners none;
        // the family is one stop.
        zeroWidthCase{"JoinedEmoji",
                      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 x",
                      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 x",
                      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 7,
                      1, 6},
        // U+2764 with the variation selector U+FE0F last: «$» stands on the
        // heart, and «x» takes it with its selector.
        zeroWidthCase{"VariationSelector", "love \xE2\x9D\xA4\xEF\xB8\x8F",
                      "love \xE2\x9D\xA4\xEF\xB8\x8F", "love", 5, 6, 5},
        // Hangul: an initial consonant of two cells with a medial vowel and a
        // final consonant drawn in it.
        zeroWidthCase{"ConjoiningJamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 abc",
                      "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 abc",
                      "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 ab", 5, 1, 2},
        // U+0600, an Arabic number sign, takes no cell: it is drawn in the x's.
        zeroWidthCase{"PrependedMark", "x\xD8\x80y abc", "x\xD8\x80y abc", "x\xD8\x80y ab", 5, 1,
                      1},
        // U+2028, the line separator, shows escaped: raw, tmux gives it no cell.
        zeroWidthCase{"LineSeparator",
                      "a\xE2\x80\xA8"
                      "b abc",
                      "a<2028>b abc", "a<2028>b ab", 11, 2, 7},
        // नमस्ते दुनिया: virama and vowel signs (Mn) join, the spacing ones (Mc)
        // take a cell; a spacing sign is one stop with its consonant.
        zeroWidthCase{"Devanagari",
                      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
                      "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE",
                      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
                      "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE",
                      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
                      "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF",
                      8, 4, 4}),
    [](const ::testing::TestParamInfo<zeroWidthCase>& p) { return std::string(p.param.name); });

// At the end of a long file the terminal shrinks, then grows: the rows it
// gains show the lines above the last, not "~".
TEST_F(Display, AGrownTerminalShowsTheLinesAboveTheEnd) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  auto s = start(text, 40, 10);
  s->type("G");
  ASSERT_TRUE(s->waitForRow(8, "line 100")) << s->screen();
  s->resize(40, 5);
  ASSERT_TRUE(s->waitForRow(3, "line 100")) << s->screen();
  s->resize(40, 14);
  ASSERT_TRUE(s->waitForRow(12, "line 100")) << s->screen();
  EXPECT_EQ(s->row(0), "line 88");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 12}));
}

// U+10FFFD typed (its UTF-8 bytes from the terminal) is held as the four
// bytes a file with it gives: written, they are the file's bytes again, and
// the line shows them as a file's would.
TEST_F(Display, ATypedRawRangeCharacterIsWrittenAsTyped) {
  auto s = start("\xF4\x8F\xBF\xBD\n", 40, 8);
  ASSERT_TRUE(s->waitForRow(0, "<f4><8f><bf><bd>")) << s->screen();
  s->type(
      "oA\xF4\x8F\xBF\xBD"
      "B");
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitForRow(1, "A<f4><8f><bf><bd>B")) << s->screen();
  s->type(":wq\r");
  EXPECT_EQ(s->waitExit(), 0);
  std::ifstream in(dir + "/f.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes,
            "\xF4\x8F\xBF\xBD\nA\xF4\x8F\xBF\xBD"
            "B\n");
}

// Each prompt that waits for a key is drawn again at once when the terminal
// grows: its last row is the prompt, at the new width.

TEST_F(Display, TheContinuePromptFollowsAResize) {
  auto s = start("one\n", 30, 8);
  s->type(":!echo hi\r");
  // At 30 columns the prompt wraps onto the last two rows.
  ASSERT_TRUE(s->waitForRow(7, std::string(kContinue.substr(30)))) << s->screen();
  s->resize(60, 12);
  ASSERT_TRUE(s->waitForRow(11, kContinue)) << s->screen();
  EXPECT_EQ(s->row(10), "hi");
  EXPECT_EQ(s->cursor().second, 11);
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
}

TEST_F(Display, ThePagerLaysThePageOutForTheNewSize) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  auto s = start(text, 40, 8);
  s->type(":1,40p\r");
  ASSERT_TRUE(s->waitForRow(7, "-- More --")) << s->screen();
  EXPECT_EQ(s->row(6), "line 7");
  s->resize(50, 14);
  // The same page, now of 13 lines.
  ASSERT_TRUE(s->waitForRow(13, "-- More --")) << s->screen();
  EXPECT_EQ(s->row(0), "line 1");
  EXPECT_EQ(s->row(12), "line 13");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{10, 13}));
  s->resize(50, 6);
  ASSERT_TRUE(s->waitForRow(5, "-- More --")) << s->screen();
  EXPECT_EQ(s->row(4), "line 5");
  s->type(" ");  // the next page starts after what was shown
  ASSERT_TRUE(s->waitForRow(0, "line 6")) << s->screen();
  EXPECT_EQ(s->row(5), "-- More --");
}

TEST_F(Display, AConsoleReadingInputFollowsAResize) {
  auto s = start("one\n", 40, 8);
  s->type(":!printf 'name? '; read x; echo \"got $x\"\r");
  ASSERT_TRUE(s->waitForRow(7, "name?")) << s->screen();
  s->resize(60, 12);
  ASSERT_TRUE(s->waitForRow(11, "name?")) << s->screen();
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{6, 11}));
  s->type("bob\r");
  ASSERT_TRUE(s->waitForRow(11, kContinue)) << s->screen();
  EXPECT_EQ(s->row(10), "got bob");
  s->type(keys::Enter);
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
}

}  // namespace

// A substitute on a long line is built in pieces: the lines it gives are
// those of the substitute of a short line, and Ctrl-C gives it up midway
// with the text as it was.
#include "pembit/patterns/substitute_pieces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pembit/patterns/patterns.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

struct piecesCase {
  const char* pattern;
  const char* rep;
  bool global;
  std::u32string line;
};

// The pieces agree with the whole-line substitute, line for line, on the
// cases where they could differ: empty matches, the end of the line, line
// feeds from the replacement and from the text, wide and raw characters.
TEST(SubstituteInPieces, GivesTheLinesOfTheWholeLineSubstitute) {
  const char32_t raw = RawByteFirst + 0x41;
  for (const piecesCase& c : std::initializer_list<piecesCase>{
           {".", "&&", true, U"abc"},
           {"x*", "-", true, U"abc"},
           {"$", "!", false, U"abc"},
           {"^", "-", true, U""},
           {"b", R"(\r)", true, U"abcbd"},
           {"b", "B", false, U"ab\ncb"},  // a line feed of the text splits too
           {"é", R"(\u&)", true, U"éa\U0001F600é"},
           {".", R"([&])", true, std::u32string{U'a', raw, U'中'}},
           {R"(\(.\)\(.\))", R"(\2\1)", true, U"abcde"},
           {"zzz", "y", true, U"abc"},
           {"c$", R"(\r)", false, U"abc"},
       }) {
    Editor e;
    e.loadReset(std::vector<Line>{Line(c.line)});
    const std::string arg =
        std::string("/") + c.pattern + "/" + c.rep + "/" + (c.global ? "g" : "") + "e";
    Status st;
    command(e, [&] { st = substitute(e, 1, 1, 0, arg, false, ""); });
    ASSERT_TRUE(st) << arg;
    auto p = compilePattern(c.pattern, false);
    ASSERT_TRUE(p);
    const piecesResult got =
        substituteInPieces(*p->re, Line(c.line), c.rep, c.global, true, [] { return false; });
    ASSERT_FALSE(got.stopped);
    std::vector<std::string> lines;
    for (const Line& l : got.lines) lines.push_back(toUTF8(l));
    if (got.used == 0) {
      EXPECT_TRUE(lines.empty());
      lines.push_back(toUTF8(Line(c.line)));
    }
    EXPECT_EQ(lines, textOf(e.lines())) << arg;
    const piecesResult counted =
        substituteInPieces(*p->re, Line(c.line), c.rep, c.global, false, [] { return false; });
    EXPECT_EQ(counted.used, got.used) << arg;
    EXPECT_TRUE(counted.lines.empty());
  }
}

// Through the command: a long line changed, split, counted, undone.
TEST(SubstituteInPieces, ALongLineThroughTheCommand) {
  std::u32string text;
  for (int i = 0; i < 50'000; ++i) text += i % 1000 == 999 ? U"é," : U"ab";
  Editor e;
  e.loadReset(std::vector<Line>{Line(U"first"), Line(text), Line(U"last")});
  const std::uint64_t id = e.doc().buf.id(1);
  Status st;
  command(e, [&] { st = substitute(e, 2, 2, 0, R"(/,/\r/g)", false, ""); });
  ASSERT_TRUE(st);
  ASSERT_EQ(e.lineCount(), 53);
  EXPECT_EQ(e.doc().buf.id(1), id);  // the first part keeps the identity
  EXPECT_EQ(e.line(1).size(), 1999u);
  EXPECT_EQ(e.line(1)[1998], U'é');
  EXPECT_EQ(toUTF8(e.line(51)), "");
  EXPECT_EQ(toUTF8(e.line(52)), "last");
  EXPECT_EQ(e.view.cur.line, 51);
  EXPECT_EQ(e.ses.message.msg, "50 substitutions on 1 line");
  e.undoChange(1);
  ASSERT_EQ(e.lineCount(), 3);
  EXPECT_EQ(e.line(1), Line(text));
  command(e, [&] { st = substitute(e, 2, 2, 0, "/b/x/gn", false, ""); });
  EXPECT_EQ(e.ses.message.msg, "49950 matches on 1 line");
}

// Ctrl-C while the line is being done: the command gives up and the text
// stays as it was. The line is long enough that the substitute is still at
// it when the interrupt comes.
TEST(SubstituteInPieces, CtrlCGivesUpMidLine) {
  Editor e;
  const Line big(std::u32string(32u << 20, U'x'));
  e.loadReset(std::vector<Line>{big});
  const std::int64_t gen = e.doc().buf.gen();
  Status st;
  std::thread ctrlC([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    e.stop->interrupt();
  });
  command(e, [&] { st = substitute(e, 1, 1, 0, "/./&&/g", false, ""); });
  ctrlC.join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Interrupted");
  EXPECT_TRUE(e.line(0).sameAs(big));
  EXPECT_EQ(e.doc().buf.gen(), gen);
  EXPECT_TRUE(e.doc().buf.undoList().empty());
}

}  // namespace
}  // namespace pembit

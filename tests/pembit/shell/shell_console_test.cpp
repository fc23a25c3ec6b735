// The console: the transcript of a command's output, its input line, its
// drawing and the continue prompt.
#include "pembit/shell/shell_console.h"

#include <gtest/gtest.h>

#include <thread>

#include "pembit/core/fake_screen.h"
#include "pembit/shell/locked_screen.h"

namespace pembit {
namespace {

using namespace corvane::screen;

Event ctrlKey(char32_t c) {
  return Event{KeyRune, c, ModCtrl};
}
Event special(Key k) {
  return Event{k, 0, 0};
}

struct fixture {
  FakeScreen scr{20, 4};
  std::unique_ptr<Editor> e = New(&scr, nullptr, nullptr);
  console con{*e};

  void write(std::string_view s) { ASSERT_TRUE(con.Write(s)); }
  std::string readLine(std::size_t size = 64) {
    std::string buf(size, '\0');
    auto n = con.Read(buf);
    if (!n) return "error: " + n.error().message;
    return buf.substr(0, *n);
  }
};

TEST(Console, OutputShapesTheTranscript) {
  struct {
    std::string out;
    std::vector<std::string> want;
  } cases[] = {
      {"a\tb", {"a       b"}},
      {"abcdefgh\tx", {"abcdefgh        x"}},
      {"abc\rX", {"Xbc"}},
      {"abc\bX", {"abX"}},
      {"ab\b\bc", {"cb"}},
      {"\b\bq", {"q"}},
      {"a\nb\n", {"a", "b", ""}},
      {"ab\rc\n", {"cb", ""}},
      {"x\033[31mred\033[0m", {"xred"}},
      {"\033]0;title\007t", {"t"}},
      {"\033]text\033\\u", {"u"}},
      {"\033Pdcs\033x\007v", {"v"}},
      {"\033(Bw", {"Bw"}},  // a two-character sequence takes only its second character
      {std::string("n\0u\x01l\x7f", 6), {"nul"}},
      {"\xff"
       "a\xc3",
       {"\xef\xbf\xbd"
        "a"}},  // the incomplete tail waits for more
      {"abc\b\b\b\b\b", {"abc"}},
      {"a\033[", {"a"}},
  };
  for (const auto& c : cases) {
    fixture f;
    f.write(c.out);
    EXPECT_EQ(f.con.transcript(), c.want) << c.out;
  }
}

TEST(Console, CharacterSplitAcrossWritesIsShownOnce) {
  fixture f;
  f.write("x\xc3");
  f.write("\xa9y\xe2\x82");
  f.write("\xac");
  EXPECT_EQ(f.con.transcript(), std::vector<std::string>{"xéy€"});
  // An invalid continuation ends the wait: the lead byte was no character.
  f.write("\xc3");
  f.write("z");
  EXPECT_EQ(f.con.transcript(), std::vector<std::string>{"xéy€\xef\xbf\xbdz"});
}

// The transcript keeps rows, not lines: a line wrapped over two rows counts
// two, and the oldest row goes first, even from the middle of a line.
TEST(Console, TranscriptKeepsTheLastTenThousandRows) {
  fixture f;
  std::string out = "a\n" + std::string(25, 'x') + "\n";
  for (int i = 0; i < 9998; ++i) out += "n\n";
  f.write(out);
  auto t = f.con.transcript();
  ASSERT_EQ(t.size(), 10000u);  // 9,999 lines in 10,000 rows, and the line being written
  EXPECT_EQ(t.front(), std::string(25, 'x'));
  EXPECT_EQ(t.back(), "");
  f.write("n\n");
  t = f.con.transcript();
  EXPECT_EQ(t.front(), std::string(5, 'x'));
  EXPECT_EQ(t.size(), 10001u);
}

// Kept rows follow the width: a resize wraps them again.
TEST(Console, KeptRowsWrapAgainAtANewWidth) {
  fixture f;
  f.write("\xe4\xb8\x96" + std::string(24, 'x') + "\nend");
  f.con.draw();
  EXPECT_EQ(f.scr.row(1), "\xe4\xb8\x96" + std::string(18, 'x'));
  EXPECT_EQ(f.scr.row(2), std::string(6, 'x'));
  f.scr.resize(10, 4);
  f.con.draw();
  EXPECT_EQ(f.scr.row(0), "\xe4\xb8\x96" + std::string(8, 'x'));
  EXPECT_EQ(f.scr.row(1), std::string(10, 'x'));
  EXPECT_EQ(f.scr.row(2), std::string(6, 'x'));
  EXPECT_EQ(f.scr.row(3), "end");
  // A wide character that would straddle the row's end starts the next one.
  fixture g;
  g.write(std::string(19, 'y') + "\xe4\xb8\x96z\n");
  g.con.draw();
  EXPECT_EQ(g.scr.row(1), std::string(19, 'y'));
  EXPECT_EQ(g.scr.row(2), "\xe4\xb8\x96z");
  EXPECT_EQ(g.con.transcript().front(), std::string(19, 'y') + "\xe4\xb8\x96z");
}

TEST(Console, ShortTranscriptSitsAtTheBottom) {
  fixture f;
  f.write("one\ntwo");
  f.con.draw();
  EXPECT_EQ(f.scr.row(0), "");
  EXPECT_EQ(f.scr.row(1), "");
  EXPECT_EQ(f.scr.row(2), "one");
  EXPECT_EQ(f.scr.row(3), "two");
  EXPECT_EQ(std::pair(f.scr.cx, f.scr.cy), std::pair(3, 3));
  EXPECT_EQ(f.scr.shape, CursorUnderline);
}

// Zero-width characters join the cell before them, as in the text area; with
// nothing to join (at a line's start) they show escaped.
TEST(Console, ZeroWidthCharactersJoinTheirCell) {
  fixture f;
  f.write("\xE2\x80\x8Bx\ne\xCC\x81 \xE2\x9D\xA4\xEF\xB8\x8F!");
  f.con.draw();
  EXPECT_EQ(f.scr.row(2), "<200b>x");
  EXPECT_EQ(f.scr.row(3), "e\xCC\x81 \xE2\x9D\xA4\xEF\xB8\x8F!");
  EXPECT_EQ(std::pair(f.scr.cx, f.scr.cy), std::pair(4, 3));
}

TEST(Console, LongLinesWrapAndTheNewestRowsShow) {
  fixture f;
  f.write("a\nb\n" + std::string(25, 'x') + "\n" + std::string(20, 'y'));
  f.con.draw();
  EXPECT_EQ(f.scr.row(0), std::string(20, 'x'));
  EXPECT_EQ(f.scr.row(1), "xxxxx");
  EXPECT_EQ(f.scr.row(2), std::string(20, 'y'));
  EXPECT_EQ(f.scr.row(3), "");  // the cursor past a full row has a row of its own
  EXPECT_EQ(std::pair(f.scr.cx, f.scr.cy), std::pair(0, 3));
}

TEST(Console, LineEditingKeys) {
  struct {
    std::vector<Event> keys;
    std::string delivered;
    std::string shown;  // the transcript's line after the echo
  } cases[] = {
      {{{KeyRune, U'l'},
        {KeyRune, U's'},
        special(KeyBackspace),
        {KeyRune, U's'},
        special(KeyEnter)},
       "ls\n",
       "ls"},
      {{{KeyRune, U'a'}, ctrlKey(U'h'), {KeyRune, U'b'}, ctrlKey(U'j')}, "b\n", "b"},
      {{{KeyRune, U'a'}, {KeyRune, U'b'}, ctrlKey(U'u'), {KeyRune, U'c'}, special(KeyEnter)},
       "c\n",
       "c"},
      {{{KeyRune, U'a'},
        {KeyRune, U' '},
        {KeyRune, U'b'},
        {KeyRune, U' '},
        ctrlKey(U'w'),
        special(KeyEnter)},
       "a \n",
       "a"},
      {{ctrlKey(U'v'), {KeyRune, U'é'}, special(KeyTab), special(KeyEnter)}, "é\t\n", "é"},
      {{{KeyRune, U'a'},
        ctrlKey(U'd'),
        special(KeyEscape),
        special(KeyUp),
        {KeyRune, U'b'},
        special(KeyEnter)},
       "ab\n",
       "ab"},
  };
  for (const auto& c : cases) {
    fixture f;
    for (const Event& k : c.keys) f.scr.input.push_back(k);
    EXPECT_EQ(f.readLine(), c.delivered);
    auto t = f.con.transcript();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(t[1], "");
  }
}

TEST(Console, SmallBufferTakesTheLineInPieces) {
  fixture f;
  f.scr.keys(U"abcd");
  f.scr.input.push_back(special(KeyEnter));
  EXPECT_EQ(f.readLine(2), "ab");
  EXPECT_EQ(f.readLine(2), "cd");
  EXPECT_EQ(f.readLine(2), "\n");
}

TEST(Console, EndOfInputAndInterrupt) {
  fixture f;
  f.scr.input.push_back(ctrlKey(U'd'));
  EXPECT_EQ(f.readLine(), "error: end of input");
  EXPECT_EQ(f.readLine(), "error: end of input");  // for good

  fixture g;
  g.write("out\n");
  g.scr.keys(U"xy");
  g.scr.input.push_back(ctrlKey(U'c'));
  EXPECT_EQ(g.readLine(), "error: interrupt");
  EXPECT_EQ(g.con.transcript(), (std::vector<std::string>{"out", "xy^C", ""}));
}

// The keys of a line not sent go back to the editor as they came, the keys
// the line does not keep included; a sent line, or Ctrl-D ending the input,
// was the command's.
TEST(Console, KeysOfTheLineNotSent) {
  fixture f;
  f.scr.keys(U"ab");
  f.scr.input.push_back(special(KeyEnter));
  for (Key k : {KeyEscape, KeyUp}) f.scr.input.push_back(special(k));
  f.scr.keys(U"c");
  f.scr.input.push_back(ctrlKey(U'd'));  // in the middle of a line: passed over
  f.scr.input.push_back(special(KeyBackspace));
  EXPECT_EQ(f.readLine(), "ab\n");
  EXPECT_EQ(f.readLine(), "error: end of input");
  EXPECT_EQ(f.con.takeTyped(), (std::vector<Code>{CodeEscape, codeOf(KeyUp), U'c', CodeCtrl + U'd',
                                                   CodeBackspace}));
  EXPECT_TRUE(f.con.takeTyped().empty());

  fixture g;
  g.scr.input.push_back(special(KeyDown));
  g.scr.input.push_back(ctrlKey(U'd'));
  EXPECT_EQ(g.readLine(), "error: end of input");
  EXPECT_TRUE(g.con.takeTyped().empty());
}

TEST(Console, ContinuePrompt) {
  struct {
    Event key;
    std::vector<Code> queued;
  } cases[] = {
      {{KeyRune, U' '}, {}},     {special(KeyEnter), {}}, {special(KeyEscape), {}},
      {ctrlKey(U'c'), {}},       {ctrlKey(U'j'), {}},     {{KeyRune, U':'}, {U':'}},
      {{KeyRune, U'j'}, {U'j'}},
  };
  for (const auto& c : cases) {
    fixture f;
    f.write("done");
    f.scr.input.push_back(c.key);
    f.con.waitForEnter();
    EXPECT_EQ(std::vector<Code>(f.e->ses.input.queue.begin(), f.e->ses.input.queue.end()), c.queued);
    EXPECT_EQ(f.scr.row(1), "done");
    EXPECT_EQ(f.scr.row(2), "Press ENTER or type");
    EXPECT_EQ(f.scr.row(3), "command to continue");
  }
}

// At the continue prompt a long output can be read again: Ctrl-B, Ctrl-U and
// PageUp scroll back, Ctrl-F, Ctrl-D and PageDown forward, the prompt stays
// on the bottom rows, and any other key goes to the editor as before.
TEST(Console, ScrollBackAtTheContinuePrompt) {
  struct Shown : FakeScreen {
    using FakeScreen::FakeScreen;
    corvane::screen::Result<Event> PollEvent() override {
      tops.push_back(row(0) + "|" + row(3));
      return FakeScreen::PollEvent();
    }
    std::vector<std::string> tops;  // rows 0 and 3 at each wait for a key
  } scr(20, 6);
  auto e = New(&scr, nullptr, nullptr);
  console con(*e);
  std::string out;
  for (int i = 1; i <= 500; ++i) out += std::to_string(i) + "\n";
  ASSERT_TRUE(con.Write(out));
  // Four rows of transcript above the prompt, which takes two at 20 columns.
  const struct {
    Event key;
    std::string shown;  // rows 0 and 3 after it
  } steps[] = {
      {ctrlKey(U'b'), "493|496"},        {special(KeyPageUp), "489|492"}, {ctrlKey(U'f'), "493|496"},
      {ctrlKey(U'u'), "491|494"},        {ctrlKey(U'd'), "493|496"},      {special(KeyPageDown), "497|500"},
      {special(KeyPageDown), "497|500"},  // at the end: nothing
      {ctrlKey(U'b'), "493|496"},
  };
  for (const auto& st : steps) scr.input.push_back(st.key);
  for (int i = 0; i < 200; ++i) scr.input.push_back(ctrlKey(U'b'));  // past the start
  scr.keys(U":");
  con.waitForEnter();
  ASSERT_EQ(scr.tops.size(), std::size(steps) + 201);
  EXPECT_EQ(scr.tops[0], "497|500");
  for (std::size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(scr.tops[i + 1], steps[i].shown) << i;
  EXPECT_EQ(scr.tops.back(), "1|4");
  EXPECT_EQ(scr.row(4), "Press ENTER or type");
  EXPECT_EQ(scr.row(5), "command to continue");
  EXPECT_EQ(std::vector<Code>(e->ses.input.queue.begin(), e->ses.input.queue.end()), std::vector<Code>{U':'});
}

// Output written from the command's side while the user types through the
// pump: the lock serialises both, and the typed line arrives whole.
TEST(Console, OutputAndTypingFromTheirOwnThreads) {
  LockedScreen scr(30, 6);
  auto e = New(&scr, nullptr, nullptr);
  console con(*e);
  auto p = startPump(*e);
  con.setPump(p);
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) (void)con.Write("line " + std::to_string(i) + "\n");
  });
  std::string got;
  std::thread reader([&] {
    char buf[3];
    for (;;) {
      auto n = con.Read(buf);
      if (!n) break;
      got.append(buf, *n);
    }
  });
  scr.keys(U"hello");
  scr.push(special(KeyEnter));
  scr.keys(U"bye");
  scr.push(special(KeyEnter));
  scr.ctrl(U'd');
  reader.join();
  writer.join();
  EXPECT_EQ(got, "hello\nbye\n");
  p->finish();
  con.Cancel();
  scr.close();
  e.reset();
}

}  // namespace
}  // namespace pembit

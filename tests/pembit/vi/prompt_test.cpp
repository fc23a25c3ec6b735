// The prompt line's keys, typed on a fake screen.
#include "pembit/vi/prompt.h"

#include <gtest/gtest.h>

#include "pembit/core/fake_screen.h"
#include "pembit/text/testing.h"

namespace pembit::vi {
namespace {

using namespace corvane::screen;

// The modifier alone separates a command from text: the same rune without ModCtrl is typed into
// the line.
Event ctrl(char32_t c) {
  return Event{KeyRune, c, ModCtrl};
}
Event special(Key k) {
  return Event{k};
}

// The screen has four rows, so row 3 is the last one. The editor only points at scr, which is
// declared first and so is destroyed after it.
struct Prompt : ::testing::Test {
  Prompt() : scr(20, 4) { e.scr = &scr; }
  void type(std::u32string_view text) { scr.keys(text); }
  FakeScreen scr;
  Editor e;
};

TEST_F(Prompt, Keys) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Event> keys;
    std::string text;
    bool ok;
  } cases[] = {
      {"enter", "", {{KeyRune, U'w'}, special(KeyEnter)}, "w", true},
      {"ctrl-j", "", {{KeyRune, U'w'}, ctrl(U'j')}, "w", true},
      {"backspace on empty cancels", "", {special(KeyBackspace)}, "", false},
      {"w, two backspaces",
       "",
       {{KeyRune, U'w'}, special(KeyBackspace), special(KeyBackspace)},
       "",
       false},
      {"ctrl-h deletes",
       "",
       {{KeyRune, U'a'}, {KeyRune, U'b'}, ctrl(U'h'), special(KeyEnter)},
       "a",
       true},
      {"escape", "", {{KeyRune, U'a'}, special(KeyEscape)}, "", false},
      {"ctrl-c", "", {{KeyRune, U'a'}, ctrl(U'c')}, "", false},
      {"ctrl-u stays open", "", {{KeyRune, U'a'}, ctrl(U'u'), special(KeyEnter)}, "", true},
      {"ctrl-w", "s/foo bar/x  ", {ctrl(U'w'), special(KeyEnter)}, "s/foo ", true},
      {"ctrl-w twice", "s/foo bar/x  ", {ctrl(U'w'), ctrl(U'w'), special(KeyEnter)}, "", true},
      {"ctrl-w keeps tabs in the word", "a b\tc", {ctrl(U'w'), special(KeyEnter)}, "a ", true},
      {"tab and arrows ignored",
       "",
       {special(KeyTab),
        special(KeyLeft),
        special(KeyUp),
        special(KeyDelete),
        {KeyRune, U'x'},
        special(KeyEnter)},
       "x",
       true},
      {"ctrl-v tab", "", {ctrl(U'v'), special(KeyTab), special(KeyEnter)}, "\t", true},
      {"ctrl-v escape", "", {ctrl(U'v'), special(KeyEscape), special(KeyEnter)}, "\x1b", true},
      {"ctrl-v arrow", "", {ctrl(U'v'), special(KeyUp), special(KeyEnter)}, "", true},
      {"other ctrl keys ignored", "", {ctrl(U'a'), {KeyRune, U'é'}, special(KeyEnter)}, "é", true},
      {"initial text",
       ".,.+4!",
       {special(KeyBackspace), {KeyRune, U'x'}, special(KeyEnter)},
       ".,.+4x",
       true},
  };
  // One editor serves all cases, so each prompt must leave it fit for the next. Every key list
  // ends with the key expected to close the prompt, because running out of input throws errInput
  // instead of returning.
  for (const auto& c : cases) {
    scr.input.assign(c.keys.begin(), c.keys.end());
    const lineInput got = readLineWith(e, ":", c.initial);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.ok, c.ok) << c.name;
    EXPECT_FALSE(e.ses.cmdActive) << c.name;
    // Leftover keys would mean that the prompt closed too early: if Escape after ctrl-v cancelled,
    // the Enter behind it would remain here.
    EXPECT_TRUE(scr.input.empty()) << c.name;
  }
}

TEST_F(Prompt, QueuedKeysComeFirst) {
  // The queue supplies ".,.+2" first, then the screen's Backspace removes the 2. In the opposite
  // order Backspace would meet an empty line and cancel.
  e.ses.input.queue = {U'.', U',', U'.', U'+', U'2'};
  scr.input = {special(KeyBackspace), special(KeyEnter)};
  EXPECT_EQ(readLineWith(e, ":", "").text, ".,.+");
}

TEST_F(Prompt, LongTextShowsItsEndAndTheEndOfInputClosesThePrompt) {
  type(U"abcdefghijklmnopqrstuvwxyz");
  // No closing key follows the 26 letters, so the prompt leaves by exception, and cmdActive must
  // be reset on that path too.
  EXPECT_THROW(readLineWith(e, "/", ""), errInput);
  EXPECT_FALSE(e.ses.cmdActive);
  // Shown while it waited for the key that never came: the last 19 columns.
  EXPECT_EQ(scr.row(3), "hijklmnopqrstuvwxyz");
  // The cursor takes the last of the 20 columns, which leaves 19 for text: h to z, with both the
  // slash and a to g pushed out.
  EXPECT_EQ(scr.cx, 19);
  EXPECT_EQ(scr.cy, 3);
  EXPECT_EQ(scr.shape, CursorUnderline);
}

}  // namespace
}  // namespace pembit::vi

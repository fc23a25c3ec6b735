// The prompt line's keys, typed on a fake screen.
#include "pembit/vi/prompt.h"

#include <gtest/gtest.h>

#include "pembit/core/fake_screen.h"
#include "pembit/text/testing.h"

namespace pembit::vi {
namespace {

using namespace corvane::screen;

// The event carries the plain letter with the modifier set, not a control code, so Ctrl-J is U'j'
// with ModCtrl.
Event ctrl(char32_t c) {
  return Event{KeyRune, c, ModCtrl};
}
Event special(Key k) {
  return Event{k};
}
Event bsKey() {
  return Event{KeyBackspace};
}

// The screen is 20 columns by 4 rows, so the prompt is on row 3, and with the cursor in the last
// column 19 columns of text show. A fixture is made anew for each test but shared by the cases in
// a loop, so history stays from one case to the next unless it is cleared. The editor only points
// at the screen, which is declared first and so destroyed after it.
struct Prompt : ::testing::Test {
  Prompt() : scr(20, 4) { e.scr = &scr; }
  void type(std::u32string_view text) { scr.keys(text); }
  FakeScreen scr;
  Editor e;
};

TEST_F(Prompt, Keys) {
  // An empty text is not enough to tell a cancelled line from an accepted one, which is why ok is
  // checked as well: Ctrl-U then Enter gives "" and true, Escape gives "" and false. Ctrl-W takes
  // the blanks before the cursor and then the word, so "s/foo bar/x  " becomes "s/foo "; a tab
  // counts as part of a word, so "a b\tc" becomes "a ".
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
      {"tab with nothing to complete, and up with no history, ignored",
       "",
       {special(KeyTab), {KeyTab, 0, ModShift}, special(KeyUp), special(KeyDown), {KeyRune, U'x'}, special(KeyEnter)},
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
  for (const auto& c : cases) {
    // Accepted lines join the history, and the case that presses Up expects to find none.
    e.ses.history = History{};
    scr.input.assign(c.keys.begin(), c.keys.end());
    const lineInput got = readLineWith(e, ":", c.initial);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.ok, c.ok) << c.name;
    EXPECT_FALSE(e.ses.cmdActive) << c.name;
    // Nothing may be left unread: the prompt closed on the last key given and not on an earlier
    // one.
    EXPECT_TRUE(scr.input.empty()) << c.name;
  }
}

// Queued keys are read before those of the screen, though both are waiting. The queue types
// ".,.+2", then the Backspace from the screen erases the 2; read the other way round, it would
// meet an empty line and cancel.
TEST_F(Prompt, QueuedKeysComeFirst) {
  e.ses.input.queue = {U'.', U',', U'.', U'+', U'2'};
  scr.input = {special(KeyBackspace), special(KeyEnter)};
  EXPECT_EQ(readLineWith(e, ":", "").text, ".,.+");
}

TEST_F(Prompt, LongTextShowsItsEndAndTheEndOfInputClosesThePrompt) {
  type(U"abcdefghijklmnopqrstuvwxyz");
  // The input ends before Enter, and this comes out as an exception rather than a cancelled line.
  EXPECT_THROW(readLineWith(e, "/", ""), errInput);
  EXPECT_FALSE(e.ses.cmdActive);
  // Shown while it waited for the key that never came: the last 19 columns.
  EXPECT_EQ(scr.row(3), "hijklmnopqrstuvwxyz");
  // The 19 letters fill columns 0 to 18, so the cursor after "z" takes the last column.
  EXPECT_EQ(scr.cx, 19);
  EXPECT_EQ(scr.cy, 3);
  EXPECT_EQ(scr.shape, CursorUnderline);
}

// Keys typed after the initial text, and the line accepted, with "|" typed
// last to show where the cursor stood.
TEST_F(Prompt, EditingAtTheCursor) {
  const Event left = special(KeyLeft), right = special(KeyRight), home = special(KeyHome), end = special(KeyEnd),
              del = special(KeyDelete), bs = special(KeyBackspace);
  // The field line holds the accepted text with "|" where the cursor was. Moves past an end are
  // not saved up: in "ab" three Lefts stop at column 0, and one Right then gives "a|b". Backspace
  // at the start of a line with text does nothing, as only an empty line is cancelled by it. One
  // Left passes a whole wide character, though it fills two columns.
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Event> keys;
    std::string line;
  } cases[] = {
      {"typed at the cursor", "abc", {left, left, {KeyRune, U'X'}}, "aX|bc"},
      {"home", "abc", {home, {KeyRune, U'X'}}, "X|abc"},
      {"ctrl-b is home", "abc", {ctrl(U'b')}, "|abc"},
      {"end", "abc", {home, end}, "abc|"},
      {"ctrl-e is end", "abc", {home, right, ctrl(U'e')}, "abc|"},
      {"left stops at the start", "ab", {left, left, left, right}, "a|b"},
      {"right stops at the end", "ab", {right, right}, "ab|"},
      {"delete under the cursor", "abc", {home, del}, "|bc"},
      {"delete at the end does nothing", "abc", {del}, "abc|"},
      {"backspace before the cursor", "abc", {left, left, bs}, "|bc"},
      {"backspace at the start keeps the line", "abc", {home, bs}, "|abc"},
      {"ctrl-w before the cursor", "foo bar baz", {left, left, left, left, ctrl(U'w')}, "foo | baz"},
      {"ctrl-w over blanks before the cursor", "foo bar  baz", {left, left, left, ctrl(U'w')}, "foo |baz"},
      {"ctrl-u before the cursor", "foo bar", {left, left, left, ctrl(U'u')}, "|bar"},
      {"ctrl-v at the cursor", "ab", {left, ctrl(U'v'), special(KeyTab)}, "a\t|b"},
      {"wide characters move by one", "世界", {left, {KeyRune, U'x'}}, "世x|界"},
  };
  for (const auto& c : cases) {
    scr.input.assign(c.keys.begin(), c.keys.end());
    scr.input.push_back({KeyRune, U'|'});
    scr.input.push_back(special(KeyEnter));
    lineInput got = readLineWith(e, ":", c.initial);
    EXPECT_EQ(got.text, c.line) << c.name;
    EXPECT_TRUE(got.ok) << c.name;
  }
}

// The row scrolls only when the cursor would leave it. Home forces that, and the prompt character
// with 19 letters fills the 20 columns; three Lefts from the end do not.
TEST_F(Prompt, TheLineScrollsSidewaysToKeepTheCursorInView) {
  type(U"abcdefghijklmnopqrstuvwxyz");
  scr.input.push_back(special(KeyHome));
  EXPECT_THROW(readLineWith(e, "/", ""), errInput);
  // Home: the start shows again, the prompt with it.
  EXPECT_EQ(scr.row(3), "/abcdefghijklmnopqrs");
  EXPECT_EQ(scr.cx, 1);
  type(U"abcdefghijklmnopqrstuvwxyz");
  for (int i = 0; i < 3; ++i) scr.input.push_back(special(KeyLeft));
  EXPECT_THROW(readLineWith(e, "/", ""), errInput);
  // Left within the row: the line stays where it was, the cursor moves.
  EXPECT_EQ(scr.row(3), "hijklmnopqrstuvwxyz");
  // Three to the left of column 19, where the cursor stood after the last letter.
  EXPECT_EQ(scr.cx, 16);
}

// Up and Down at a prompt: the lines accepted there, newest first, those
// that start with what was typed before the first Up.
TEST_F(Prompt, History) {
  const Event up = special(KeyUp), down = special(KeyDown);
  // Up looks only at lines starting with the text as last typed or edited. Three Ups reach
  // "s/a/b/", four Backspaces cut it to "s/", and the next Up starts again from the newest line
  // with that start, "s/b/c/".
  struct Case {
    const char* name;
    std::vector<Event> keys;
    std::string line;
  } cases[] = {
      {"up: the newest", {up}, "s/b/c/"},
      {"up twice", {up, up}, "w two"},
      {"down comes back", {up, up, down}, "s/b/c/"},
      {"down past the newest gives the typed line", {{KeyRune, U'q'}, up, down}, "q"},
      {"up past the oldest stays", {up, up, up, up, up, up}, "set ic"},
      {"what was typed picks the lines", {{KeyRune, U'w'}, up, up}, "w one"},
      {"a prefix with no line keeps the line", {{KeyRune, U'x'}, up}, "x"},
      {"an edited line is the new prefix", {up, up, up, bsKey(), bsKey(), bsKey(), bsKey(), up}, "s/b/c/"},
  };
  for (const auto& c : cases) {
    // Every case accepts a line, which would otherwise be the newest one for the case after it.
    e.ses.history = History{};
    for (const char* l : {"set ic", "w one", "s/a/b/", "w two", "s/b/c/"}) e.ses.history.add(':', l);
    // Added last, so a history shared between prompts would offer it at the first Up.
    e.ses.history.add('/', "other prompt");
    scr.input.assign(c.keys.begin(), c.keys.end());
    scr.input.push_back(special(KeyEnter));
    EXPECT_EQ(readLineWith(e, ":", "").text, c.line) << c.name;
  }
  // What is accepted joins its prompt's lines; a cancelled line does not.
  e.ses.history = History{};
  type(U"/one");
  scr.input.push_back(special(KeyEnter));
  // The slash here was typed; the prompt's own character is not part of the text returned.
  ASSERT_EQ(readLineWith(e, "/", "").text, "/one");
  type(U"two");
  scr.input.push_back(special(KeyEscape));
  (void)readLineWith(e, "/", "");
  EXPECT_EQ(std::vector<std::string>(e.ses.history.lines('/').begin(), e.ses.history.lines('/').end()),
            std::vector<std::string>{"/one"});
  EXPECT_TRUE(e.ses.history.lines(':').empty());
  EXPECT_TRUE(e.ses.history.lines('?').empty());
}

// Commands that offer fixed candidates, to see what Tab does with them.
struct Offer : Commands {
  std::vector<std::string> candidates;
  std::string asked;
  bool normal(Editor&, Code, std::int64_t, char32_t) override { return false; }
  // The word to complete starts after the last space, or at 0 without one. For "e w" that is 2, so
  // a candidate replaces just the "w". The line is copied into asked, as the view may not last
  // beyond the call.
  Completion complete(Editor&, std::string_view line) override {
    asked = line;
    return {line.rfind(' ') == std::string_view::npos ? 0 : line.rfind(' ') + 1, candidates};
  }
};

TEST_F(Prompt, TabCompletesTheWordBeforeTheCursor) {
  Offer offer;
  e.cmds = &offer;
  const Event tab = special(KeyTab), back{KeyTab, 0, ModShift};
  // The first Tab extends the word to what the candidates share, and later ones step through them
  // and round: with three candidates the fifth Tab is back at "wnext". The shared part never
  // shortens the word, so "wnextx" stays although the candidates share only "w".
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::vector<Event> keys;
    std::string line;
  } cases[] = {
      {"one candidate", {"write"}, {tab}, "e write"},
      {"several: their common prefix", {"wnext", "wq", "write"}, {tab}, "e w"},
      {"common prefix longer than typed", {"fileformat", "filetype"}, {tab}, "e file"},
      {"a second tab: the first", {"wnext", "wq", "write"}, {tab, tab}, "e wnext"},
      {"then the next", {"wnext", "wq", "write"}, {tab, tab, tab}, "e wq"},
      {"round again", {"wnext", "wq", "write"}, {tab, tab, tab, tab, tab}, "e wnext"},
      {"shift-tab: back", {"wnext", "wq", "write"}, {tab, tab, back}, "e write"},
      {"shift-tab first: the last", {"wnext", "wq", "write"}, {tab, back}, "e write"},
      {"a key between starts again", {"wnext", "wq", "write"}, {tab, tab, {KeyRune, U'x'}, tab}, "e wnextx"},
      {"none: nothing", {}, {tab, tab}, "e w"},
  };
  for (const auto& c : cases) {
    offer.candidates = c.candidates;
    scr.input.assign(c.keys.begin(), c.keys.end());
    scr.input.push_back(special(KeyEnter));
    EXPECT_EQ(readLineWith(e, ":", "e w").text, c.line) << c.name;
  }
  // Only the text before the cursor is completed; the rest stays after it.
  offer.candidates = {"write"};
  // Three Lefts put the cursor right after the "w" of "e w 12", in front of the blank.
  scr.input = {special(KeyLeft), special(KeyLeft), special(KeyLeft), tab, {KeyRune, U'|'}, special(KeyEnter)};
  EXPECT_EQ(readLineWith(e, ":", "e w 12").text, "e write| 12");
  EXPECT_EQ(offer.asked, "e w");
  // Not at the search prompts.
  offer.candidates = {"write"};
  scr.input = {tab, special(KeyEnter)};
  // The same candidates are on offer, yet Tab at a search prompt neither completes nor types
  // anything.
  EXPECT_EQ(readLineWith(e, "/", "w").text, "w");
}

TEST_F(Prompt, TheCandidatesShowAboveThePromptTheChosenInReverse) {
  Offer offer;
  offer.candidates = {"wnext", "wq", "write"};
  e.cmds = &offer;
  // The input stops after the Tab, so the rows keep what was drawn while the prompt waited.
  scr.input = {special(KeyTab)};
  EXPECT_THROW(readLineWith(e, ":", "w"), errInput);
  EXPECT_EQ(scr.row(2), "wnext  wq  write");
  EXPECT_EQ(scr.row(3), ":w");
  scr.input = {special(KeyTab), special(KeyTab), special(KeyTab)};
  EXPECT_THROW(readLineWith(e, ":", "w"), errInput);
  EXPECT_EQ(scr.row(3), ":wq");
  // "wnext" and two blanks fill columns 0 to 6, so "wq" starts at 7. Column 0 belongs to a
  // candidate not chosen and must be plain.
  EXPECT_EQ(scr.at(7, 2).attr & AttrReverse, AttrReverse);
  EXPECT_EQ(scr.at(0, 2).attr & AttrReverse, 0);
  // The list is cleared even when the prompt is left by an exception, or it would still be there
  // for the next frame.
  EXPECT_TRUE(e.ses.cmdChoices.empty());
}

}  // namespace
}  // namespace pembit::vi

#include <gtest/gtest.h>

#include "fake_screen.h"
#include "pembit/editor.h"

namespace pembit {
namespace {

using namespace corvane::screen;

// An editor whose commands are recorded; a "d" reads one more key and counts
// as a repeatable change.
struct Recording : Editor {
  struct Call {
    Code key;
    long count;
    char32_t reg;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  std::vector<Event> mice;
  std::string msgAtCommand;
  bool normal(Code k, long count, char32_t regName) override {
    calls.push_back({k, count, regName});
    msgAtCommand = msg;
    if (k == U'd') {
      key();
      return true;
    }
    if (k == U'q') quit = true;
    return false;
  }
};

class Loop : public ::testing::Test {
 protected:
  Loop() : scr(20, 5) {
    e.scr = &scr;
    e.lines = Lines{Line()};
    e.ids = Ids{e.freshID()};
    e.gen = e.savedGen = e.nextGen = 1;
  }
  FakeScreen scr;
  Recording e;
};

TEST_F(Loop, CountsAndRegisters) {
  scr.keys(U"123456789x" U"0" U"10x" U"2\"a3x" U"q");
  ASSERT_TRUE(e.Run());
  using C = Recording::Call;
  EXPECT_EQ(e.calls, (std::vector<C>{{U'x', 99999999, 0}, {U'0', 0, 0}, {U'x', 10, 0}, {U'x', 23, U'a'}, {U'q', 0, 0}}));
}

TEST_F(Loop, DotKeepsTheChangeWithItsRegister) {
  scr.keys(U"3\"bdwq");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.dot, (std::vector<Code>{U'"', U'b', U'd', U'w'}));
  EXPECT_EQ(e.dotCount, 3);
  scr.keys(U"dxq");
  e.quit = false;
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.dot, (std::vector<Code>{U'd', U'x'}));
  EXPECT_EQ(e.dotCount, 0);
}

TEST_F(Loop, MessageLastsUntilTheNextKey) {
  e.setMsg("hello");
  scr.keys(U"q");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(scr.row(4), "hello");  // the frame drawn while waiting for the key
  EXPECT_EQ(e.msgAtCommand, "");   // the command itself starts with an empty message line
}

TEST_F(Loop, MouseActsOnlyBeforeTheFirstKey) {
  Event click{KeyMouse};
  click.X = 3;
  scr.input = {click, Event{KeyRune, U'd'}, click, Event{KeyRune, U'w'}, Event{KeyRune, U'q'}};
  const int before = scr.flushes;
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.calls.size(), 2u);
  // The click before "d" was acted on with a new frame; the one after it was
  // dropped without one: 1 (first wait) + 1 (after the click) + 1 ("w") + 1 ("q").
  EXPECT_EQ(scr.flushes - before, 4);
}

TEST_F(Loop, AltGivesEscapeFirstAndAltTapNothing) {
  Event resize;
  resize.Resize = true;
  scr.input = {Event{KeyAltTap}, Event{KeyRune, U'x', ModAlt}, resize, Event{KeyRune, U'q'}};
  ASSERT_TRUE(e.Run());
  ASSERT_EQ(e.calls.size(), 3u);
  EXPECT_EQ(e.calls[0].key, CodeEscape);
  EXPECT_EQ(e.calls[1].key, U'x');
}

TEST_F(Loop, EndOfInputEndsRunWithItsError) {
  scr.keys(U"d");  // the command waits for a second key that never comes
  auto r = e.Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().endOfInput);
  EXPECT_FALSE(e.mouseOK);
}

TEST_F(Loop, QueueComesFirstAndIsRecorded) {
  e.queue = {U'd', U'z'};
  scr.keys(U"q");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.dot, (std::vector<Code>{U'd', U'z'}));
  EXPECT_TRUE(e.queue.empty());
}

TEST_F(Loop, RawKeySkipsResizeAndMouse) {
  Event resize;
  resize.Resize = true;
  scr.input = {resize, Event{KeyMouse}, Event{KeyRune, U'k'}};
  EXPECT_EQ(e.rawKey(), U'k');
  EXPECT_TRUE(e.rec.empty());
  EXPECT_EQ(scr.flushes, 0);
}

TEST(EventsOf, Table) {
  Event resize;
  resize.Resize = true;
  ASSERT_EQ(eventsOf(resize).size(), 1u);
  EXPECT_TRUE(eventsOf(resize)[0].resize);
  Event m{KeyMouse};
  ASSERT_EQ(eventsOf(m).size(), 1u);
  EXPECT_TRUE(eventsOf(m)[0].mouse.has_value());
  EXPECT_EQ(eventsOf(Event{KeyAltTap}).size(), 0u);
  auto alt = eventsOf(Event{KeyRune, U'x', ModAlt});
  ASSERT_EQ(alt.size(), 2u);
  EXPECT_EQ(alt[0].key, CodeEscape);
  EXPECT_EQ(alt[1].key, U'x');
}

}  // namespace
}  // namespace pembit

#include <gtest/gtest.h>

#include <new>
#include <system_error>

#include "fake_screen.h"
#include "pembit/core/editor.h"

namespace pembit {
namespace {

using namespace corvane::screen;

// Commands that are recorded; a "d" reads one more key and counts as a
// repeatable change, "q" quits.
struct Recording : Commands, Subscriber {
  struct Call {
    Code key;
    std::int64_t count;
    char32_t reg;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  std::vector<Event> mice;
  std::string msgAtCommand;
  // What a recovery copy would do: a snapshot before the first command and
  // after each, a copy after each (false) and a forced one when input fails (true).
  std::vector<bool> saves;
  int snapshots = 0;
  bool normal(Editor& e, Code k, std::int64_t count, char32_t regName) override {
    calls.push_back({k, count, regName});
    msgAtCommand = e.ses.message.msg;
    if (k == U's') e.stop->request();  // as the signal thread does
    if (k == U'd') {
      e.key();
      return true;
    }
    if (k == U'q') e.ses.quit = true;
    // A change, then a failure that unwinds: memory, or a thread the command
    // needed that did not start.
    if (k == U'm' || k == U't') {
      e.setLine(0, Line(U"half done"));
      if (k == U'm') throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return false;
  }
  void mouse(Editor&, const Event& ev) override { mice.push_back(ev); }
  void notify(Editor&, const EditNotice& n) override {
    const EditEvent ev = n.kind;
    if (ev == EditEvent::started || ev == EditEvent::commandDone) ++snapshots;
    if (ev == EditEvent::commandDone) saves.push_back(false);
    if (ev == EditEvent::inputFailed) saves.push_back(true);
  }
};

class Loop : public ::testing::Test {
 protected:
  Loop() : scr(20, 5) {
    e.scr = &scr;
    e.cmds = &rec;
    e.events.subscribe(&rec);
  }
  FakeScreen scr;
  Recording rec;
  Editor e;
};

TEST_F(Loop, CountsAndRegisters) {
  scr.keys(U"123456789x" U"0" U"10x" U"2\"a3x" U"q");
  ASSERT_TRUE(e.Run());
  using C = Recording::Call;
  EXPECT_EQ(rec.calls, (std::vector<C>{{U'x', 99999999, 0}, {U'0', 0, 0}, {U'x', 10, 0}, {U'x', 23, U'a'}, {U'q', 0, 0}}));
}

TEST_F(Loop, DotKeepsTheChangeWithItsRegister) {
  scr.keys(U"3\"bdwq");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.ses.input.dot, (std::vector<Code>{U'"', U'b', U'd', U'w'}));
  EXPECT_EQ(e.ses.input.dotCount, 3);
  scr.keys(U"dxq");
  e.ses.quit = false;
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.ses.input.dot, (std::vector<Code>{U'd', U'x'}));
  EXPECT_EQ(e.ses.input.dotCount, 0);
}

TEST_F(Loop, MessageLastsUntilTheNextKey) {
  e.setMsg("hello");
  scr.keys(U"q");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(scr.row(4), "hello");  // the frame drawn while waiting for the key
  EXPECT_EQ(rec.msgAtCommand, "");   // the command itself starts with an empty message line
}

TEST_F(Loop, MouseActsOnlyBeforeTheFirstKey) {
  Event before{KeyMouse}, during{KeyMouse};
  before.X = 3;
  during.X = 7;
  scr.input = {before, Event{KeyRune, U'd'}, during, Event{KeyRune, U'w'}, Event{KeyRune, U'q'}};
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(rec.calls.size(), 2u);
  // The click before "d" reached the mouse command; the one while "d" waited
  // for its motion was dropped.
  EXPECT_EQ(rec.mice, std::vector<Event>{before});
}

// A paste: no frame is drawn before a key that has already arrived; the one
// drawn when the input runs dry shows the same.
TEST_F(Loop, FramesOnlyBeforeWaits) {
  scr.typeAhead = true;
  scr.keys(U"xxxxxdw");
  EXPECT_FALSE(e.Run());  // the input ends
  EXPECT_EQ(rec.calls.size(), 6u);
  EXPECT_EQ(scr.flushes, 1);
}

TEST_F(Loop, AltGivesEscapeFirstAndAltTapNothing) {
  Event resize;
  resize.Resize = true;
  scr.input = {Event{KeyAltTap}, Event{KeyRune, U'x', ModAlt}, resize, Event{KeyRune, U'q'}};
  ASSERT_TRUE(e.Run());
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].key, CodeEscape);
  EXPECT_EQ(rec.calls[1].key, U'x');
}

TEST_F(Loop, EndOfInputEndsRunWithItsError) {
  scr.keys(U"d");  // the command waits for a second key that never comes
  auto r = e.Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().endOfInput);
  EXPECT_FALSE(e.ses.input.mouseOK);
}

// Asked to end, the loop ends after the command that was running, as at the
// end of input, without waiting for the keys that follow; the snapshot is
// kept before the first command and after each one.
TEST_F(Loop, AskedToEndEndsRunAsTheEndOfInput) {
  scr.keys(U"xsxq");
  auto r = e.Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().endOfInput);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[1].key, U's');
  EXPECT_EQ(rec.saves, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(rec.snapshots, 3);
}

TEST_F(Loop, QueueComesFirstAndIsRecorded) {
  e.ses.input.queue = {U'd', U'z'};
  scr.keys(U"q");
  ASSERT_TRUE(e.Run());
  EXPECT_EQ(e.ses.input.dot, (std::vector<Code>{U'd', U'z'}));
  EXPECT_TRUE(e.ses.input.queue.empty());
}

TEST_F(Loop, RawKeySkipsResizeAndMouse) {
  Event resize;
  resize.Resize = true;
  scr.input = {resize, Event{KeyMouse}, Event{KeyRune, U'k'}};
  EXPECT_EQ(e.rawKey(), U'k');
  EXPECT_TRUE(e.ses.input.rec.empty());
  EXPECT_EQ(scr.flushes, 0);
}

// A command that fails by an exception is taken back and says why; the loop
// goes on.
TEST_F(Loop, ACommandThatThrowsIsTakenBackAndSaysWhy) {
  struct Case {
    const char32_t* keys;
    std::string said;
  } cases[] = {
      {U"m", "Not enough memory: the command was not done"},
      {U"t", "The command was not done: Resource temporarily unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    scr.keys(c.keys);
    // The end of the keys ends the loop after the command.
    EXPECT_TRUE(e.Run().error().endOfInput);
    EXPECT_EQ(e.ses.message.msg, c.said);
    EXPECT_TRUE(e.ses.message.err);
    EXPECT_EQ(e.line(0), Line(U""));
    EXPECT_FALSE(e.Modified());
  }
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

// The key pump with its reader thread, between a command and the editor.
#include "pembit/shell/key_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pembit/shell/locked_screen.h"

namespace pembit {
namespace {

using namespace corvane::screen;
// Plays both sides of the key pump: the test's thread pushes keys onto a LockedScreen and the
// pump's reader thread polls them. Until finish(), commandKey() hands them to the running command.
// What the command leaves, and what is typed later, comes back in order through the editor's
// pollEvent(). The tests therefore keep the order start, take keys, finish(), then read as the
// editor.
constexpr Code kCtrlC = CodeCtrl + U'c';

struct fixture {
  LockedScreen scr;
  std::unique_ptr<Editor> e;
  explicit fixture(bool readAhead = true) : scr(20, 5, readAhead), e(New(&scr, nullptr, nullptr)) {}
  ~fixture() {
    // Closing comes first because a reader blocked in PollEvent returns only on an event or a
    // closed screen; the editor can then go without a thread still waiting for input.
    scr.close();
    e.reset();
  }
  Code editorKey() {
    auto ev = e->pollEvent();
    EXPECT_TRUE(ev);
    return ev ? ev->key : 0;
  }
};

TEST(KeyPump, CommandTakesKeysAndTheEditorTheRestInOrder) {
  for (bool readAhead : {true, false}) {
    fixture f(readAhead);
    auto p = startPump(*f.e);
    f.scr.keys(U"ab");
    EXPECT_EQ(p->commandKey(), Code{U'a'});
    f.scr.keys(U"cd");
    EXPECT_EQ(p->commandKey(), Code{U'b'});
    p->finish();
    EXPECT_EQ(p->commandKey(), std::nullopt);  // the command is over
    f.scr.keys(U"e");
    // "c" and "d" were typed during the command but not taken by it, "e" came after it; the editor
    // gets all three in typing order.
    for (char32_t want : std::u32string_view(U"cde"))
      EXPECT_EQ(f.editorKey(), Code{want}) << readAhead;
  }
}

TEST(KeyPump, DrainedAndStoppedPumpIsDropped) {
  fixture f(false);
  auto p = startPump(*f.e);
  f.scr.keys(U"x");
  EXPECT_EQ(p->commandKey(), Code{U'x'});
  p->finish();
  p->shutdown();  // the reader has nobody to read for: it ends
  f.scr.keys(U"y");
  EXPECT_EQ(f.editorKey(), Code{U'y'});
  // With no key left over and the reader ended, the editor reads the screen itself and lets go of
  // the pump.
  EXPECT_EQ(f.e->ses.pump, nullptr);
}

TEST(KeyPump, CtrlCInterruptsOnlyWhileTheCommandRuns) {
  fixture f;
  auto p = startPump(*f.e);
  Interrupt* intr = p->interruptSignal();
  EXPECT_FALSE(intr->Wait(0));
  f.scr.ctrl(U'c');
  EXPECT_TRUE(intr->Wait(60000));
  EXPECT_EQ(p->commandKey(), kCtrlC);  // still queued as a key
  p->finish();

  // After the command, Ctrl-C is an ordinary key for the editor.
  auto again = startPump(*f.e);
  // A pump that is still alive is started again, not replaced, but its second command must not
  // inherit the first one's interrupt, as the last check shows.
  EXPECT_EQ(again, p);
  Interrupt* second = p->interruptSignal();
  p->finish();
  f.scr.ctrl(U'c');
  EXPECT_EQ(f.editorKey(), kCtrlC);
  EXPECT_FALSE(second->Wait(0));
}

// Watching a command that takes no keys: Ctrl-C interrupts it, for the
// commands that look between lines too, and is not queued; the other keys
// wait in order.
TEST(KeyPump, WatchInterruptsAndKeepsTheOtherKeys) {
  fixture f;
  auto p = startWatch(*f.e);
  f.scr.keys(U"ab");
  f.scr.ctrl(U'c');
  f.scr.keys(U"c");
  EXPECT_TRUE(p->interruptSignal()->Wait(60000));
  EXPECT_TRUE(f.e->stop->interrupted());
  EXPECT_FALSE(f.e->stop->ending());
  EXPECT_TRUE(f.e->stopping());
  for (char32_t want : std::u32string_view(U"abc")) EXPECT_EQ(f.editorKey(), Code{want});
  p->finish();
}

TEST(KeyPump, ResizeIsDroppedForTheCommandButReachesTheEditor) {
  fixture f;
  auto p = startPump(*f.e);
  f.scr.push(Event{KeyNone, 0, 0, true});
  f.scr.keys(U"a");
  EXPECT_EQ(p->commandKey(), Code{U'a'});
  f.scr.push(Event{KeyNone, 0, 0, true});
  // Without this wait finish() could run before the reader has taken the resize, and the case of
  // one arriving during the command would not be tested.
  f.scr.awaitTaken();
  p->finish();
  auto ev = f.e->pollEvent();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->resize);
}

TEST(KeyPump, InputErrorEndsTheCommandsInputAndStaysForTheEditor) {
  fixture f;
  auto p = startPump(*f.e);
  f.scr.keys(U"k");
  f.scr.close();
  EXPECT_EQ(p->commandKey(), Code{U'k'});
  EXPECT_EQ(p->commandKey(), std::nullopt);
  p->finish();
  startPump(*f.e);  // no new reader behind the error
  p->finish();
  // Read twice, because the error has to stay in place: the first read must not use it up.
  for (int i = 0; i < 2; ++i) {
    auto ev = f.e->pollEvent();
    ASSERT_FALSE(ev);
    EXPECT_TRUE(ev.error().endOfInput);
  }
  EXPECT_NE(f.e->ses.pump, nullptr);
}

TEST(KeyPump, LazyScreenIsReadOnlyWhenAKeyIsWanted) {
  fixture f(false);
  auto p = startPump(*f.e);
  f.scr.keys(U"q");
  std::optional<Code> got;
  std::thread consumer([&] { got = p->commandKey(); });
  consumer.join();
  EXPECT_EQ(got, Code{U'q'});
  p->finish();
  p->shutdown();
  // PollEvent counts a call before it blocks, so even a read-ahead still waiting for a second key
  // would make this 2.
  EXPECT_EQ(f.scr.polls(), 1);
}

TEST(KeyPump, KeysArrivingWhileTheCommandAndEditorWaitAreNotLost) {
  fixture f;
  auto p = startPump(*f.e);
  std::vector<Code> command;
  std::thread console([&] {
    while (auto k = p->commandKey()) {
      command.push_back(*k);
      if (*k == U'.') break;
    }
  });
  std::u32string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char32_t>(U'a' + i % 26);
  f.scr.keys(typed + U".");
  // The console thread stops at the full stop, so joining it before "xyz" is typed leaves those
  // keys to the editor; the command got 200 letters and the full stop, 201 keys.
  console.join();
  f.scr.keys(U"xyz");
  p->finish();
  std::vector<Code> editor;
  for (int i = 0; i < 3; ++i) editor.push_back(f.editorKey());
  EXPECT_EQ(command.size(), 201u);
  EXPECT_EQ(editor, (std::vector<Code>{U'x', U'y', U'z'}));
}

// A reader kept after its command (it may still read ahead) never holds a
// timed wait past its time, as the wait for the rest of a map's keys is; the
// key typed later comes next, in order.
TEST(KeyPump, ATimedWaitEndsWhileAKeptReaderHasNothing) {
  fixture f;
  f.e->ses.maps.set(MapMode::normal, {U'Q'}, {U'x'});
  f.e->ses.maps.set(MapMode::normal, {U'Q', U'Q'}, {U'd', U'd'});
  f.e->ses.opt.timeoutLen = 50;
  auto p = startPump(*f.e);
  p->finish();
  f.scr.keys(U"Q");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(f.e->key(), Code{U'x'});  // no second Q came in time
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  f.scr.keys(U"k");
  EXPECT_EQ(f.e->key(), Code{U'k'});
}

}  // namespace
}  // namespace pembit

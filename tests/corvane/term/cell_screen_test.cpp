/*
 * Opens a screen on a fake terminal and compares the exact bytes it writes, and the events it
 * gives, from opening through drawing, suspending and input to closing. The test and the fake
 * share one device record, so a test can read the writes, change the size, add input or make calls
 * fail. Drawing tests set cells, call Flush and look at the last write; input tests add bytes and
 * take events with PollEvent. Once a screen is open, input and results are changed under the
 * record's mutex, because the screen may be reading at the same time.
 */
#include "corvane/term/cell_screen.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_tty.h"

namespace corvane::term {
namespace {

using namespace corvane::screen;

class CellScreen : public ::testing::Test {
 protected:
  // Settings on dev that opening should see, such as its size, have to be made before this call.
  // The defaults are 16 colours, cursor shapes on and the mouse off.
  void open(Caps caps = {16, false, false}, bool shapes = true, bool mouse = false) {
    auto r = newScreen(std::make_unique<FakeTTY>(dev), ANSI(), caps, shapes, mouse);
    ASSERT_TRUE(r);
    s = std::move(*r);
  }
  std::string lastWrite() {
    std::lock_guard lk(dev->mu);
    return dev->writes.empty() ? "" : dev->writes.back();
  }
  std::size_t writeCount() {
    std::lock_guard lk(dev->mu);
    return dev->writes.size();
  }
  void feed(const std::string& bytes) {
    std::lock_guard lk(dev->mu);
    dev->input += bytes;
    dev->cv.notify_all();
  }
  // Sets one cell per byte, so it suits ASCII only. It neither clips nor wraps: positions outside
  // the screen go to SetCell as they are.
  void text(int x, int y, const std::string& t, Color fg = ColorDefault, Attr a = 0) {
    for (char c : t) s->SetCell(x++, y, Cell{static_cast<char32_t>(c), fg, ColorDefault, a});
  }
  std::shared_ptr<FakeTTY::Shared> dev = std::make_shared<FakeTTY::Shared>();
  // The full name is needed: plain CellScreen here is the fixture itself.
  std::unique_ptr<corvane::term::CellScreen> s;
};

TEST_F(CellScreen, OpenSetsTheDeviceUpInOneWrite) {
  open({16, false, false}, true, true);
  ASSERT_EQ(writeCount(), 1u);
  // The switch to the alternate screen comes before the clear, which would otherwise wipe the
  // shell's text. Modes 1000, 1002 and 1006 are there because the mouse was asked for.
  EXPECT_EQ(lastWrite(), "\33[?1049h\33[?1h\33=\33[H\33[2J\33[?1000h\33[?1002h\33[?1006h\33[?2004h");
  EXPECT_EQ(s->Size(), (std::pair<int, int>{20, 5}));
}

// The bell goes out at once, in a write of its own; the flash turns the
// screen's reverse mode on and then off again.
TEST_F(CellScreen, BellRingsOrFlashes) {
  open();
  const std::size_t before = writeCount();
  ASSERT_TRUE(s->Bell(BellKind::audible));
  ASSERT_EQ(writeCount(), before + 1);
  EXPECT_EQ(lastWrite(), "\a");
  ASSERT_TRUE(s->Bell(BellKind::visual));
  ASSERT_EQ(writeCount(), before + 3);
  {
    std::lock_guard lk(dev->mu);
    EXPECT_EQ(dev->writes[before + 1], "\33[?5h");
  }
  EXPECT_EQ(lastWrite(), "\33[?5l");
  ASSERT_TRUE(s->Close());
  EXPECT_FALSE(s->Bell(BellKind::audible));
}

TEST_F(CellScreen, FallbackSizeFromDescription) {
  // Only the width is unknown, yet the height comes from the description too: 80 by 24, not 80 by
  // 5.
  dev->cols = 0;
  open();
  EXPECT_EQ(s->Size(), (std::pair<int, int>{80, 24}));
}

TEST_F(CellScreen, IdleFlush) {
  open();
  ASSERT_TRUE(s->Flush());
  s->ShowCursor(9, 4, CursorUnderline);
  ASSERT_TRUE(s->Flush());
  // Cells count from 0 and the terminal from 1, row first: column 9, row 4 becomes 5;10. The
  // cursor is shown again only when it is in place.
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m\33[5;10H\33[3 q\33[?25h");
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m\33[5;10H\33[?25h");  // same shape: not sent again
  s->ShowCursor(0, 0, CursorHidden);
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m");
}

TEST_F(CellScreen, RunsAndStyles) {
  open();
  text(0, 1, "      ");
  ASSERT_TRUE(s->Flush());
  text(2, 1, "a");
  text(4, 1, "b");
  ASSERT_TRUE(s->Flush());
  // Column 3 did not change, so the flush jumps over it with a second cursor address, 2;5. The
  // style is the same for both runs and is sent once.
  EXPECT_EQ(lastWrite(), "\33[?25l\33[2;3H\33[ma\33[2;5Hb\33[m");
  text(0, 2, "xy", ColorRed, AttrBold | AttrReverse);
  ASSERT_TRUE(s->Flush());
  // A new style starts from a reset and then adds bold, reverse and red, so nothing of an earlier
  // style can remain.
  EXPECT_EQ(lastWrite(), "\33[?25l\33[3;1H\33[m\33[1m\33[7m\33[31mxy\33[m");
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m");  // nothing changed: nothing resent
}

TEST_F(CellScreen, SyncRepaintsEveryRowAsOneRun) {
  dev->cols = 3;
  dev->rows = 2;
  open();
  text(0, 0, "abc");
  text(0, 1, "def");
  ASSERT_TRUE(s->Flush());
  // Sync makes the screen forget what the terminal shows. Without it the next flush would find no
  // changed cell and send neither row.
  s->Sync();
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m\33[H\33[2J\33[1;1H\33[mabc\33[2;1Hdef\33[m");
}

// Ctrl-Z: the terminal is given back as on closing, taken again as on
// opening, at the size the shell left it, and repainted whole; a size event
// tells the editor to draw.
TEST_F(CellScreen, SuspendGivesTheTerminalBackAndTakesItAgain) {
  dev->canSuspend = true;
  open({16, false, false}, true, true);
  text(0, 0, "abc");
  // A shape has to be sent once for the shape reset, 0 q, to be part of giving the terminal back.
  s->ShowCursor(1, 0, CursorBlock);
  ASSERT_TRUE(s->Flush());
  std::string leftWith;
  // Runs inside Suspend, between giving the terminal back and taking it again, so the last write
  // at that point is the closing sequence.
  dev->whileSuspended = [&](FakeTTY::Shared& d) {
    leftWith = d.writes.back();
    d.cols = 30;
    d.rows = 6;
  };
  const std::size_t before = writeCount();
  ASSERT_TRUE(s->Suspend());
  EXPECT_EQ(leftWith, "\33[m\33[0 q\33[?25h\33[?1l\33>\33[?1006l\33[?1002l\33[?1000l\33[?2004l\33[?1049l");
  EXPECT_EQ(writeCount(), before + 2);
  EXPECT_EQ(lastWrite(), "\33[?1049h\33[?1h\33=\33[H\33[2J\33[?1000h\33[?1002h\33[?1006h\33[?2004h");
  EXPECT_EQ(s->Size(), (std::pair<int, int>{30, 6}));
  auto ev = s->PollEvent();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->Resize);
  text(0, 0, "abc");
  s->ShowCursor(1, 0, CursorBlock);
  ASSERT_TRUE(s->Flush());
  EXPECT_NE(lastWrite().find("\33[2J"), std::string::npos) << lastWrite();
  EXPECT_NE(lastWrite().find("abc"), std::string::npos) << lastWrite();
  // Giving the terminal back reset the shape, so the record of the last shape sent must go too;
  // otherwise block would count as already sent and be left out.
  EXPECT_NE(lastWrite().find("\33[1 q"), std::string::npos) << "the shape is sent again";
}

TEST_F(CellScreen, SuspendWithoutJobControlFailsAndLeavesTheScreenAlone) {
  open();
  const std::size_t before = writeCount();
  auto st = s->Suspend();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "this terminal cannot suspend the editor");
  EXPECT_EQ(writeCount(), before);
  EXPECT_EQ(dev->suspends, 0);
  EXPECT_FALSE(s->Pending());
}

// Stopped and continued from outside: the shell may have changed the modes
// and drawn on the screen.
TEST_F(CellScreen, ContinuedTakesTheDeviceAgainAndRepaints) {
  open();
  text(0, 0, "abc");
  ASSERT_TRUE(s->Flush());
  s->Continued();
  EXPECT_EQ(dev->retakes, 1);
  EXPECT_EQ(lastWrite(), "\33[?1049h\33[?1h\33=\33[H\33[2J\33[?2004h");
  auto ev = s->PollEvent();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->Resize);
  // The cells are not set again here: abc comes from the screen's own copy of its contents.
  ASSERT_TRUE(s->Flush());
  EXPECT_NE(lastWrite().find("abc"), std::string::npos) << lastWrite();
  (void)s->Close();
  s->Continued();  // closed: nothing more
  EXPECT_EQ(dev->retakes, 1);
}

TEST_F(CellScreen, WideCharacterRightHalfWritesNothing) {
  open();
  s->SetCell(0, 0, Cell{U'世', ColorDefault, ColorDefault, 0});
  // Character 0 marks the right half. The terminal moves two columns for the wide character
  // itself, so x at column 2 follows directly; a blank sent for this cell would push x one column
  // too far.
  s->SetCell(1, 0, Cell{0, ColorDefault, ColorDefault, 0});
  text(2, 0, "x");
  ASSERT_TRUE(s->Flush());
  EXPECT_NE(lastWrite().find("\33[1;1H\33[m\xe4\xb8\x96x"), std::string::npos) << lastWrite();
}

// A terminal joins a zero-width character only to the cell it has just
// written: the cell's character and its marks go out together, and a change
// of the marks alone writes the cell again.
TEST_F(CellScreen, ZeroWidthCharactersGoOutWithTheirCell) {
  open();
  ASSERT_TRUE(s->Flush());
  Cell e{U'e', ColorDefault, ColorDefault, 0};
  ASSERT_TRUE(e.Join(0x301));
  Cell heart{0x2764, ColorDefault, ColorDefault, 0};
  ASSERT_TRUE(heart.Join(0xFE0F));
  ASSERT_TRUE(heart.Join(0x200D));
  ASSERT_TRUE(heart.Join(0x20DD));
  EXPECT_FALSE(heart.Join(0x301));  // full
  EXPECT_EQ(heart.MarkCount(), Cell::kMaxMarks);
  s->SetCell(3, 0, e);
  s->SetCell(4, 0, heart);
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(),
            "\33[?25l\33[1;4H\33[me\xcc\x81\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xe2\x83\x9d\33[m");
  // The letter is the same and only the accent goes. Comparing characters alone would miss this
  // and leave the accent on the terminal.
  s->SetCell(3, 0, Cell{U'e', ColorDefault, ColorDefault, 0});
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[1;4H\33[me\33[m");
}

TEST_F(CellScreen, UnprintableShownAsQuestionMarkButRemembered) {
  open();
  ASSERT_TRUE(s->Flush());
  int x = 0;
  for (char32_t r : {char32_t(0x1B), char32_t(0x7F), char32_t(0xD800), char32_t(0x110000)})
    s->SetCell(x++, 0, Cell{r, ColorDefault, ColorDefault, 0});
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[1;1H\33[m????\33[m");
  // The comparison is with the character that was set, not with the question mark sent for it, or
  // these cells would be written again on each flush.
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m");
}

TEST_F(CellScreen, OutsideCellsIgnored) {
  open();
  ASSERT_TRUE(s->Flush());
  text(-1, 0, "a");
  text(20, 0, "b");
  text(0, 5, "c");
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[m");
}

TEST_F(CellScreen, NoColourWithoutColours) {
  open({0, false, false});
  text(0, 0, "a", ColorRed);
  s->SetCell(1, 0, Cell{U'b', ColorDefault, ColorBlue, 0});
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite().find("\33[31m"), std::string::npos);
  EXPECT_EQ(lastWrite().find("\33[44m"), std::string::npos);
  // With the colours dropped both cells have the same plain style, so they go out as one run.
  EXPECT_NE(lastWrite().find("\33[mab"), std::string::npos);
}

TEST_F(CellScreen, EightColoursUseLowBitsAndDefaultSendsNone) {
  open({8, false, false});
  ASSERT_TRUE(s->Flush());
  text(0, 0, "a", ColorWhite);  // ANSI 15, low three bits 7
  ASSERT_TRUE(s->Flush());
  EXPECT_EQ(lastWrite(), "\33[?25l\33[1;1H\33[m\33[37ma\33[m");
}

TEST_F(CellScreen, TypedCharacterSendsLittle) {
  open();
  for (int y = 0; y < 5; ++y) text(0, y, "the quick brown fox");
  s->ShowCursor(3, 2, CursorBlock);
  ASSERT_TRUE(s->Flush());
  text(3, 2, "X");
  s->ShowCursor(4, 2, CursorBlock);
  ASSERT_TRUE(s->Flush());
  // The one cell and the cursor: no other cell, no shape (it is the one already sent).
  EXPECT_EQ(lastWrite(), "\33[?25l\33[3;4H\33[mX\33[m\33[3;5H\33[?25h");
}

TEST_F(CellScreen, CloseOnceRestoresAndRemembersResult) {
  open({16, false, false}, true, true);
  s->ShowCursor(0, 0, CursorBlock);
  ASSERT_TRUE(s->Flush());
  EXPECT_TRUE(s->Close());
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(lastWrite(), "\33[m\33[0 q\33[?25h\33[?1l\33>\33[?1006l\33[?1002l\33[?1000l\33[?2004l\33[?1049l");
  EXPECT_EQ(dev->restores, 1);
  auto flushed = s->Flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, "the screen is closed");
  auto ev = s->PollEvent();
  ASSERT_FALSE(ev);
  EXPECT_TRUE(ev.error().endOfInput);
  EXPECT_EQ(ev.error().message, "EOF");
}

TEST_F(CellScreen, NeverShownCursorSendsNoShapeReset) {
  open();
  EXPECT_TRUE(s->Close());
  // No 0 q here: a shape that was never sent needs no reset, and the user's own one stays.
  EXPECT_EQ(lastWrite(), "\33[m\33[?25h\33[?1l\33>\33[?2004l\33[?1049l");
}

TEST_F(CellScreen, FailedOpenWriteRestoresAndStartsNothing) {
  dev->writeResult = failed("broken");
  auto r = newScreen(std::make_unique<FakeTTY>(dev), ANSI(), {}, true, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "broken");
  // There is no screen to close after a failed open, so newScreen itself has to put the device
  // back.
  EXPECT_EQ(dev->restores, 1);
}

// The editor drops Flush's result: a failed write must end input all the same.
TEST_F(CellScreen, FailedFlushEndsInputWithItsError) {
  open();
  {
    std::lock_guard lk(dev->mu);
    dev->writeResult = failed("broken");
  }
  auto flushed = s->Flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, "broken");
  // PollEvent may wait for ever if the failure does not reach it, so it runs on another thread
  // with a limit of two seconds.
  auto polled = std::async(std::launch::async, [&] { return s->PollEvent(); });
  const bool ended = polled.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  (void)s->Close();  // ends the wait if the failure did not
  auto r = polled.get();
  EXPECT_TRUE(ended);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "broken");
}

TEST_F(CellScreen, InputEventsInOrderAndEscapeSettles) {
  open();
  feed("ab\33[A");
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'a'}));
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'b'}));
  EXPECT_EQ(s->PollEvent(), (Event{KeyUp}));
  feed("\33");
  EXPECT_EQ(s->PollEvent(), (Event{KeyEscape}));
}

// A paste spread over reads with pauses between stays one paste: a pause
// settles a lone Escape, but not the text of a paste.
TEST_F(CellScreen, PasteAcrossPausesStaysText) {
  open();
  // The last byte may begin the end marker, so it is held back while the paste is open.
  feed("\33[200~a\33");
  EXPECT_EQ(s->PollEvent(), (Event{KeyPasteStart}));
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'a'}));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * corvane::term::CellScreen::kReadTimeoutMs));
  // The x shows that the held Escape was text, so it comes out as character 27. The new tail may
  // again begin the end marker.
  feed("x\33[20");
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, 27}));
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'x'}));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * corvane::term::CellScreen::kReadTimeoutMs));
  // Completes the marker, 20 and 1~ making 201~. The Escape after it is outside the paste and
  // settles to a key.
  feed("1~\33");
  EXPECT_EQ(s->PollEvent(), (Event{KeyPasteEnd}));
  EXPECT_EQ(s->PollEvent(), (Event{KeyEscape}));
}

// Off while another program has the keys, on again after; once each.
TEST_F(CellScreen, BracketedPasteOffAndOn) {
  open();
  const std::size_t opened = writeCount();
  ASSERT_TRUE(s->BracketedPaste(false));
  EXPECT_EQ(lastWrite(), "\33[?2004l");
  ASSERT_TRUE(s->BracketedPaste(false));
  EXPECT_EQ(writeCount(), opened + 1);
  ASSERT_TRUE(s->BracketedPaste(true));
  EXPECT_EQ(lastWrite(), "\33[?2004h");
  EXPECT_EQ(writeCount(), opened + 2);
}

TEST_F(CellScreen, PendingSaysAnEventIsQueued) {
  open();
  EXPECT_FALSE(s->Pending());
  feed("ab");
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'a'}));
  // The b may reach the queue a moment after a is taken, so the test looks again until it is
  // there. Both loops share this limit of two seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!s->Pending() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(s->Pending());  // b, read with a
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'b'}));
  EXPECT_FALSE(s->Pending());
  feed("c");
  while (!s->Pending() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  (void)s->Close();
  EXPECT_FALSE(s->Pending());  // a closed screen has nothing to give
}

TEST_F(CellScreen, ReadErrorIsReportedOnEveryCall) {
  open();
  {
    std::lock_guard lk(dev->mu);
    dev->readResult = failed("gone");
    dev->cv.notify_all();
  }
  // The failure is kept rather than handed out once, so a caller that ignored it meets it again.
  for (int i = 0; i < 3; ++i) {
    auto r = s->PollEvent();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "gone");
  }
}

TEST_F(CellScreen, ResizeGivesOneEventAndFullRepaint) {
  open();
  ASSERT_TRUE(s->Flush());
  {
    std::lock_guard lk(dev->mu);
    dev->cols = 30;
    dev->rows = 7;
  }
  dev->resized.post();
  auto r = s->PollEvent();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Resize);
  EXPECT_EQ(s->Size(), (std::pair<int, int>{30, 7}));
  ASSERT_TRUE(s->Flush());
  // Searching backwards from position 0 can match only there, so this checks how the write begins.
  EXPECT_EQ(lastWrite().rfind("\33[?25l\33[m\33[H\33[2J", 0), 0u);
  dev->resized.post();  // same size: no event
  feed("z");
  // That z is the next event shows that no size event was queued before it.
  EXPECT_EQ(s->PollEvent(), (Event{KeyRune, U'z'}));
}

TEST_F(CellScreen, CloseFromAnotherThreadEndsAWaitingPoll) {
  open();
  auto waiting = std::async(std::launch::async, [&] { return s->PollEvent(); });
  // Gives the other thread time to be waiting. If it is slower, it polls a closed screen and the
  // result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(s->Close());
  auto r = waiting.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().endOfInput);
}

TEST_F(CellScreen, FullQueueDoesNotBlockClose) {
  open();
  feed(std::string(500, 'k'));  // more than the queue holds
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(s->Close());
}

TEST(Osc52, Base64OfAnyBytes) {
  // One, two and three bytes give the three padding cases. Bytes of 0x80 and above must count as
  // 128 to 255, not as negative numbers. The text that starts with a zero byte needs its length,
  // 5, or the string would be empty.
  const struct {
    std::string text, payload;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"line\n", "bGluZQo="},
      {std::string("\0\r\n\xff\xfe", 5), "AA0K//4="},
      {"\xc3\xa9\xf0\x9f\x98\x80", "w6nwn5iA"},  // é and an emoji, as UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(osc52(c.text), "\33]52;c;" + c.payload + "\a") << c.payload;
}

TEST_F(CellScreen, ClipboardGoesOutInOneWriteWithinTheLimit) {
  open();
  ASSERT_TRUE(s->SetClipboard("yanked\n"));
  EXPECT_EQ(lastWrite(), "\33]52;c;eWFua2VkCg==\a");

  // The longest text whose sequence the terminal still takes goes out whole;
  // one byte more is refused and nothing is sent.
  const std::string longest(corvane::term::CellScreen::kClipboardMax, 'x');
  ASSERT_TRUE(s->SetClipboard(longest));
  EXPECT_EQ(lastWrite(), osc52(longest));
  // The 8 bytes taken off are the fixed part: 7 before the payload and the closing bell. Base64
  // turns 3 bytes into 4 characters, so 100,000 of these carry at most 75,000 bytes of text.
  EXPECT_LE(lastWrite().size() - 8, 100'000u);  // the base64 payload within the terminals' limit
  const std::size_t writes = writeCount();
  auto tooLong = s->SetClipboard(longest + "x");
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message, "the text is too long for the terminal's clipboard");
  EXPECT_EQ(writeCount(), writes);

  ASSERT_TRUE(s->Close());
  EXPECT_FALSE(s->SetClipboard("late"));
}

}  // namespace
}  // namespace corvane::term

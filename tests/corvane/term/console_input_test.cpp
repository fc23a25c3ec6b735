/*
 * Turns hand-built Windows console records into events with consoleInput and compares the lists,
 * then checks how a change of size is signalled. What a record gives can depend on those before
 * it, as with a tapped Alt, a held button or half a surrogate pair, so each table row goes through
 * a fresh converter in one call. Two callbacks go along with the records: one tells where the
 * window lies in the buffer, the other is called for size records. sizeWatch compares each size
 * with the last one and posts a signal that is kept until a wait takes it.
 */
#include "corvane/term/console_input.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::term {
namespace {

using namespace corvane::screen;

Event K(Key k, Mod m = 0) {
  return Event{k, 0, m};
}
Event R(char32_t r, Mod m = 0) {
  return Event{KeyRune, r, m};
}
Event M(MouseKind kind, int x, int y, Mod m = 0) {
  Event e{KeyMouse, 0, m};
  e.Mouse = kind;
  e.X = x;
  e.Y = y;
  return e;
}

// Windows reports AltGr as right Alt together with left Ctrl, so text typed with it looks like a
// Ctrl-Alt key.
constexpr std::uint32_t kAltGr = kRightAlt | kLeftCtrl;

inputRecord down(std::uint16_t vk, char16_t ch = 0, std::uint32_t state = 0,
                 std::uint16_t repeat = 1) {
  inputRecord r;
  r.eventType = kKeyEvent;
  r.key = keyRecord{true, repeat, vk, ch, state};
  return r;
}
inputRecord up(std::uint16_t vk, char16_t ch = 0, std::uint32_t state = 0) {
  inputRecord r = down(vk, ch, state);
  r.key.down = false;
  return r;
}
inputRecord mouse(int x, int y, std::uint32_t buttons, std::uint32_t flags = 0,
                  std::uint32_t state = 0) {
  inputRecord r;
  r.eventType = kMouseEvent;
  // State comes before flags in the record, the other way round from this helper's parameters.
  r.mouse = mouseRecord{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), buttons, state,
                        flags};
  return r;
}
// The wheel's distance is the signed high half of the buttons. Converting before the shift keeps
// the sign: -120 becomes 0xFF880000. The low half stays 0, so held buttons can be added, as in 1 |
// wheel(120).
std::uint32_t wheel(int delta) {
  return static_cast<std::uint32_t>(delta) << 16;
}

struct Case {
  const char* what;
  std::vector<inputRecord> records;
  std::vector<Event> events;
};

// With the default origin, buffer and window positions are the same. The size callback does
// nothing here.
std::vector<Event> convert(const std::vector<inputRecord>& records,
                           std::optional<std::pair<int, int>> origin = std::pair{0, 0}) {
  consoleInput in;
  return in.convert(
      records, [&] { return origin; }, [] {});
}

TEST(ConsoleKeys, Table) {
  // Alt counts as a tap only when it is released with no other key pressed in between, its own
  // repeats and Caps Lock excepted. Control characters are turned back into the key: 30 + 64 is ^,
  // and 1 becomes a. AltGr with a printable character drops both modifiers. U+10FFFD gives four
  // events because 0x10FF00 plus a byte stands for a raw byte; passed on whole it would read as
  // byte FD.
  const Case cases[] = {
      {"alt tapped alone", {down(0x12, 0, kLeftAlt), up(0x12)}, {K(KeyAltTap)}},
      {"alt held down repeats, one tap",
       {down(0x12, 0, kLeftAlt), down(0x12, 0, kLeftAlt), up(0x12)},
       {K(KeyAltTap)}},
      {"alt with x",
       {down(0x12, 0, kLeftAlt), down('X', 'x', kLeftAlt), up('X', 'x', kLeftAlt), up(0x12)},
       {R('x', ModAlt)}},
      {"alt then shift",
       {down(0x12, 0, kLeftAlt), down(0x10, 0, kLeftAlt | kShift), up(0x10, 0, kLeftAlt), up(0x12)},
       {}},
      {"ctrl then alt",
       {down(0x11, 0, kLeftCtrl), down(0x12, 0, kLeftCtrl | kLeftAlt), up(0x12)},
       {}},
      {"caps lock keeps the tap",
       {down(0x12, 0, kLeftAlt), down(0x14, 0, kLeftAlt), up(0x12)},
       {K(KeyAltTap)}},
      {"altgr types a brace", {down(0x37, '{', kAltGr)}, {R('{')}},
      {"altgr with a control character stays ctrl alt",
       {down('A', 1, kAltGr)},
       {R('a', ModCtrl | ModAlt)}},
      {"ctrl a", {down('A', 1, kLeftCtrl)}, {R('a', ModCtrl)}},
      {"ctrl shift a", {down('A', 1, kRightCtrl | kShift)}, {R('a', ModCtrl)}},
      {"ctrl [ is escape", {down(0xDB, 27, kLeftCtrl)}, {K(KeyEscape)}},
      {"ctrl 6 typing 30", {down('6', 30, kLeftCtrl)}, {R('^', ModCtrl)}},
      {"ctrl backslash", {down(0xDC, 28, kLeftCtrl)}, {R('\\', ModCtrl)}},
      {"shift letter", {down('A', 'A', kShift)}, {R('A')}},
      {"alt shift letter is the lower letter",
       {down('A', 'A', kLeftAlt | kShift)},
       {R('a', ModAlt)}},
      {"alt symbol keeps the symbol", {down(0xBA, ';', kLeftAlt)}, {R(';', ModAlt)}},
      {"ctrl letter without character",
       {down('Q', 0, kLeftCtrl | kLeftAlt)},
       {R('q', ModCtrl | ModAlt)}},
      {"ctrl digit without character", {down('2', 0, kLeftCtrl)}, {R('2', ModCtrl)}},
      {"dead key gives nothing", {down(0xDE, 0)}, {}},
      {"key release gives nothing", {up('A', 'a')}, {}},
      {"arrows and function keys",
       {down(0x26), down(0x28, 0, kShift), down(0x25, 0, kLeftCtrl), down(0x27, 0, kRightAlt),
        down(0x70), down(0x7B, 0, kShift)},
       {K(KeyUp), K(KeyDown, ModShift), K(KeyLeft, ModCtrl), K(KeyRight, ModAlt), K(KeyF1),
        K(KeyF12, ModShift)}},
      {"enter tab backspace escape carry characters",
       {down(0x0D, '\r'), down(0x09, '\t', kShift), down(0x08, 8), down(0x1B, 27)},
       {K(KeyEnter), K(KeyTab, ModShift), K(KeyBackspace), K(KeyEscape)}},
      {"home end pages insert delete",
       {down(0x24), down(0x23), down(0x21), down(0x22), down(0x2D), down(0x2E)},
       {K(KeyHome), K(KeyEnd), K(KeyPageUp), K(KeyPageDown), K(KeyInsert), K(KeyDelete)}},
      {"repeat count", {down('J', 'j', 0, 3)}, {R('j'), R('j'), R('j')}},
      {"repeat count zero gives one", {down('J', 'j', 0, 0)}, {R('j')}},
      {"surrogate pair", {down(0xE7, 0xD83D), down(0xE7, 0xDE00)}, {R(0x1F600)}},
      {"lone low surrogate", {down(0xE7, 0xDE00)}, {R(0xFFFD)}},
      // U+10FFFD (DBFF DFFD): its four bytes, as a file holds it.
      {"raw-range character as bytes",
       {down(0xE7, 0xDBFF), down(0xE7, 0xDFFD)},
       {R(0x10FFF4), R(0x10FF8F), R(0x10FFBF), R(0x10FFBD)}},
      {"non-ascii character", {down(0xDE, u'é')}, {R(U'é')}},
      {"menu and focus records ignored", {inputRecord{8, {}, {}}, inputRecord{16, {}, {}}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.records), c.events) << c.what;
}

TEST(ConsoleMice, Table) {
  // Only the lowest button bit counts, and presses and releases come from its changes, so a press
  // that is held is not repeated. A move gives a drag if the button was down before it and
  // otherwise nothing, even when its record shows a new press. Wheel records leave the remembered
  // button alone, so the release after one is still reported.
  const Case cases[] = {
      {"press drag release",
       {mouse(3, 4, 1), mouse(4, 4, 1, kMouseMoved), mouse(4, 4, 0)},
       {M(MousePress, 3, 4), M(MouseDrag, 4, 4), M(MouseRelease, 4, 4)}},
      {"move without a button", {mouse(1, 1, 0, kMouseMoved)}, {}},
      {"move that presses is no drag", {mouse(1, 1, 1, kMouseMoved)}, {}},
      {"held press reported once", {mouse(1, 1, 1), mouse(1, 1, 1)}, {M(MousePress, 1, 1)}},
      {"double click is a second press",
       {mouse(2, 2, 1), mouse(2, 2, 0), mouse(2, 2, 1, kDoubleClick)},
       {M(MousePress, 2, 2), M(MouseRelease, 2, 2), M(MousePress, 2, 2)}},
      {"right button alone", {mouse(1, 1, 2), mouse(1, 1, 0)}, {}},
      {"wheel away is up, towards is down, zero is down",
       {mouse(0, 0, wheel(120), kWheel), mouse(0, 0, wheel(-120), kWheel), mouse(0, 0, 0, kWheel)},
       {M(MouseWheelUp, 0, 0), M(MouseWheelDown, 0, 0), M(MouseWheelDown, 0, 0)}},
      {"wheel keeps the button state",
       {mouse(1, 1, 1), mouse(1, 1, 1 | wheel(120), kWheel), mouse(1, 1, 0)},
       {M(MousePress, 1, 1), M(MouseWheelUp, 1, 1), M(MouseRelease, 1, 1)}},
      {"horizontal wheel", {mouse(0, 0, wheel(120), kHWheel)}, {}},
      {"modifiers",
       {mouse(5, 6, 1, 0, kShift | kRightCtrl | kLeftAlt)},
       {M(MousePress, 5, 6, ModShift | ModCtrl | ModAlt)}},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.records), c.events) << c.what;
}

TEST(ConsoleMice, PositionIsRelativeToTheWindow) {
  // A buffer scrolled 100 rows down and 7 columns right: its top-left visible cell is 0, 0.
  EXPECT_EQ(convert({mouse(7, 100, 1)}, std::pair{7, 100}), std::vector{M(MousePress, 0, 0)});
  // The origin is taken off each axis: 9 - 7 = 2 and 103 - 100 = 3.
  EXPECT_EQ(convert({mouse(9, 103, 1)}, std::pair{7, 100}), std::vector{M(MousePress, 2, 3)});
  // When the window cannot be read, the buffer position stands.
  EXPECT_EQ(convert({mouse(9, 103, 1)}, std::nullopt), std::vector{M(MousePress, 9, 103)});
}

TEST(ConsoleInput, SizeRecordsCheckTheSize) {
  consoleInput in;
  int checks = 0;
  // A size record gives no event of its own; it only calls the check, once for each, and the key
  // between them still comes through.
  const std::vector<inputRecord> recs = {inputRecord{kSizeEvent, {}, {}}, down('A', 'a'),
                                         inputRecord{kSizeEvent, {}, {}}};
  EXPECT_EQ(in.convert(
                recs,
                [] {
                  return std::pair{0, 0};
                },
                [&] { ++checks; }),
            std::vector{R('a')});
  EXPECT_EQ(checks, 2);
}

TEST(SizeWatch, SignalsOnceForChangesNotTaken) {
  sizeWatch w;
  w.lastCols = 80;
  w.lastRow = 24;
  w.check(std::pair{80, 24});
  EXPECT_FALSE(w.resized.wait(0)) << "same size";
  w.check(std::nullopt);
  EXPECT_FALSE(w.resized.wait(0)) << "size unreadable";
  // Each of the first two differs from the size before it and the third does not. Nobody waits in
  // between, so one signal is left for all, and the watch remembers the newest size.
  w.check(std::pair{100, 30});
  w.check(std::pair{120, 40});
  w.check(std::pair{120, 40});
  // A wait of 0 looks without blocking and uses the signal up, which is why the next one fails.
  EXPECT_TRUE(w.resized.wait(0));
  EXPECT_FALSE(w.resized.wait(0)) << "several changes merge into one signal";
  EXPECT_EQ(std::pair(w.lastCols, w.lastRow), std::pair(120, 40));
}

TEST(SizeWatch, WaiterWakesOnPost) {
  latchSignal s;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.post();
  });
  // The post may come before or after the wait begins, as a posted signal is kept. The ten seconds
  // are reached only if it is lost.
  EXPECT_TRUE(s.wait(10'000));
  poster.join();
}

}  // namespace
}  // namespace corvane::term

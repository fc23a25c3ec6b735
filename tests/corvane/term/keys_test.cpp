/*
 * Decodes strings of terminal input with keyDecoder and compares the events, the bytes left over
 * and the paste state. The decoder itself keeps nothing between calls: the caller puts rest in
 * front of the next bytes and passes pasting back in. settle tells it that no more bytes are
 * coming for now, so outside a paste an unfinished sequence has to be resolved instead of waiting.
 * The last test runs the same random bytes whole and in pieces, through this exchange, and expects
 * equal events.
 */
#include <gtest/gtest.h>

#include <random>

#include "corvane/term/keys.h"

namespace corvane::term {
namespace {

using namespace corvane::screen;

Event K(Key k, Mod m = 0) { return Event{k, 0, m}; }
Event R(char32_t r, Mod m = 0) { return Event{KeyRune, r, m}; }
Event M(MouseKind kind, int x, int y, Mod m = 0) {
  Event e{KeyMouse, 0, m};
  e.Mouse = kind;
  e.X = x;
  e.Y = y;
  return e;
}

struct Case {
  const char* what;
  std::string bytes;
  bool settle;
  std::vector<Event> events;
  std::string rest;
};

TEST(KeyDecoder, Table) {
  const keyDecoder dec(ANSI());
  // Key modifiers are sent as 1 plus a bit set: 5 - 1 = 4 is Ctrl, 3 - 1 = 2 is Alt and 9 - 1 = 8
  // is Meta. Mouse positions count from 1, so 10;5 is column 9, row 4. In the button number 4 is
  // Shift, 16 Ctrl, 32 motion and 64 the wheel: 20 is a left press with Shift and Ctrl. A complete
  // but unknown CSI sequence is dropped whole, while a broken one is read as Alt-[ followed by its
  // other bytes as ordinary input.
  const Case cases[] = {
      {"lone ESC waits", "\33", false, {}, "\33"},
      {"lone ESC settled", "\33", true, {K(KeyEscape)}, ""},
      {"alt x", "\33x", false, {R('x', ModAlt)}, ""},
      {"ESC ESC x", "\33\33x", false, {K(KeyEscape), R('x', ModAlt)}, ""},
      {"ESC [ settled", "\33[", true, {R('[', ModAlt)}, ""},
      {"ESC [ waits", "\33[", false, {}, "\33["},
      {"SS3 up from description", "\33OA", false, {K(KeyUp)}, ""},
      {"CSI up", "\33[A", false, {K(KeyUp)}, ""},
      {"ctrl up", "\33[1;5A", false, {K(KeyUp, ModCtrl)}, ""},
      {"SS3 ctrl up", "\33O5A", false, {K(KeyUp, ModCtrl)}, ""},
      {"shift f1", "\33[1;2P", false, {K(KeyF1, ModShift)}, ""},
      {"back-tab", "\33[Z", false, {K(KeyTab, ModShift)}, ""},
      {"alt delete", "\33[3;3~", false, {K(KeyDelete, ModAlt)}, ""},
      {"ctrl f5", "\33[15;5~", false, {K(KeyF(5), ModCtrl)}, ""},
      {"meta counts as alt", "\33[1;9A", false, {K(KeyUp, ModAlt)}, ""},
      {"unknown number dropped", "\33[99~x", false, {R('x')}, ""},
      {"ESC [ [ B", "\33[[B", false, {K(KeyF(2))}, ""},
      {"ESC [ [ other dropped", "\33[[Zq", false, {R('q')}, ""},
      {"keypad enter", "\33OM", false, {K(KeyEnter)}, ""},
      {"CSI M is no enter", "\33[Mx", false, {R('x')}, ""},
      {"broken CSI", "\33[1\x01", false, {R('[', ModAlt), R('1'), R('a', ModCtrl)}, ""},
      {"mouse press", "\33[<0;10;5M", false, {M(MousePress, 9, 4)}, ""},
      {"mouse release", "\33[<0;10;5m", false, {M(MouseRelease, 9, 4)}, ""},
      {"mouse drag", "\33[<32;10;5M", false, {M(MouseDrag, 9, 4)}, ""},
      {"middle press", "\33[<1;10;5M", false, {M(MouseMiddle, 9, 4)}, ""},
      {"middle release and drag are nothing", "\33[<1;10;5m\33[<33;10;5Mx", false, {R('x')}, ""},
      {"wheel up", "\33[<64;10;5M", false, {M(MouseWheelUp, 9, 4)}, ""},
      {"wheel down", "\33[<65;10;5M", false, {M(MouseWheelDown, 9, 4)}, ""},
      {"ctrl shift press", "\33[<20;1;1M", false, {M(MousePress, 0, 0, ModCtrl | ModShift)}, ""},
      {"right button dropped", "\33[<2;10;5M", false, {}, ""},
      {"column 0 dropped", "\33[<0;0;5M", false, {}, ""},
      {"wheel release dropped", "\33[<64;1;1m", false, {}, ""},
      {"four fields dropped", "\33[<0;1;1;1M", false, {}, ""},
      {"too big dropped", "\33[<0;1048578;1M", false, {}, ""},
      {"byte 0", std::string(1, '\0'), false, {R(' ', ModCtrl)}, ""},
      {"byte 10", "\n", false, {R('j', ModCtrl)}, ""},
      {"byte 13", "\r", false, {K(KeyEnter)}, ""},
      {"byte 31", "\x1f", false, {R('_', ModCtrl)}, ""},
      {"backspaces", "\x08\x7f", false, {K(KeyBackspace), K(KeyBackspace)}, ""},
      {"tab", "\t", false, {K(KeyTab)}, ""},
      {"é whole", "\xc3\xa9", false, {R(U'é')}, ""},
      {"é half waits", "\xc3", false, {}, "\xc3"},
      {"é half settled", "\xc3", true, {R(0xFFFD)}, ""},
      {"invalid byte", "\xff", false, {R(0xFFFD)}, ""},
      {"alt é waits", "\33\xc3", false, {}, "\33\xc3"},
      {"alt é", "\33\xc3\xa9", false, {R(U'é', ModAlt)}, ""},
      {"SS3 waits", "\33O", false, {}, "\33O"},
      {"SS3 unknown is alt O", "\33Oz", false, {R('O', ModAlt), R('z')}, ""},
      {"delete from description", "\33[3~", false, {K(KeyDelete)}, ""},
  };
  for (const Case& c : cases) {
    auto d = dec.decode(c.bytes, c.settle);
    EXPECT_EQ(d.events, c.events) << c.what;
    EXPECT_EQ(d.rest, c.rest) << c.what;
  }
}

// A bracketed paste: its bytes come out as they are, none of them a key.
TEST(KeyDecoder, Paste) {
  const keyDecoder dec(ANSI());
  const Event start = K(KeyPasteStart), end = K(KeyPasteEnd);
  struct PasteCase {
    const char* what;
    std::string bytes;
    bool settle, pasting;  // given: the bytes go on a paste begun before
    std::vector<Event> events;
    std::string rest;
    // What the caller has to pass as pasting with the next bytes.
    bool pastingAfter;
  };
  // Inside a paste only the end marker has a meaning, so even a settled call holds back a tail
  // that may begin it. A cut-off character is released then, but as raw bytes rather than as
  // U+FFFD: E2 82 gives 0x10FFE2 and 0x10FF82, so the pasted bytes can be told exactly. For the
  // same reason a real character from that range comes out as its four bytes.
  const PasteCase cases[] = {
      {"whole",
       "\33[200~a\tb\r\n\33[201~x",
       false,
       false,
       {start, R('a'), R('\t'), R('b'), R('\r'), R('\n'), end, R('x')},
       "",
       false},
      {"keys inside are text",
       "\33[200~\33[A\33x\x7f\33[201~",
       false,
       false,
       {start, R(27), R('['), R('A'), R(27), R('x'), R(127), end},
       "",
       false},
      {"start only", "\33[200~ab", false, false, {start, R('a'), R('b')}, "", true},
      {"start waits", "\33[200", false, false, {}, "\33[200", false},
      {"goes on", "cd\33[201~\r", false, true, {R('c'), R('d'), end, K(KeyEnter)}, "", false},
      {"end marker cut off waits", "q\33[20", false, true, {R('q')}, "\33[20", true},
      {"and waits after a pause", "q\33[20", true, true, {R('q')}, "\33[20", true},
      {"a lone ESC waits too", "\33", true, true, {}, "\33", true},
      {"ESC then more is text", "\33x", false, true, {R(27), R('x')}, "", true},
      {"character cut off waits", "\xe2\x82", false, true, {}, "\xe2\x82", true},
      {"settled as raw bytes", "\xe2\x82", true, true, {R(0x10FFE2), R(0x10FF82)}, "", true},
      {"invalid bytes kept as raw bytes",
       "\xff\xc3\xa9",
       false,
       true,
       {R(0x10FFFF), R(U'é')},
       "",
       true},
      // U+10FFFD: held as its four bytes, as a file holds it.
      {"a raw-range character as its bytes",
       "A\xf4\x8f\xbf\xbd"
       "B",
       false,
       true,
       {R('A'), R(0x10FFF4), R(0x10FF8F), R(0x10FFBF), R(0x10FFBD), R('B')},
       "",
       true},
      {"end alone is no key", "\33[201~z", false, false, {R('z')}, "", false},
  };
  for (const PasteCase& c : cases) {
    auto d = dec.decode(c.bytes, c.settle, c.pasting);
    EXPECT_EQ(d.events, c.events) << c.what;
    EXPECT_EQ(d.rest, c.rest) << c.what;
    EXPECT_EQ(d.pasting, c.pastingAfter) << c.what;
  }
}

// Bytes cut into reads at any points give the same events as the whole.
TEST(KeyDecoder, PiecesGiveTheSameEvents) {
  const keyDecoder dec(ANSI());
  // Paste markers are among the samples, so a paste may open and stay open. A lone Escape and a
  // character cut short, E2, run into whatever sample follows.
  const std::string samples[] = {"\33[1;5A", "\33OA", "\xc3\xa9", "\33[<0;10;5M", "abc", "\33[15;5~", "\33\33x",
                                 "\xe2\x82\xac", "\33[Z", "\r\n", "\33[200~", "\33[201~", "\33",
                                 "\xff\xe2"};
  // A fixed seed gives the same cases in each run.
  std::mt19937 rng(9);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string all;
    for (int k = 0; k < 6; ++k) all += samples[rng() % std::size(samples)];
    const auto whole = dec.decode(all, true).events;
    std::vector<Event> got;
    std::string pending;
    bool pasting = false;
    for (std::size_t at = 0; at < all.size();) {
      // One to four bytes, so cuts fall inside sequences and characters. At the end substr takes
      // what is there, and at may pass the size, which ends the loop.
      const std::size_t n = 1 + rng() % 4;
      pending += all.substr(at, n);
      at += n;
      // Not settled: more bytes may still come, and resolving a tail here would turn the start of
      // a sequence into keys of its own.
      auto d = dec.decode(pending, false, pasting);
      got.insert(got.end(), d.events.begin(), d.events.end());
      // The tail not yet decoded replaces pending; appending it would decode bytes twice.
      pending = d.rest;
      pasting = d.pasting;
    }
    // Now the input is over, so the tail is settled as it was for the whole string.
    auto d = dec.decode(pending, true, pasting);
    got.insert(got.end(), d.events.begin(), d.events.end());
    ASSERT_EQ(got, whole) << testing::PrintToString(all);
  }
}

}  // namespace
}  // namespace corvane::term

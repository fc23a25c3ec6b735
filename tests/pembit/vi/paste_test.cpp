// Pasted text arrives as it was pasted: in insert mode and at the prompt as
// text, never indented, expanded or run as keys; in normal mode put after
// the cursor, never run as commands. One change either way.
#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi::testing {
namespace {

TEST(Paste, AsItCame) {
  static const KeysCase cases[] = {
      // Insert mode: no autoindent on pasted lines, no tab expansion; a line
      // end of any kind breaks the line once.
      {"insert, autoindent and expandtab ignored", {"    x"}, {0, 4},
       U"A{Paste}a\tb\r\n  c\rd\ne{/Paste}{Esc}", {"    xa\tb", "  c", "d", "e"}, {3, 0}, "", "ai et"},
      {"typed keys around a paste", {"    x"}, {0, 4}, U"A1{Paste}\r  2{/Paste}{Enter}3{Esc}",
       {"    x1", "  2", "  3"}, {2, 2}, "", "ai"},
      {"keys inside are text", {"x"}, {0, 0}, U"i{Paste}\x1b\x7f:q\r{/Paste}{Esc}", {"\x1b\x7f:q", "x"},
       {1, 0}},
      {"a count repeats the paste", {"x"}, {0, 0}, U"3i{Paste}ab{/Paste}{Esc}", {"abababx"}, {0, 5}},
      {"a count with keys that move", {"x"}, {0, 0}, U"2i{Paste}a\nb{/Paste}{Left}c{Esc}",
       {"a", "ca", "cbbx"}, {2, 0}},
      {"dot types it again", {"x"}, {0, 0}, U"i{Paste}ab{/Paste}{Esc}.", {"aabbx"}, {0, 2}},
      {"undo takes it all back", {"x"}, {0, 0}, U"i{Paste}a\r\nb{/Paste}c{Esc}u", {"x"}, {0, 0}},
      // Normal mode: put after the cursor as a register would be.
      {"normal mode, characters", {"one"}, {0, 0}, U"{Paste}dd{/Paste}", {"oddne"}, {0, 2}},
      {"normal mode, lines", {"one", "two"}, {0, 1}, U"{Paste}  x\r\ny\n{/Paste}",
       {"one", "  x", "y", "two"}, {1, 2}},
      {"normal mode, undo", {"one"}, {0, 0}, U"{Paste}x\ny{/Paste}u", {"one"}, {0, 0}},
      {"normal mode, dot", {"one"}, {0, 0}, U"{Paste}ab{/Paste}.", {"oababne"}, {0, 4}},
      {"where a motion is wanted, dropped", {"one", "two", "three"}, {0, 0},
       U"d{Paste}jjdd{/Paste}x", {"ne", "two", "three"}, {0, 0}},
      {"where a character is wanted, dropped", {"one"}, {0, 0}, U"r{Paste}xdd{/Paste}", {"one"},
       {0, 0}},
      // The prompt: a pasted Escape or line end does not end the line.
      {"prompt", {"one", "t\x1bo"}, {0, 0}, U"/{Paste}t\x1b{/Paste}{Enter}x", {"one", "\x1bo"},
       {1, 0}},
      {"prompt, a line end inside kept", {"one", "two"}, {0, 0},
       U"/{Paste}t\rw{/Paste}{BS}{BS}w{Enter}x", {"one", "wo"}, {1, 0}},
      {"prompt, one final line end dropped", {"one", "two"}, {0, 0},
       U"/{Paste}tw\r\n{/Paste}{Enter}x", {"one", "wo"}, {1, 0}},
      {"prompt, at the cursor", {"one", "xtwo"}, {0, 0}, U"/w{Left}{Paste}xt{/Paste}{Enter}x", {"one", "two"},
       {1, 0}},
      // Ctrl-V takes a paste as the paste it is.
      {"insert, Ctrl-V then a paste", {"x"}, {0, 0}, U"i{^v}{Paste}a\rb{/Paste}{Esc}", {"a", "bx"},
       {1, 0}},
      {"prompt, Ctrl-V then a paste", {"one", "two"}, {0, 0}, U"/{^v}{Paste}tw\r{/Paste}{Enter}x",
       {"one", "wo"}, {1, 0}},
  };
  runCases(cases);
}

// A command that waits for one key ends as Escape would end it when a paste
// comes instead, and the paste is dropped whole: none of it runs, and the
// key typed after it is a command of its own.
TEST(Paste, NeverAKeyForACommandWaitingForOne) {
  static const KeysCase cases[] = {
      {"register name", {"one", "two"}, {0, 0}, U"\"{Paste}ZQ2dd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"count, register name", {"one", "two"}, {0, 0}, U"2\"{Paste}ZQdd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"register, count", {"one", "two"}, {0, 0}, U"\"a{Paste}2dd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"count", {"one", "two"}, {0, 0}, U"2{Paste}dd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"operator, register name", {"one", "two"}, {0, 0}, U"d\"{Paste}Gx{/Paste}x", {"ne", "two"}, {0, 0}},
      {"yank, register name", {"one", "two"}, {0, 0}, U"y\"{Paste}Gx{/Paste}x", {"ne", "two"}, {0, 0}},
      {"operator, count", {"one", "two"}, {0, 0}, U"d2{Paste}j{/Paste}x", {"ne", "two"}, {0, 0}},
      {"operator, motion", {"one", "two"}, {0, 0}, U"c{Paste}wxy{/Paste}x", {"ne", "two"}, {0, 0}},
      {"r", {"one", "two"}, {0, 0}, U"r{Paste}xdd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"r, Ctrl-V", {"one", "two"}, {0, 0}, U"r{^v}{Paste}xdd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"f", {"one", "two"}, {0, 0}, U"f{Paste}edd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"t", {"one", "two"}, {0, 0}, U"t{Paste}edd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"m", {"one", "two"}, {0, 0}, U"m{Paste}add{/Paste}x", {"ne", "two"}, {0, 0}},
      {"mark jump", {"one", "two"}, {0, 0}, U"ma'{Paste}add{/Paste}x", {"ne", "two"}, {0, 0}},
      {"Z", {"one", "two"}, {0, 0}, U"Z{Paste}Qdd{/Paste}x", {"ne", "two"}, {0, 0}},
      {"g", {"one", "two"}, {0, 0}, U"jg{Paste}gdd{/Paste}x", {"one", "wo"}, {1, 0}},
      // Repeated, the cancelled command stays cancelled.
      {"dot after a put", {"one", "two"}, {0, 0}, U"{Paste}ab{/Paste}d{Paste}dd{/Paste}.",
       {"oababne", "two"}, {0, 4}},
  };
  runCases(cases);
}

// A middle-click pastes the primary selection as a bracketed paste would:
// after the cursor in normal mode, at it in insert mode, one change; with no
// helper to read it, nothing happens (the terminal's Shift+middle-click
// pastes then).
class Selection : public FakeClipboard {
 public:
  std::optional<Result<std::string>> primary;
  std::optional<Result<std::string>> GetPrimary() override { return primary; }
};

TEST(Paste, AMiddleClickPastesTheSelection) {
  using namespace corvane::screen;
  Event middle{KeyMouse};
  middle.Mouse = MouseMiddle;
  middle.X = 30;
  const struct {
    const char* name;
    std::optional<Result<std::string>> primary;
    std::u32string before, after;  // keys around the click
    Text want;
    pos cur;
    std::string msg = "";
  } cases[] = {
      {"normal mode: after the cursor", Result<std::string>("xy"), U"", U"", {"oxyne"}, {0, 2}},
      {"lines", Result<std::string>("a\nb\n"), U"", U"", {"one", "a", "b"}, {1, 0}},
      {"then undo", Result<std::string>("xy"), U"", U"u", {"one"}, {0, 0}},
      {"insert mode: at the cursor, as text",
       Result<std::string>("x\ty"),
       U"a",
       U"z{Esc}",
       {"ox\tyzne"},
       {0, 4}},
      {"no helper: nothing", std::nullopt, U"", U"", {"one"}, {0, 0}},
      {"nothing selected", Result<std::string>(""), U"", U"", {"one"}, {0, 0}},
      {"a failing helper says so",
       Result<std::string>(std::unexpected(Error("xclip: exit status 1"))),
       U"",
       U"",
       {"one"},
       {0, 0},
       "xclip: exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    Selection clip;
    clip.primary = c.primary;
    s.e.ses.registers.clip = &clip;
    s.load({"one"}, {0, 0});
    for (const auto& ev : eventsFor(c.before)) s.scr.input.push_back(ev);
    s.scr.input.push_back(middle);
    s.type(c.after);
    EXPECT_EQ(s.text(), c.want);
    EXPECT_EQ(s.e.view.cur, c.cur) << s.e.view.cur.col;
    EXPECT_EQ(s.e.ses.message.msg, c.msg);
  }
}

}  // namespace
}  // namespace pembit::vi::testing

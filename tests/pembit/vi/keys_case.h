// Runs typed keys through the real command loop on a fake screen and
// compares the text, the cursor and the message with what a case expects.
//
// Keys are written as the characters they type, with names in braces for the
// others: {Esc} {Enter} {Tab} {BS} {Del} {Left} {Right} {Up} {Down} {Home}
// {End} {PgUp} {PgDn} {Ins} {F5}, {^x} for Ctrl with x, and {{ for a brace;
// {Paste} and {/Paste} around pasted text; {S-Tab} for Shift with Tab.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "pembit/core/fake_screen.h"
#include "pembit/text/testing.h"
#include "pembit/vi/vi_commands.h"

namespace pembit::vi::testing {

using Text = std::vector<std::string>;

inline std::vector<corvane::screen::Event> eventsFor(std::u32string_view keys) {
  using namespace corvane::screen;
  static const std::pair<std::u32string_view, Key> names[] = {
      {U"Esc", KeyEscape},    {U"Enter", KeyEnter}, {U"Tab", KeyTab},     {U"BS", KeyBackspace},
      {U"Del", KeyDelete},    {U"Left", KeyLeft},   {U"Right", KeyRight}, {U"Up", KeyUp},
      {U"Down", KeyDown},     {U"Home", KeyHome},   {U"End", KeyEnd},     {U"PgUp", KeyPageUp},
      {U"PgDn", KeyPageDown}, {U"Ins", KeyInsert},  {U"F5", KeyF(5)},
      // A terminal's bracketed paste: what lies between is pasted text.
      {U"Paste", KeyPasteStart}, {U"/Paste", KeyPasteEnd},
  };
  std::vector<Event> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != U'{') {
      out.push_back(Event{KeyRune, keys[i]});
      continue;
    }
    if (i + 1 < keys.size() && keys[i + 1] == U'{') {
      out.push_back(Event{KeyRune, U'{'});
      ++i;
      continue;
    }
    const std::size_t close = keys.find(U'}', i);
    const std::u32string_view name = keys.substr(i + 1, close - i - 1);
    i = close;
    if (name.size() == 2 && name[0] == U'^') {
      out.push_back(Event{KeyRune, name[1], ModCtrl});
      continue;
    }
    if (name == U"S-Tab") {
      out.push_back(Event{KeyTab, 0, ModShift});
      continue;
    }
    bool found = false;
    for (const auto& [n, k] : names)
      if (n == name) out.push_back(Event{k}), found = true;
    if (!found) ADD_FAILURE() << "unknown key name " << toUTF8(name);
  }
  return out;
}

// Options as words: "ai" "et" "sw=4" "ts=4".
inline void setOptions(sessionOptions& o, const std::string& words) {
  std::istringstream in(words);
  for (std::string w; in >> w;) {
    if (w == "ai")
      o.autoIndent = true;
    else if (w == "et")
      o.expandTab = true;
    else if (w.starts_with("sw="))
      o.shiftWidth = std::stol(w.substr(3));
    else if (w.starts_with("ts="))
      o.tabStop = std::stol(w.substr(3));
    else
      ADD_FAILURE() << "unknown option " << w;
  }
}

struct KeysCase {
  const char* name;
  Text start;
  pos cur;
  std::u32string keys;
  Text want;
  pos wantCur;
  std::string msg = "";
  std::string opts = "";
};

// An editor with the vi commands on a fake screen.
struct Session {
  explicit Session(int cols = 40, int rows = 10) : scr(cols, rows) {
    e.scr = &scr;
    e.cmds = &cmds;
  }
  void load(const Text& text, pos at = {}) {
    std::vector<Line> lines;
    for (const auto& t : text) lines.emplace_back(fromUTF8(t));
    e.loadReset(lines);
    e.view.cur = at;
  }
  // Types the keys and runs the loop until they run out.
  void type(std::u32string_view keys) {
    for (const auto& ev : eventsFor(keys)) scr.input.push_back(ev);
    const Status st = e.Run();
    ASSERT_FALSE(st);
    ASSERT_TRUE(st.error().endOfInput) << st.error().message;
  }
  // Runs one command from keys put in the queue, as "." does: no frame is
  // drawn, so a test of a huge text does not pay for drawing it.
  void command(std::u32string_view keys) {
    e.ses.input.queue.clear();
    for (const auto& ev : eventsFor(keys))
      for (Code c : corvane::screen::CodesOf(ev)) e.ses.input.queue.push_back(c);
    e.command();
    EXPECT_TRUE(e.ses.input.queue.empty());
  }
  Text text() const { return pembit::textOf(e.lines()); }

  FakeScreen scr;
  ViCommands cmds;
  Editor e;
};

inline void runCases(std::span<const KeysCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    setOptions(s.e.ses.opt, c.opts);
    s.load(c.start, c.cur);
    s.type(c.keys);
    EXPECT_EQ(s.text(), c.want);
    EXPECT_EQ(s.e.view.cur, c.wantCur) << "cursor " << s.e.view.cur.line << "," << s.e.view.cur.col;
    EXPECT_EQ(s.e.ses.message.msg, c.msg);
  }
}

}  // namespace pembit::vi::testing

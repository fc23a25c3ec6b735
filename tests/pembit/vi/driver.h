// Drives the motion, scroll and mouse functions through the real command loop
// on the fake screen, with a small stand-in for the normal-mode table: motion
// keys move the cursor, the scroll keys scroll, "m" sets a mark, and "d", "c"
// or "y" followed by a motion key records what the motion gives an operator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pembit/core/editor.h"
#include "pembit/core/fake_screen.h"
#include "pembit/text/testing.h"
#include "pembit/vi/motion.h"
#include "pembit/vi/mouse.h"
#include "pembit/vi/scroll.h"

namespace pembit::vi::testing {

using namespace corvane::screen;

// The cursor in sample text.
inline constexpr std::string_view kCursor = "‸";

// Text with the cursor marked by kCursor; lines separated by "\n".
struct marked {
  std::vector<Line> lines;
  pos cur;
};

inline marked parseMarked(std::string_view text) {
  marked m;
  std::int64_t line = 0;
  std::string cur;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      m.lines.push_back(Line(fromUTF8(cur)));
      cur.clear();
      ++line;
    } else if (text.substr(i, kCursor.size()) == kCursor) {
      m.cur = {line, static_cast<std::int64_t>(fromUTF8(cur).size())};
      i += kCursor.size() - 1;
    } else {
      cur += text[i];
    }
  }
  return m;
}

// The buffer's text with the marker at `at`.
inline std::string showAt(const Editor& e, pos at) {
  std::string out;
  for (std::int64_t i = 0; i < e.lineCount(); ++i) {
    if (i) out += '\n';
    const std::u32string l = e.line(i).str();
    if (i != at.line) {
      out += toUTF8(l);
      continue;
    }
    const auto split =
        static_cast<std::size_t>(std::clamp<std::int64_t>(at.col, 0, static_cast<std::int64_t>(l.size())));
    out += toUTF8(std::u32string_view(l).substr(0, split));
    out += kCursor;
    out += toUTF8(std::u32string_view(l).substr(split));
  }
  return out;
}
inline std::string showCursor(const Editor& e) {
  return showAt(e, e.view.cur);
}

inline Event mouseEvent(MouseKind kind, int x, int y) {
  Event ev{KeyMouse};
  ev.Mouse = kind;
  ev.X = x;
  ev.Y = y;
  return ev;
}

inline std::optional<Event> mouseNamed(std::string_view name) {
  if (name == "wheelup") return mouseEvent(MouseWheelUp, 0, 0);
  if (name == "wheeldown") return mouseEvent(MouseWheelDown, 0, 0);
  static constexpr std::pair<std::string_view, MouseKind> kKinds[] = {
      {"press:", MousePress}, {"drag:", MouseDrag}, {"release:", MouseRelease}};
  for (const auto& [prefix, kind] : kKinds) {
    if (!name.starts_with(prefix)) continue;
    int x = 0, y = 0;
    if (std::sscanf(std::string(name.substr(prefix.size())).c_str(), "%d,%d", &x, &y) != 2)
      return std::nullopt;
    return mouseEvent(kind, x, y);
  }
  return std::nullopt;
}

// Keys as typed: characters, "<Name>" for special keys, "<C-x>" for Ctrl with
// a letter, and mouse events "<press:X,Y>", "<drag:X,Y>", "<release:X,Y>",
// "<wheelup>", "<wheeldown>".
inline std::vector<Event> keyEvents(std::string_view keys) {
  struct named {
    std::string_view name;
    Key key;
  };
  static constexpr named kNames[] = {
      {"Esc", KeyEscape}, {"CR", KeyEnter},  {"BS", KeyBackspace},  {"Tab", KeyTab},
      {"Up", KeyUp},      {"Down", KeyDown}, {"Left", KeyLeft},     {"Right", KeyRight},
      {"Home", KeyHome},  {"End", KeyEnd},   {"PageUp", KeyPageUp}, {"PageDown", KeyPageDown},
  };
  std::vector<Event> out;
  const std::u32string text = fromUTF8(keys);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'<') {
      const std::size_t end = text.find(U'>', i);
      if (end != std::u32string::npos && end > i + 1) {
        const std::string name = toUTF8(text.substr(i + 1, end - i - 1));
        std::optional<Event> ev = mouseNamed(name);
        if (name.size() == 3 && name.starts_with("C-"))
          ev = Event{KeyRune, static_cast<char32_t>(name[2]), ModCtrl};
        for (const named& n : kNames)
          if (n.name == name) ev = Event{n.key};
        if (ev) {
          out.push_back(*ev);
          i = end;
          continue;
        }
      }
    }
    out.push_back(Event{KeyRune, text[i]});
  }
  return out;
}

struct StandIn : Commands {
  // What the last motion after "d", "c" or "y" gave.
  std::optional<motionResult> opMotion;

  bool normal(Editor& e, Code k, std::int64_t count, char32_t) override {
    const std::int64_t n = count > 0 ? count : 1;
    if (isMotion(k)) {
      const motionResult r = motion(e, k, count, 0);
      if (r.ok) moveTo(e, r);
    } else if (k == U'd' || k == U'c' || k == U'y') {
      opMotion = motion(e, e.key(), count, static_cast<char32_t>(k));
    } else if (k == U'm') {
      const Code name = e.key();
      if (name >= U'a' && name <= U'z')
        e.doc().marks[static_cast<char32_t>(name)] = {e.doc().buf.id(e.view.cur.line), e.view.cur.col};
    } else if (k == CodeCtrl + 'f' || k == codeOf(KeyPageDown)) {
      scrollPages(e, n);
    } else if (k == CodeCtrl + 'b' || k == codeOf(KeyPageUp)) {
      scrollPages(e, -n);
    } else if (k == CodeCtrl + 'd') {
      scrollHalf(e, count, 1);
    } else if (k == CodeCtrl + 'u') {
      scrollHalf(e, count, -1);
    } else if (k == CodeCtrl + 'e') {
      scrollLines(e, n);
    } else if (k == CodeCtrl + 'y') {
      scrollLines(e, -n);
    }
    return false;
  }
  void mouse(Editor& e, const Event& ev) override { vi::mouse(e, ev); }
};

// An editor on a fake screen of `cols` x `rows` with the stand-in commands.
struct Driven {
  explicit Driven(std::string_view text, int cols = 40, int rows = 10) : scr(cols, rows) {
    e.scr = &scr;
    e.cmds = &cmds;
    const marked m = parseMarked(text);
    e.loadReset(m.lines);
    e.view.cur = m.cur;
    e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
  }
  // Types the keys and runs the command loop until they are used up.
  void type(std::string_view keys) {
    for (const Event& ev : keyEvents(keys)) scr.input.push_back(ev);
    run();
  }
  void run() {
    const Status s = e.Run();
    ASSERT_FALSE(s);
    ASSERT_TRUE(s.error().endOfInput) << s.error().message;
  }
  std::string shown() const { return showCursor(e); }

  FakeScreen scr;
  StandIn cmds;
  Editor e;
};

}  // namespace pembit::vi::testing

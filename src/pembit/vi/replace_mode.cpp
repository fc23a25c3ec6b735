#include "pembit/vi/replace_mode.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pembit/text/graphemes.h"
#include "pembit/vi/insert.h"
#include "pembit/vi/motion.h"
#include "pembit/vi/operators.h"

namespace pembit::vi {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::CodePasteEnd;
using corvane::screen::CodePasteStart;
using corvane::screen::CodeRune;
using corvane::screen::CodeTab;

namespace {

constexpr Code kCtrlV = CodeCtrl + U'v';

// One replacement's typing: each step remembers what it covered, so that
// Backspace can put it back.
class replacer {
 public:
  explicit replacer(Editor& e) : e_(e) {}

  void type(char32_t c) {
    const Line l = e_.line(e_.view.cur.line);
    const auto col = static_cast<std::size_t>(
        std::clamp<CharIndex>(e_.view.cur.col, 0, static_cast<std::int64_t>(l.size())));
    const std::u32string_view one(&c, 1);
    if (col < l.size()) {
      // The character takes the place of the whole cluster, marks and all.
      const auto end = static_cast<std::size_t>(clusterEnd(l, static_cast<CharIndex>(col)));
      steps_.push_back(step{l.substr(col, end).str(), false});
      e_.setLine(e_.view.cur.line, l.replace(col, end, one));
    } else {
      steps_.push_back(step{std::nullopt, false});
      e_.setLine(e_.view.cur.line, l.replace(col, col, one));
    }
    e_.view.cur.col = static_cast<std::int64_t>(col + 1);
  }

  // A line end goes in without taking a character's place.
  void newLine() {
    const Line l = e_.line(e_.view.cur.line);
    const auto col = static_cast<std::size_t>(
        std::clamp<CharIndex>(e_.view.cur.col, 0, static_cast<std::int64_t>(l.size())));
    const Line two[] = {l.substr(0, col), l.substr(col, l.size())};
    e_.replaceLines(e_.view.cur.line, e_.view.cur.line + 1, two);
    e_.view.cur = {e_.view.cur.line + 1, 0};
    steps_.push_back(step{std::nullopt, true});
  }

  // Takes the last step back; before the first, only moves left.
  void backspace() {
    if (steps_.empty()) {
      if (e_.view.cur.col > 0) --e_.view.cur.col;
      return;
    }
    const step s = steps_.back();
    steps_.pop_back();
    if (s.lineBreak) {
      const Line above = e_.line(e_.view.cur.line - 1);
      const Line both[] = {above, e_.line(e_.view.cur.line)};
      const Line joined = Line::concat(both);
      e_.replaceLines(e_.view.cur.line - 1, e_.view.cur.line + 1, {&joined, 1});
      e_.view.cur = {e_.view.cur.line - 1, static_cast<std::int64_t>(above.size())};
      return;
    }
    const Line l = e_.line(e_.view.cur.line);
    const auto col = static_cast<std::size_t>(e_.view.cur.col - 1);
    if (s.covered) {
      e_.setLine(e_.view.cur.line, l.replace(col, col + 1, *s.covered));
    } else {
      e_.setLine(e_.view.cur.line, l.replace(col, col + 1, U""));
    }
    e_.view.cur.col = static_cast<std::int64_t>(col);
  }

  // Text without line ends over the characters from the cursor, in one
  // change of the line.
  void over(std::u32string_view t) {
    const Line l = e_.line(e_.view.cur.line);
    const auto col = static_cast<std::size_t>(
        std::clamp<CharIndex>(e_.view.cur.col, 0, static_cast<std::int64_t>(l.size())));
    const auto end = static_cast<std::size_t>(
        clustersAfter(l, static_cast<CharIndex>(col), static_cast<std::int64_t>(t.size())));
    e_.setLine(e_.view.cur.line, l.replace(col, end, t));
    e_.view.cur.col = static_cast<std::int64_t>(col + t.size());
  }

  void text(std::u32string_view t) {
    for (char32_t c : t) c == U'\n' ? newLine() : type(c);
  }

  // One key of the replacement (Ctrl-V and pastes are read by the caller).
  void key(Code k) {
    if (k == CodeEnter || k == CodeCtrl + U'j') return newLine();
    if (k == CodeBackspace || k == CodeCtrl + U'h') return backspace();
    if (k == CodeTab) return type(U'\t');
    if (typesItself(k)) type(static_cast<char32_t>(k));
    // Keys that move or edit otherwise have no meaning here.
  }

 private:
  struct step {
    std::optional<std::u32string> covered;  // none: typed past the line's end
    bool lineBreak;
  };
  Editor& e_;
  std::vector<step> steps_;
};

}  // namespace

void replaceMode(Editor& e, std::int64_t count) {
  e.ses.inserting = true;
  e.ses.replacing = true;
  struct Done {
    Editor& e;
    ~Done() { e.ses.inserting = e.ses.replacing = false; }
  } done{e};
  replacer r(e);
  // What was typed, as text (a Backspace takes back the last character), for
  // the count's further copies.
  std::u32string typed;
  for (;;) {
    // Not moved by the mouse: what Backspace gives back is where it was typed.
    Code k = e.textKey();
    if (k == CodeEscape) break;
    if (k == kCtrlV && (k = e.textKey()) != CodePasteStart) {
      if (auto c = CodeRune(k)) {
        r.type(*c);
        typed.push_back(*c);
      }
    } else if (k == CodePasteStart) {
      const std::u32string text = e.pasted();
      r.text(text);
      typed += text;
    } else {
      r.key(k);
      if (k == CodeBackspace || k == CodeCtrl + U'h') {
        if (!typed.empty()) typed.pop_back();
      } else if (k == CodeEnter || k == CodeCtrl + U'j') {
        typed.push_back(U'\n');
      } else if (k == CodeTab) {
        typed.push_back(U'\t');
      } else if (typesItself(k)) {
        typed.push_back(static_cast<char32_t>(k));
      }
    }
  }
  if (count > 1 && !typed.empty()) {
    // Copies that would grow too large are left out, with one message; text
    // with line ends is typed a copy at a time, and so held to fewer.
    const bool lines = typed.find(U'\n') != std::u32string::npos;
    const auto most = static_cast<std::int64_t>(
        (lines ? static_cast<std::size_t>(kMaxReplayed) : kMaxText) / typed.size());
    const std::int64_t copies = std::min(count - 1, most);
    if (copies < count - 1) e.setMsg(kTextTooLong, true);
    if (!lines) {
      std::u32string all;
      all.reserve(typed.size() * static_cast<std::size_t>(copies));
      for (std::int64_t i = 0; i < copies; ++i) all += typed;
      r.over(all);
    } else {
      for (std::int64_t i = 0; i < copies; ++i) r.text(typed);
    }
  }
  if (e.view.cur.col > 0) --e.view.cur.col;
  e.view.wantEnd = false;
  e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
}

}  // namespace pembit::vi

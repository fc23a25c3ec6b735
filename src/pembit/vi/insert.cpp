#include "pembit/vi/insert.h"

#include <algorithm>

#include "pembit/text/graphemes.h"
#include "pembit/vi/motion.h"
#include "pembit/vi/operators.h"

namespace pembit::vi {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::codeOf;
using corvane::screen::CodeRune;
using corvane::screen::CodeTab;

namespace {

constexpr Code kCtrlV = CodeCtrl + U'v';
using corvane::screen::CodePasteEnd;
using corvane::screen::CodePasteStart;

// The recorded codes of a paste that starts at keys[i]: its text and the
// index of its end marker (or of the last code when it has none).
std::pair<std::u32string, std::size_t> pasteAt(std::span<const Code> keys, std::size_t i) {
  std::size_t end = i + 1;
  while (end < keys.size() && keys[end] != CodePasteEnd) ++end;
  return {pastedText(keys.subspan(i + 1, end - i - 1)), std::min(end, keys.size() - 1)};
}

// Pasted text goes in as it came: no indent, no tab expansion, in one piece.
void insertPasted(Editor& e, std::u32string_view text) {
  e.view.cur = insertText(e, e.view.cur, text);
}

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}
CharIndex lenOf(const Line& l) {
  return static_cast<std::int64_t>(l.size());
}

// The cursor's line with the characters from..to removed; the cursor goes to `from`.
void removeChars(Editor& e, CharIndex from, CharIndex to) {
  const Line l = e.line(e.view.cur.line);
  e.setLine(e.view.cur.line, l.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to), U""));
  e.view.cur.col = from;
}

void breakLine(Editor& e) {
  const Line l = e.line(e.view.cur.line);
  const auto col = static_cast<std::size_t>(std::min(e.view.cur.col, lenOf(l)));
  const Line indent = e.ses.opt.autoIndent ? l.substr(0, indentLen(l)) : Line();
  const Line below[] = {indent, l.substr(col, l.size())};
  const Line two[] = {l.substr(0, col), Line::concat(below)};
  e.replaceLines(e.view.cur.line, e.view.cur.line + 1, two);
  e.view.cur = {e.view.cur.line + 1, lenOf(indent)};
}

void tab(Editor& e) {
  if (!e.ses.opt.expandTab) {
    insertRune(e, U'\t');
    return;
  }
  const CellIndex at = screenColOf(e, e.view.cur.line, e.view.cur.col);
  const std::int64_t ts = std::max(e.ses.opt.tabStop, std::int64_t{1});
  for (std::int64_t n = ts - at % ts; n > 0; --n) insertRune(e, U' ');
}

void backspace(Editor& e) {
  if (e.view.cur.col > 0) {
    removeChars(e, e.view.cur.col - 1, e.view.cur.col);
    return;
  }
  if (e.view.cur.line == 0) return;
  const Line above = e.line(e.view.cur.line - 1);
  const Line both[] = {above, e.line(e.view.cur.line)};
  const Line joined = Line::concat(both);
  e.replaceLines(e.view.cur.line - 1, e.view.cur.line + 1, {&joined, 1});
  e.view.cur = {e.view.cur.line - 1, lenOf(above)};
}

void deleteUnder(Editor& e) {
  if (e.view.cur.col < lenOf(e.line(e.view.cur.line))) removeChars(e, e.view.cur.col, e.view.cur.col + 1);
}

void deleteWord(Editor& e) {
  const Line l = e.line(e.view.cur.line);
  CharIndex i = std::min(e.view.cur.col, lenOf(l));
  const CharIndex end = i;
  auto at = [&](std::int64_t k) { return l[static_cast<std::size_t>(k)]; };
  while (i > 0 && isBlank(at(i - 1))) --i;
  if (i > 0) {
    const bool word = isWordChar(at(i - 1));
    while (i > 0 && !isBlank(at(i - 1)) && isWordChar(at(i - 1)) == word) --i;
  }
  if (i < end) removeChars(e, i, end);
}

void deleteToStart(Editor& e) {
  if (e.view.cur.col > 0) removeChars(e, 0, std::min(e.view.cur.col, lenOf(e.line(e.view.cur.line))));
}

void left(Editor& e) {
  if (e.view.cur.col > 0) --e.view.cur.col;
}
void right(Editor& e) {
  if (e.view.cur.col < lenOf(e.line(e.view.cur.line))) ++e.view.cur.col;
}
void home(Editor& e) {
  e.view.cur.col = 0;
}
void end(Editor& e) {
  e.view.cur.col = lenOf(e.line(e.view.cur.line));
}
void up(Editor& e) {
  if (e.view.cur.line == 0) return;
  --e.view.cur.line;
  e.view.cur.col = std::min(e.view.cur.col, lenOf(e.line(e.view.cur.line)));
}
void down(Editor& e) {
  if (e.view.cur.line + 1 >= e.lineCount()) return;
  ++e.view.cur.line;
  e.view.cur.col = std::min(e.view.cur.col, lenOf(e.line(e.view.cur.line)));
}

struct insertEntry {
  Code key;
  void (*run)(Editor&);
};

// Keys that edit or move; every other key types its character, if it has one.
constexpr insertEntry kInsertKeys[] = {
    {CodeEnter, breakLine},
    {CodeCtrl + U'j', breakLine},
    {CodeTab, tab},
    {CodeBackspace, backspace},
    {CodeCtrl + U'h', backspace},
    {codeOf(corvane::screen::KeyDelete), deleteUnder},
    {CodeCtrl + U'w', deleteWord},
    {CodeCtrl + U'u', deleteToStart},
    {codeOf(corvane::screen::KeyLeft), left},
    {codeOf(corvane::screen::KeyRight), right},
    {codeOf(corvane::screen::KeyHome), home},
    {codeOf(corvane::screen::KeyEnd), end},
    {codeOf(corvane::screen::KeyUp), up},
    {codeOf(corvane::screen::KeyDown), down},
};


// Feeds recorded keys again, as typed.
void replay(Editor& e, std::span<const Code> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kCtrlV && i + 1 < keys.size()) {
      if (auto r = CodeRune(keys[++i])) insertRune(e, *r);
    } else if (keys[i] == CodePasteStart) {
      auto [text, end] = pasteAt(keys, i);
      insertPasted(e, text);
      i = end;
    } else {
      insertKey(e, keys[i]);
    }
  }
}

}  // namespace

void insertRune(Editor& e, char32_t r) {
  insertRunes(e, std::u32string_view(&r, 1));
}

void insertRunes(Editor& e, std::u32string_view text) {
  const Line l = e.line(e.view.cur.line);
  const auto col = static_cast<std::size_t>(std::clamp<CharIndex>(e.view.cur.col, 0, lenOf(l)));
  e.setLine(e.view.cur.line, l.replace(col, col, text));
  e.view.cur.col = static_cast<std::int64_t>(col + text.size());
}

void insertKey(Editor& e, Code k) {
  for (const auto& entry : kInsertKeys) {
    if (entry.key == k) {
      entry.run(e);
      return;
    }
  }
  if (auto r = CodeRune(k)) insertRune(e, *r);
}

void openLine(Editor& e, bool above) {
  Line indent;
  if (e.ses.opt.autoIndent) {
    const Line l = e.line(e.view.cur.line);
    indent = l.substr(0, indentLen(l));
  }
  const LineIndex at = above ? e.view.cur.line : e.view.cur.line + 1;
  e.replaceLines(at, at, {&indent, 1});
  e.view.cur = {at, lenOf(indent)};
}

typed typedText(const Editor& e, std::span<const Code> keys) {
  typed t;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Code k = keys[i];
    if (k == kCtrlV) {
      const auto r = i + 1 < keys.size() ? CodeRune(keys[i + 1]) : std::nullopt;
      if (!r) return {};
      t.text.push_back(*r);
      ++i;
    } else if (k == CodePasteStart) {
      auto [text, end] = pasteAt(keys, i);
      t.text += text;
      i = end;
    } else if ((k == CodeEnter || k == CodeCtrl + U'j') && !e.ses.opt.autoIndent) {
      t.text.push_back(U'\n');
    } else if (k == CodeTab && !e.ses.opt.expandTab) {
      t.text.push_back(U'\t');
    } else if (k >= 32 && k <= 0x10FFFF) {
      t.text.push_back(static_cast<char32_t>(k));
    } else {
      return {};
    }
  }
  t.plain = true;
  return t;
}

void insert(Editor& e, std::int64_t count, char32_t kind) {
  const bool open = kind == U'o' || kind == U'O';
  if (open) openLine(e, kind == U'O');
  e.ses.inserting = true;
  struct Done {
    Editor& e;
    ~Done() { e.ses.inserting = false; }
  } done{e};
  auto& rec = e.ses.input.insertRec;
  rec.clear();
  for (;;) {
    Code k = e.keyMouse();
    if (k == CodeEscape) break;
    // Ctrl-V before a paste takes it as the paste it is.
    if (k == kCtrlV && (k = e.textKey()) != CodePasteStart) {
      rec.insert(rec.end(), {kCtrlV, k});
      if (auto r = CodeRune(k)) insertRune(e, *r);
    } else if (k == CodePasteStart) {
      const std::u32string text = e.pasted();
      rec.push_back(CodePasteStart);
      rec.insert(rec.end(), text.begin(), text.end());
      rec.push_back(CodePasteEnd);
      insertPasted(e, text);
    } else if (typesItself(k)) {
      // Characters that arrived together go in as one change of the line.
      std::u32string run(1, static_cast<char32_t>(k));
      rec.push_back(k);
      while (const auto next = e.readyKey(typesItself)) {
        rec.push_back(*next);
        run.push_back(static_cast<char32_t>(*next));
      }
      insertRunes(e, run);
    } else {
      rec.push_back(k);
      insertKey(e, k);
    }
  }

  // The insertion itself stays; only repetitions that would grow too large
  // are dropped, with one message.
  bool refused = false;
  const auto recorded = static_cast<std::int64_t>(rec.size());
  const std::int64_t perCopy = recorded + (open ? 1 : 0);
  if (count > 1 && perCopy > 0 && count > static_cast<std::int64_t>(kMaxText) / perCopy) {
    e.setMsg(kTextTooLong, true);
    refused = true;
    count = 1;
  }
  if (count > 1 && !(open && e.ses.opt.autoIndent)) {
    if (typed t = typedText(e, rec); t.plain) {
      std::u32string one = open ? U"\n" + t.text : std::move(t.text);
      std::u32string all;
      all.reserve(one.size() * static_cast<std::size_t>(count - 1));
      for (std::int64_t i = 1; i < count; ++i) all += one;
      e.view.cur = insertText(e, e.view.cur, std::u32string_view(all));
      count = 1;
    }
  }
  if (count > 1 && recorded > 0 && count > kMaxReplayed / recorded) {
    if (!refused) e.setMsg(kTextTooLong, true);
    count = 1;
  }
  for (std::int64_t i = 1; i < count; ++i) {
    if (open) openLine(e, false);
    replay(e, rec);
  }

  e.view.cur.col = clustersBefore(e.line(e.view.cur.line), e.view.cur.col, 1);
  e.view.wantEnd = false;
  e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
}

}  // namespace pembit::vi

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
  // For a start marker at 0, "ab" and an end marker at 3, this yields "ab" and 3. With no end
  // marker the scan stops at keys.size() and the index is pulled back to the last code, so the
  // callers' own ++i still ends their loops.
  std::size_t end = i + 1;
  while (end < keys.size() && keys[end] != CodePasteEnd) ++end;
  return {pastedText(keys.subspan(i + 1, end - i - 1)), std::min(end, keys.size() - 1)};
}

// Pasted text goes in as it came: no indent, no tab expansion, in one piece.
void insertPasted(Editor& e, std::u32string_view text) {
  e.ses.insertion.autoIndented.reset();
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
  // Nothing is clamped here: callers pass from <= to <= the line's length.
  const Line l = e.line(e.view.cur.line);
  e.setLine(e.view.cur.line, l.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to), U""));
  e.view.cur.col = from;
}

// The indent a line opened below or above the cursor's gets: after «^»
// Ctrl-D the one the cursor's line had before, else the cursor's line's.
Line nextIndent(Editor& e, const Line& from) {
  insertMemory& m = e.ses.insertion;
  Line indent;
  if (e.ses.opt.autoIndent) indent = m.nextIndent ? *m.nextIndent : from.substr(0, indentLen(from));
  m.nextIndent.reset();
  return indent;
}

// Whether the cursor's line holds only the indent autoindent gave it.
bool untouchedIndent(const Editor& e) {
  const insertMemory& m = e.ses.insertion;
  if (!m.autoIndented || e.doc().buf.id(e.view.cur.line) != *m.autoIndented) return false;
  const Line l = e.line(e.view.cur.line);
  return !l.empty() && indentLen(l) == l.size();
}

// After a line was opened with `indent` at the cursor, nothing typed on it yet.
void markIndented(Editor& e, const Line& indent) {
  insertMemory& m = e.ses.insertion;
  m.autoIndented.reset();
  if (!indent.empty() && lenOf(e.line(e.view.cur.line)) == lenOf(indent))
    m.autoIndented = e.doc().buf.id(e.view.cur.line);
}

void breakLine(Editor& e) {
  const Line l = e.line(e.view.cur.line);
  const auto col = static_cast<std::size_t>(std::min(e.view.cur.col, lenOf(l)));
  const Line indent = nextIndent(e, l);
  const Line below[] = {indent, l.substr(col, l.size())};
  // A line left with only the indent autoindent gave it is left empty.
  const Line two[] = {untouchedIndent(e) ? Line() : l.substr(0, col), Line::concat(below)};
  e.replaceLines(e.view.cur.line, e.view.cur.line + 1, two);
  e.view.cur = {e.view.cur.line + 1, lenOf(indent)};
  markIndented(e, indent);
}

// The width on screen of a line's indent.
std::int64_t indentWidth(const Editor& e, const Line& l) {
  const std::int64_t tab = std::max(e.ses.opt.tabStop, std::int64_t{1});
  std::int64_t width = 0;
  for (std::size_t k = 0; k < indentLen(l); ++k) width = l[k] == U'\t' ? (width / tab + 1) * tab : width + 1;
  return width;
}

// Makes the cursor's line's indent `width` columns wide, in tabs and spaces
// as the options ask; the cursor stays on its character.
void setIndentWidth(Editor& e, std::int64_t width) {
  const Line l = e.line(e.view.cur.line);
  const std::int64_t tab = std::max(e.ses.opt.tabStop, std::int64_t{1});
  std::u32string s;
  if (!e.ses.opt.expandTab) s.append(static_cast<std::size_t>(width / tab), U'\t');
  s.append(static_cast<std::size_t>(e.ses.opt.expandTab ? width : width % tab), U' ');
  const auto k = static_cast<std::int64_t>(indentLen(l));
  const CharIndex col = std::min(e.view.cur.col, lenOf(l));
  e.setLine(e.view.cur.line, l.replace(0, static_cast<std::size_t>(k), s));
  const auto now = static_cast<std::int64_t>(s.size());
  e.view.cur.col = col >= k ? col - k + now : std::min<CharIndex>(col, now);
}

std::int64_t shiftWidthOf(const Editor& e) {
  return std::max(e.ses.opt.shiftWidth, std::int64_t{1});
}

// Ctrl-T: the line's indent to the next multiple of the shift width.
void indentMore(Editor& e) {
  const std::int64_t sw = shiftWidthOf(e);
  setIndentWidth(e, (indentWidth(e, e.line(e.view.cur.line)) / sw + 1) * sw);
}

// Ctrl-D, where only blanks are before the cursor: the indent back to the
// multiple of the shift width below it. «0» or «^» typed just before it take
// the whole indent off and go themselves; after «^» the next line's
// autoindent gives the indent back.
void indentLess(Editor& e) {
  insertMemory& m = e.ses.insertion;
  const Line l = e.line(e.view.cur.line);
  const CharIndex col = std::min(e.view.cur.col, lenOf(l));
  const auto blanksTo = [&](CharIndex end) {
    return static_cast<std::int64_t>(std::min<std::size_t>(indentLen(l), static_cast<std::size_t>(end))) == end;
  };
  const char32_t before = col > 0 ? l[static_cast<std::size_t>(col - 1)] : 0;
  if ((m.previous == U'0' || m.previous == U'^') && before == m.previous && blanksTo(col - 1)) {
    if (before == U'^') m.nextIndent = l.substr(0, indentLen(l));
    removeChars(e, col - 1, col);
    setIndentWidth(e, 0);
    return;
  }
  if (!blanksTo(col)) return;
  const std::int64_t sw = shiftWidthOf(e), width = indentWidth(e, l);
  setIndentWidth(e, width == 0 ? 0 : (width - 1) / sw * sw);
}

// The indent autoindent gave a line on which nothing was typed goes when the
// line is left.
void dropUntypedIndent(Editor& e) {
  if (untouchedIndent(e)) {
    e.setLine(e.view.cur.line, Line());
    e.view.cur.col = 0;
  }
  e.ses.insertion.autoIndented.reset();
}

void tab(Editor& e) {
  if (!e.ses.opt.expandTab) {
    insertRune(e, U'\t');
    return;
  }
  // The distance to the next stop is counted in screen cells, not characters, because earlier tabs
  // or wide characters take more than one. With a stop of 8, cell 5 gets 3 spaces and cell 8 gets
  // a full 8.
  const CellIndex at = screenColOf(e, e.view.cur.line, e.view.cur.col);
  // A tab stop below 1 would make the modulo divide by zero.
  const std::int64_t ts = std::max(e.ses.opt.tabStop, std::int64_t{1});
  for (std::int64_t n = ts - at % ts; n > 0; --n) insertRune(e, U' ');
}

void backspace(Editor& e) {
  if (e.view.cur.col > 0) {
    removeChars(e, e.view.cur.col - 1, e.view.cur.col);
    return;
  }
  if (e.view.cur.line == 0) return;
  // At column 0 the line joins the one above: "ab" over "cd" becomes "abcd" with the cursor at 2,
  // the old seam. `above` is kept because its length is needed after the lines are replaced.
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
  // Removes the blanks before the cursor, then one run of either word or other characters. From
  // the end of "foo.bar  " (column 9) the blanks take i to 7 and "bar" takes it to 4, leaving
  // "foo.". At column 0 nothing happens; lines are not joined.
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
  // The column may stay just past the last character, a place insert mode can type at. The wanted
  // column is not consulted, so a column lost on a short line is not regained.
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
    {corvane::screen::CodeBackTab, tab},  // Shift-Tab goes back only at the «:» prompt
    {CodeBackspace, backspace},
    {CodeCtrl + U'h', backspace},
    {codeOf(corvane::screen::KeyDelete), deleteUnder},
    {CodeCtrl + U'w', deleteWord},
    {CodeCtrl + U'u', deleteToStart},
    {CodeCtrl + U't', indentMore},
    {CodeCtrl + U'd', indentLess},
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
      e.ses.insertion.previous = kCtrlV;
    } else if (keys[i] == CodePasteStart) {
      auto [text, end] = pasteAt(keys, i);
      insertPasted(e, text);
      i = end;
      e.ses.insertion.previous = CodePasteEnd;
    } else {
      insertKey(e, keys[i]);
      e.ses.insertion.previous = keys[i];
    }
  }
}

// Whether a key ends a word typed before it, for the abbreviations.
bool endsWord(Code k) {
  if (k == CodeEscape || k == CodeEnter || k == CodeCtrl + U'j' || k == CodeTab ||
      k == corvane::screen::CodeBackTab)
    return true;
  return typesItself(k) && !isWordChar(static_cast<char32_t>(k));
}

// An abbreviation typed just now, as a word of its own, becomes its rhs. The
// recorded keys change with it, so that a count repeats what shows.
void expandAbbreviation(Editor& e, std::vector<Code>& rec) {
  const Line l = e.line(e.view.cur.line);
  const auto col = static_cast<std::size_t>(std::clamp<CharIndex>(e.view.cur.col, 0, lenOf(l)));
  for (const keyMap& ab : e.ses.maps.abbrevs) {
    const std::size_t n = ab.lhs.size();
    if (n == 0 || n > col || n > rec.size()) continue;
    if (!std::equal(ab.lhs.begin(), ab.lhs.end(), rec.end() - static_cast<std::ptrdiff_t>(n))) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = CodeRune(ab.lhs[i]) == l[col - n + i];
    if (!same) continue;
    // Not the end of a longer word: a word character may not come before
    // a lhs that begins with one, and only a blank before any other.
    if (col > n) {
      const char32_t before = l[col - n - 1];
      const auto first = CodeRune(ab.lhs[0]);
      if (first && isWordChar(*first) ? isWordChar(before) : !isBlank(before)) continue;
    }
    removeChars(e, static_cast<CharIndex>(col - n), static_cast<CharIndex>(col));
    rec.resize(rec.size() - n);
    for (const Code k : ab.rhs) {
      rec.push_back(k);
      insertKey(e, k);
    }
    return;
  }
}

}  // namespace

void insertRune(Editor& e, char32_t r) {
  insertRunes(e, std::u32string_view(&r, 1));
}

void insertRunes(Editor& e, std::u32string_view text) {
  e.ses.insertion.autoIndented.reset();
  const Line l = e.line(e.view.cur.line);
  const auto col = static_cast<std::size_t>(std::clamp<CharIndex>(e.view.cur.col, 0, lenOf(l)));
  e.setLine(e.view.cur.line, l.replace(col, col, text));
  e.view.cur.col = static_cast<std::int64_t>(col + text.size());
}

void insertKey(Editor& e, Code k) {
  // The table comes first, so a key listed in it edits or moves and does not reach the character
  // step below.
  for (const auto& entry : kInsertKeys) {
    if (entry.key == k) {
      entry.run(e);
      return;
    }
  }
  if (auto r = CodeRune(k)) insertRune(e, *r);
}

void openLine(Editor& e, bool above) {
  const Line indent = nextIndent(e, e.line(e.view.cur.line));
  dropUntypedIndent(e);  // the line left
  const LineIndex at = above ? e.view.cur.line : e.view.cur.line + 1;
  e.replaceLines(at, at, {&indent, 1});
  e.view.cur = {at, lenOf(indent)};
  markIndented(e, indent);
}

// Gives up with plain false at the first key whose effect depends on where it is typed: Enter
// under auto indent copies an indent, and an expanded Tab depends on the column. Such a recording
// has to be replayed key by key.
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
  // Set only once the whole list has passed. An empty list is plain too, which lets "3o" followed
  // by Escape repeat as bare newlines.
  t.plain = true;
  return t;
}

void insert(Editor& e, std::int64_t count, char32_t kind) {
  const bool open = kind == U'o' || kind == U'O';
  insertMemory& memory = e.ses.insertion;
  memory = {};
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
    if (!e.ses.maps.abbrevs.empty() && endsWord(k)) expandAbbreviation(e, rec);
    if (k == CodeEscape) break;
    // Ctrl-V before a paste takes it as the paste it is.
    if (k == kCtrlV && (k = e.textKey(MapKeys::no)) != CodePasteStart) {
      rec.insert(rec.end(), {kCtrlV, k});
      if (auto r = CodeRune(k)) insertRune(e, *r);
      memory.previous = kCtrlV;
    } else if (k == CodePasteStart) {
      const std::u32string text = e.pasted();
      rec.push_back(CodePasteStart);
      rec.insert(rec.end(), text.begin(), text.end());
      rec.push_back(CodePasteEnd);
      insertPasted(e, text);
      memory.previous = CodePasteEnd;
    } else if (typesItself(k)) {
      // Characters that arrived together go in as one change of the line.
      std::u32string run(1, static_cast<char32_t>(k));
      rec.push_back(k);
      while (const auto next = e.readyKey(typesItself)) {
        rec.push_back(*next);
        run.push_back(static_cast<char32_t>(*next));
      }
      insertRunes(e, run);
      memory.previous = run.back();
    } else {
      rec.push_back(k);
      insertKey(e, k);
      memory.previous = k;
    }
  }
  dropUntypedIndent(e);  // the line Escape leaves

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
    memory.previous = 0;
    replay(e, rec);
  }
  dropUntypedIndent(e);

  e.view.cur.col = clustersBefore(e.line(e.view.cur.line), e.view.cur.col, 1);
  e.view.wantEnd = false;
  e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
}

}  // namespace pembit::vi

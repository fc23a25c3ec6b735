#include "pembit/vi/motion.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

#include "pembit/patterns/patterns.h"
#include "pembit/text/graphemes.h"
#include "pembit/vi/prompt.h"
#include "pembit/vi/scroll.h"

namespace pembit::vi {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::codeOf;
using corvane::screen::CodeRune;
using corvane::screen::KeyDown;
using corvane::screen::KeyEnd;
using corvane::screen::KeyHome;
using corvane::screen::KeyLeft;
using corvane::screen::KeyRight;
using corvane::screen::KeyUp;

namespace {

LineIndex lastLine(const Editor& e) {
  return e.lineCount() - 1;
}
std::int64_t lengthOf(const Editor& e, LineIndex line) {
  return static_cast<std::int64_t>(e.line(line).size());
}
// The last character's column (the start of its cluster); 0 on an empty line.
CharIndex lastCol(const Editor& e, LineIndex line) {
  return lastCluster(e.line(line));
}
pos firstNonBlankOf(const Editor& e, LineIndex line) {
  return {line, firstNonBlank(e.line(line))};
}
// `from` moved `by` lines down (up when negative), kept within the buffer;
// safe for any count.
LineIndex lineBy(const Editor& e, LineIndex from, std::int64_t by) {
  return by >= 0 ? from + std::min<std::int64_t>(by, lastLine(e) - from) : from - std::min<std::int64_t>(-by, from);
}

// One-position steps through the buffer, end-of-line positions included. The
// current line is held, so a scan does not look it up again at every step.
enum class stepped { within, eol, newLine, failed };

bool lineEnd(stepped s) {
  return s == stepped::eol || s == stepped::newLine;
}

class walker {
 public:
  walker(const Editor& e, pos p) : e_(e), p_(p), last_(lastLine(e)) { load(); }

  pos at() const { return p_; }
  bool atEol() const { return p_.col >= len_; }
  bool atLastEol() const { return p_.line == last_ && atEol(); }
  bool onEmptyLine() const { return len_ == 0; }
  // Only valid when atEol() is false, since the end-of-line position has no character.
  char32_t ch() const { return text_[static_cast<std::size_t>(p_.col)]; }

  charClass cls(bool big) const {
    if (atEol()) return charClass::blank;
    // A mark is of its base's word: a cluster is one class.
    const char32_t c = text_[static_cast<std::size_t>(clusterStart(text_, p_.col))];
    if (c == U' ' || c == U'\t') return charClass::blank;
    if (big) return charClass::punct;
    return isWordChar(c) ? charClass::word : charClass::punct;
  }

  // Over the lines "ab" and "c", the steps from the start are within (0,1), eol (0,2), newLine
  // (1,0), eol (1,1) and then failed. A failed step leaves the position as it was.
  stepped fwd() {
    if (p_.col < len_) {
      ++p_.col;
      return p_.col == len_ ? stepped::eol : stepped::within;
    }
    if (p_.line >= last_) return stepped::failed;
    p_ = {p_.line + 1, 0};
    load();
    return stepped::newLine;
  }

  stepped back() {
    if (p_.col > 0) {
      --p_.col;
      return stepped::within;
    }
    if (p_.line == 0) return stepped::failed;
    --p_.line;
    // The new line must be loaded before the column is set, because len_ still holds the old
    // line's length until then.
    load();
    p_.col = len_;
    return stepped::newLine;
  }

 private:
  void load() {
    text_ = e_.line(p_.line);
    len_ = static_cast<std::int64_t>(text_.size());
  }

  const Editor& e_;
  pos p_;
  std::int64_t last_;
  Line text_;
  std::int64_t len_ = 0;
};

// True means the buffer ran out before the class changed. Going forward that happens only for
// blanks, as the end-of-line position after a word already ends it; going back it also happens for
// a word at the very start.
bool skipFwdW(walker& w, charClass k, bool big) {
  while (w.cls(big) == k)
    if (w.fwd() == stepped::failed) return true;
  return false;
}

bool skipBackW(walker& w, charClass k, bool big) {
  while (w.cls(big) == k)
    if (w.back() == stepped::failed) return true;
  return false;
}

bool fwdWordW(walker& w, std::int64_t count, bool big, bool stopAtEol) {
  for (std::int64_t n = count; n >= 1; --n) {
    // Only the last pass may stop at a line's end, so "d2w" can cross one line break on its first
    // word but not another on its second.
    const bool stopAtThisEol = stopAtEol && n == 1;
    const charClass k = w.cls(big);
    stepped s = w.fwd();
    // False when no step is possible or the step lands on the very end of the buffer. The walker
    // may have moved all the same, and word() uses that position for an operator.
    if (s == stepped::failed || w.atLastEol()) return false;
    if (stopAtThisEol && lineEnd(s)) return true;
    if (k != charClass::blank) {
      // Skips the rest of the starting word; the loop after it skips the blanks. In "foo bar" from
      // 0 this stops at 3 and the blanks take it to 4.
      while (w.cls(big) == k) {
        s = w.fwd();
        if (s == stepped::failed || (stopAtThisEol && lineEnd(s))) return true;
      }
    }
    while (w.cls(big) == charClass::blank) {
      if (w.onEmptyLine()) break;  // an empty line counts as a word
      s = w.fwd();
      if (s == stepped::failed || (stopAtThisEol && lineEnd(s))) return true;
    }
  }
  return true;
}

// Steps back once, passes over blanks, then runs back through the word one position too far and
// returns. In "ab cd" from 4 it goes to 3, overshoots to 2 and ends on 3. An empty line ends a
// pass as a word would.
bool bckWordW(walker& w, std::int64_t count, bool big) {
  for (std::int64_t n = 0; n < count; ++n) {
    if (w.back() == stepped::failed) return false;
    for (;;) {
      const charClass k = w.cls(big);
      if (k != charClass::blank) {
        if (skipBackW(w, k, big)) return true;  // the start of the buffer ends every pass
        w.fwd();                                // back onto the word's first character
        break;
      }
      if (w.onEmptyLine()) break;
      if (w.back() == stepped::failed) return true;
    }
  }
  return true;
}

bool endWordW(walker& w, std::int64_t count, bool big, bool stay) {
  for (std::int64_t n = 0; n < count; ++n) {
    // The class is taken before the step, to tell whether the walker is still inside the same word
    // afterwards.
    const charClass k = w.cls(big);
    if (w.fwd() == stepped::failed) return false;
    if (k != charClass::blank && w.cls(big) == k) {
      if (skipFwdW(w, k, big)) return false;
    } else if (!stay || k == charClass::blank) {
      // Started on a blank or on a word's last character, so the end wanted is the next word's.
      // From 1 in "ab cd" this reaches 3, runs on to 5 and steps back to 4. With `stay` the branch
      // is skipped and the result is 1 again. Empty lines are passed over here, unlike in
      // fwdWordW.
      while (w.cls(big) == charClass::blank)
        if (w.fwd() == stepped::failed) return false;
      if (skipFwdW(w, w.cls(big), big)) return false;
    }
    w.back();  // onto the word's last character; at the buffer's start it stays
    // Staying put counts as the first word only; later passes must move on.
    stay = false;
  }
  return true;
}

// The motion table. Each entry gives the kind of span and the flags; its
// function finds the target and may adjust the kind where it depends on the
// keys typed ("cw", ";", "%" with a count).
struct args {
  Code code;
  std::int64_t count;  // as typed, 0 when none
  std::int64_t n;      // the count, 1 when none
  char32_t op;
};
using targetFn = bool (*)(Editor&, const args&, motionResult&);

enum kind : std::uint8_t { excl, incl, line };
enum flag : std::uint8_t { J = 1, K = 2, E = 4 };

// "h" and "l" step by clusters: a character with its marks is one stop.
bool left(Editor& e, const args& a, motionResult& r) {
  if (e.view.cur.col <= 0) return false;
  r.to = {e.view.cur.line, clustersBefore(e.line(e.view.cur.line), e.view.cur.col, a.n)};
  return true;
}

bool right(Editor& e, const args& a, motionResult& r) {
  const Line l = e.line(e.view.cur.line);
  const CharIndex limit = a.op ? CharIndex(lengthOf(e, e.view.cur.line)) : lastCluster(l);
  if (e.view.cur.col >= limit) return false;
  r.to = {e.view.cur.line, std::min(clustersAfter(l, e.view.cur.col, a.n), limit)};
  return true;
}

bool lineStart(Editor& e, const args&, motionResult& r) {
  r.to = {e.view.cur.line, 0};
  return true;
}

bool nonBlank(Editor& e, const args&, motionResult& r) {
  r.to = firstNonBlankOf(e, e.view.cur.line);
  return true;
}

bool lineEndOf(Editor& e, const args& a, motionResult& r) {
  const LineIndex l = lineBy(e, e.view.cur.line, a.n - 1);
  r.to = {l, lastCol(e, l)};
  return true;
}

bool screenCol(Editor& e, const args& a, motionResult& r) {
  r.to = {e.view.cur.line, e.colAtScreen(e.view.cur.line, a.n - 1)};
  return true;
}

bool nonBlankBelow(Editor& e, const args& a, motionResult& r) {
  r.to = firstNonBlankOf(e, lineBy(e, e.view.cur.line, a.n - 1));
  return true;
}

bool down(Editor& e, const args& a, motionResult& r) {
  // Fails only when already on the last line; otherwise a count that is too large goes as far as
  // it can.
  if (e.view.cur.line >= lastLine(e)) return false;
  r.to = {lineBy(e, e.view.cur.line, a.n), e.view.cur.col};
  return true;
}

bool up(Editor& e, const args& a, motionResult& r) {
  if (e.view.cur.line <= 0) return false;
  r.to = {lineBy(e, e.view.cur.line, -a.n), e.view.cur.col};
  return true;
}

bool downNonBlank(Editor& e, const args& a, motionResult& r) {
  if (!down(e, a, r)) return false;
  r.to = firstNonBlankOf(e, r.to.line);
  return true;
}

bool upNonBlank(Editor& e, const args& a, motionResult& r) {
  if (!up(e, a, r)) return false;
  r.to = firstNonBlankOf(e, r.to.line);
  return true;
}

// Line `count` (one-based, at most the last), or `otherwise` without a count.
std::int64_t lineNumbered(const Editor& e, std::int64_t count, std::int64_t otherwise) {
  // A count of 500 in 120 lines gives index 119.
  return count > 0 ? std::min(e.lineCount(), count) - 1 : otherwise;
}

bool lastOrNumbered(Editor& e, const args& a, motionResult& r) {
  r.to = firstNonBlankOf(e, lineNumbered(e, a.count, lastLine(e)));
  return true;
}

bool firstOrNumbered(Editor& e, const args& a, motionResult& r) {
  // The second key is read here and is used up even when it is not the one expected.
  if (e.key() != U'g') return false;
  r.to = firstNonBlankOf(e, lineNumbered(e, a.count, 0));
  return true;
}

bool screenTop(Editor& e, const args& a, motionResult& r) {
  const auto [top, bottom] = visibleLines(e);
  // The count is held within the window, so a large one stops at the bottom line.
  r.to = firstNonBlankOf(e, top + std::min(a.n - 1, bottom - top));
  return true;
}

bool screenBottom(Editor& e, const args& a, motionResult& r) {
  const auto [top, bottom] = visibleLines(e);
  r.to = firstNonBlankOf(e, bottom - std::min(a.n - 1, bottom - top));
  return true;
}

bool screenMiddle(Editor& e, const args&, motionResult& r) {
  const auto [top, bottom] = visibleLines(e);
  r.to = firstNonBlankOf(e, (top + bottom) / 2);
  return true;
}

bool word(Editor& e, const args& a, motionResult& r) {
  const bool big = a.code == U'W';
  pos p = e.view.cur;
  if (a.op == U'c' && classOf(e, p, big) != charClass::blank) {
    // "cw" changes to the end of the word and leaves the blanks after it;
    // where the scan ran out, the position it reached is the end.
    (void)endWord(e, p, a.n, big, true);
    r.to = p;
    r.inclusive = true;
    return true;
  }
  // With an operator a failed scan is accepted and its end position used, so that "dw" on the
  // buffer's last character still covers it.
  if (!fwdWord(e, p, a.n, big, a.op != 0) && !a.op) return false;
  // Without an operator "w" on the last word goes to its last character.
  if (!a.op && p.col >= 1 && p.col == lengthOf(e, p.line)) --p.col;
  r.to = p;
  return true;
}

bool wordBack(Editor& e, const args& a, motionResult& r) {
  pos p = e.view.cur;
  if (!bckWord(e, p, a.n, a.code == U'B')) return false;
  r.to = p;
  return true;
}

bool wordEnd(Editor& e, const args& a, motionResult& r) {
  pos p = e.view.cur;
  if (!endWord(e, p, a.n, a.code == U'E', false)) return false;
  r.to = p;
  return true;
}

bool findChar(Editor& e, const args& a, motionResult& r) {
  const Code k = e.key(MapKeys::no);
  if (k == CodeEscape) return false;
  const auto c = CodeRune(k);
  if (!c) return false;
  e.ses.lastFind = static_cast<char32_t>(a.code);
  e.ses.lastFindChar = *c;
  const auto col = find(e, e.ses.lastFind, *c, a.n, false);
  if (!col) return false;
  r.to = {e.view.cur.line, *col};
  return true;
}

char32_t turned(char32_t kind) {
  switch (kind) {
    case U'f':
      return U'F';
    case U'F':
      return U'f';
    case U't':
      return U'T';
    default:
      return U't';
  }
}

bool findAgain(Editor& e, const args& a, motionResult& r) {
  if (e.ses.lastFind == 0) return false;
  // The reversed kind is not stored back, so "," stays the opposite of the original find however
  // often it is used.
  const char32_t kind = a.code == U',' ? turned(e.ses.lastFind) : e.ses.lastFind;
  const auto col = find(e, kind, e.ses.lastFindChar, a.n, true);
  if (!col) return false;
  r.to = {e.view.cur.line, *col};
  // The table cannot know the direction for these keys. Forward finds include their target and
  // backward ones do not, matching the entries for "f", "t", "F" and "T".
  r.inclusive = kind == U'f' || kind == U't';
  return true;
}

bool percent(Editor& e, const args& a, motionResult& r) {
  if (a.count > 0) {
    r.to = firstNonBlankOf(e, lineAtPercent(a.count, e.lineCount()));
    // With a count the key names a line and not a bracket, so the table's inclusive span is turned
    // into whole lines.
    r.linewise = true;
    r.inclusive = false;
    return true;
  }
  const auto to = matchBracket(e);
  if (!to) return false;
  r.to = *to;
  return true;
}

// The line and column a mark name stands for, with "E20" where the name is
// a mark that is not (or no longer) set.
std::optional<pos> markPos(Editor& e, Code name) {
  mark m;
  if (name == U'\'' || name == U'`') {
    m = e.doc().prevMark;
  } else if (name >= U'a' && name <= U'z') {
    const auto it = e.doc().marks.find(static_cast<char32_t>(name));
    if (it == e.doc().marks.end()) {
      e.setMsg("E20: Mark not set", true);
      return std::nullopt;
    }
    m = it->second;
  } else {
    return std::nullopt;
  }
  // A mark holds a line's id, not its number, so it has to be looked up for the line's present
  // place, and the lookup can come back empty.
  const auto l = e.findLine(m.id);
  if (!l) {
    e.setMsg("E20: Mark not set", true);
    return std::nullopt;
  }
  return pos{*l, m.col};
}

bool markLine(Editor& e, const args&, motionResult& r) {
  const auto p = markPos(e, e.key(MapKeys::no));
  if (!p) return false;
  r.to = firstNonBlankOf(e, p->line);
  return true;
}

bool markExact(Editor& e, const args&, motionResult& r) {
  const auto p = markPos(e, e.key(MapKeys::no));
  if (!p) return false;
  r.to = {p->line, std::clamp<CharIndex>(p->col, 0, lastCol(e, p->line))};
  return true;
}

// "/" and "?" read a pattern on the prompt line; an empty one repeats the last.
bool searchPrompt(Editor& e, const args& a, motionResult& r) {
  const bool back = a.code == U'?';
  const lineInput in = readLineWith(e, back ? "?" : "/", "");
  if (!in.ok) return false;
  // Stored before the search runs, so "n" can try the same pattern again after a miss.
  if (!in.text.empty()) e.ses.lastSearch = in.text;
  e.ses.lastBack = back;
  const auto at = search(e, e.ses.lastSearch, back, a.n);
  if (!at) return false;
  r.to = *at;
  return true;
}

bool searchAgain(Editor& e, const args& a, motionResult& r) {
  if (e.ses.lastSearch.empty()) {
    e.setMsg("E35: No previous regular expression", true);
    return false;
  }
  // The comparison flips the direction for "N" alone: after "?" lastBack is true, so "n" goes back
  // and "N" forward. lastBack is left unchanged, so repeating "N" keeps its direction.
  const auto at = search(e, e.ses.lastSearch, e.ses.lastBack != (a.code == U'N'), a.n);
  if (!at) return false;
  r.to = *at;
  return true;
}

// Paragraphs, sentences and sections. A section starts at a line whose first
// character is "{" or a form feed; a paragraph boundary is such a line or
// one with no characters at all (a line of blanks is text).
bool sectionLine(const Line& l) {
  return !l.empty() && (l[0] == U'{' || l[0] == U'\f');
}
bool paragraphLine(const Line& l) {
  return l.empty() || sectionLine(l);
}

// "}" and "{": the count-th boundary line past a stretch of text (a run of
// boundaries counts once), else the buffer's last (first) character. Under
// an operator the end reaches past the last character.
bool paragraph(Editor& e, const args& a, motionResult& r) {
  const int dir = a.code == U'}' ? 1 : -1;
  const LineIndex last = lastLine(e);
  LineIndex l = e.view.cur.line;
  bool found = false;
  for (std::int64_t n = 0; n < a.n; ++n) {
    found = false;
    bool text = false;  // a line with characters was passed
    for (LineIndex i = l;;) {
      const Line li = e.line(i);
      if (!li.empty()) text = true;
      if (i != l && text && paragraphLine(li)) {
        l = i;
        found = true;
        break;
      }
      i += dir;
      if (i < 0 || i > last) break;
    }
    if (!found) break;
  }
  if (found) {
    r.to = {l, 0};
  } else if (dir > 0) {
    r.to = {last, a.op ? CharIndex(lengthOf(e, last)) : lastCol(e, last)};
  } else {
    r.to = {0, 0};
  }
  return r.to != e.view.cur;
}

// Whether `p` starts a sentence: the buffer's first non-blank; the first of
// a run of empty lines; a section line's start; the first non-blank after a
// paragraph boundary; or the first non-blank after ".", "!" or "?", any of
// ")", "]", '"' and "'", and then a line end or two spaces.
bool sentenceStart(const Editor& e, pos p) {
  const Line l = e.line(p.line);
  if (l.empty()) return p.line == 0 || !e.line(p.line - 1).empty();
  if (p.col >= lengthOf(e, p.line)) return false;
  const char32_t c = l[static_cast<std::size_t>(p.col)];
  if (c == U' ' || c == U'\t') return false;
  if (p.col == 0 && sectionLine(l)) return true;
  walker w(e, p);
  bool lineEnded = false;
  std::int64_t spaces = 0;  // the blanks right after the sentence's end
  for (;;) {
    const stepped s = w.back();
    if (s == stepped::failed) return true;  // nothing but blanks before it
    if (s == stepped::newLine) {
      lineEnded = true;
      spaces = 0;
      const Line above = e.line(w.at().line);
      if (paragraphLine(above)) return true;
      continue;
    }
    if (w.atEol()) continue;
    const char32_t b = w.ch();
    if (b == U' ') {
      ++spaces;
      continue;
    }
    if (b == U'\t') {
      spaces = 0;
      continue;
    }
    break;
  }
  if (w.at() == pos{p.line, p.col - 1}) return false;  // no gap at all
  if (!lineEnded && spaces < 2) return false;
  static constexpr std::u32string_view kClosers = U")]\"'";
  for (;;) {
    const char32_t b = w.ch();
    if (b == U'.' || b == U'!' || b == U'?') return true;
    if (kClosers.find(b) == kClosers.npos) return false;
    if (w.back() != stepped::within) return false;
  }
}

// The positions that may start a sentence, so that sentenceStart looks back
// from no others: a character after a blank or at a line's start, and an
// empty line.
bool sentenceCandidate(const Editor& e, pos p) {
  const Line l = e.line(p.line);
  if (l.empty()) return true;
  if (p.col >= static_cast<std::int64_t>(l.size())) return false;
  const char32_t c = l[static_cast<std::size_t>(p.col)];
  if (c == U' ' || c == U'\t') return false;
  if (p.col == 0) return true;
  const char32_t b = l[static_cast<std::size_t>(p.col - 1)];
  return b == U' ' || b == U'\t';
}

// ")" and "(": the start of the count-th next (previous) sentence, else the
// buffer's last (first) character.
bool sentence(Editor& e, const args& a, motionResult& r) {
  const bool fwd = a.code == U')';
  walker w(e, e.view.cur);
  pos at = e.view.cur;
  bool found = true;
  for (std::int64_t n = 0; n < a.n && found; ++n) {
    found = false;
    while ((fwd ? w.fwd() : w.back()) != stepped::failed) {
      if (sentenceCandidate(e, w.at()) && sentenceStart(e, w.at())) {
        at = w.at();
        found = true;
        break;
      }
    }
  }
  if (found) {
    r.to = at;
  } else if (fwd) {
    const LineIndex last = lastLine(e);
    r.to = {last, a.op ? CharIndex(lengthOf(e, last)) : lastCol(e, last)};
  } else {
    r.to = {0, 0};
  }
  return r.to != e.view.cur;
}

// "]]" and "[[": the count-th next (previous) section line, else the last
// (first) line. An operator takes whole lines: forward up to the line before
// the section's.
bool section(Editor& e, const args& a, motionResult& r) {
  const Code second = e.key();
  if (second != a.code) return false;
  const int dir = a.code == U']' ? 1 : -1;
  const LineIndex last = lastLine(e);
  LineIndex l = e.view.cur.line;
  bool found = false;
  for (std::int64_t n = 0; n < a.n; ++n) {
    found = false;
    for (LineIndex i = l + dir; i >= 0 && i <= last; i += dir) {
      if (sectionLine(e.line(i))) {
        l = i;
        found = true;
        break;
      }
    }
    if (!found) {
      l = dir > 0 ? last : LineIndex(0);
      break;
    }
  }
  if (l == e.view.cur.line) return false;
  if (a.op && found && dir > 0) --l;
  r.to = {l, 0};
  return true;
}

// "*" and "#": the word at or after the cursor, searched for as a whole word.
bool wordSearch(Editor& e, const args& a, motionResult& r) {
  const Line l = e.line(e.view.cur.line);
  const auto len = static_cast<std::int64_t>(l.size());
  auto isWord = [&](std::int64_t i) {
    return i < len && isWordChar(l[static_cast<std::size_t>(i)]);
  };
  std::int64_t from = std::max<std::int64_t>(0, e.view.cur.col);
  while (from < len && !isWord(from)) ++from;
  if (from >= len) {
    e.setMsg("E348: No string under cursor", true);
    return false;
  }
  if (from == e.view.cur.col)
    while (from > 0 && isWord(from - 1)) --from;  // the cursor is inside the word
  std::int64_t to = from;
  while (isWord(to)) ++to;
  const bool back = a.code == U'#';
  // The engine's word edges know ASCII only: at a letter beyond it the
  // word is searched for without that edge.
  const std::u32string w =
      l.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to)).str();
  e.ses.lastSearch = (w.front() < 0x80 ? "\\<" : "") + toUTF8(w) + (w.back() < 0x80 ? "\\>" : "");
  e.ses.lastBack = back;
  // From the word's start, so that the word itself is never the match.
  const pos keep = e.view.cur;
  e.view.cur.col = from;
  const auto at = search(e, e.ses.lastSearch, back, a.n);
  e.view.cur = keep;
  if (!at) return false;
  r.to = *at;
  return true;
}

struct entry {
  Code code;
  kind k;
  std::uint8_t flags;
  targetFn target;
  std::string_view desc;  // one line, for help
};

constexpr Code ctrl(char c) {
  return CodeCtrl + c;
}

constexpr entry kMotions[] = {
    {U'h', excl, 0, left, "left"},
    {codeOf(KeyLeft), excl, 0, left, "left"},
    {CodeBackspace, excl, 0, left, "left"},
    {ctrl('h'), excl, 0, left, "left"},
    {U'l', excl, 0, right, "right"},
    {codeOf(KeyRight), excl, 0, right, "right"},
    {U' ', excl, 0, right, "right"},
    {U'0', excl, 0, lineStart, "to the start of the line"},
    {codeOf(KeyHome), excl, 0, lineStart, "to the start of the line"},
    {U'^', excl, 0, nonBlank, "to the line's first non-blank"},
    {U'$', incl, E, lineEndOf, "to the end of the line"},
    {codeOf(KeyEnd), incl, E, lineEndOf, "to the end of the line"},
    {U'|', excl, 0, screenCol, "to a screen column (the count)"},
    {U'_', line, 0, nonBlankBelow, "to the first non-blank, count-1 lines down"},
    {U'j', line, K, down, "down"},
    {codeOf(KeyDown), line, K, down, "down"},
    {ctrl('j'), line, K, down, "down"},
    {ctrl('n'), line, K, down, "down"},
    {U'k', line, K, up, "up"},
    {codeOf(KeyUp), line, K, up, "up"},
    {ctrl('p'), line, K, up, "up"},
    {U'+', line, 0, downNonBlank, "to the first non-blank of the next line"},
    {CodeEnter, line, 0, downNonBlank, "to the first non-blank of the next line"},
    {U'-', line, 0, upNonBlank, "to the first non-blank of the line above"},
    {U'G', line, J, lastOrNumbered, "to the last line, or the line of the count"},
    {U'g', line, J, firstOrNumbered, "gg: to the first line, or the line of the count"},
    {U'H', line, J, screenTop, "to the top of the screen"},
    {U'L', line, J, screenBottom, "to the bottom of the screen"},
    {U'M', line, J, screenMiddle, "to the middle of the screen"},
    {U'w', excl, 0, word, "to the next word's start"},
    {U'W', excl, 0, word, "to the next blank-separated word's start"},
    {U'b', excl, 0, wordBack, "back to a word's start"},
    {U'B', excl, 0, wordBack, "back to a blank-separated word's start"},
    {U'e', incl, 0, wordEnd, "to a word's end"},
    {U'E', incl, 0, wordEnd, "to a blank-separated word's end"},
    {U'f', incl, 0, findChar, "to the next such character on the line"},
    {U't', incl, 0, findChar, "to before the next such character on the line"},
    {U'F', excl, 0, findChar, "back to such a character on the line"},
    {U'T', excl, 0, findChar, "back to after such a character on the line"},
    {U';', excl, 0, findAgain, "repeat the last f, t, F or T"},
    {U',', excl, 0, findAgain, "repeat the last f, t, F or T the other way"},
    {U'%', incl, J, percent, "to the matching bracket, or to a percentage of the file"},
    {U'\'', line, J, markLine, "to a mark's line"},
    {U'`', excl, J, markExact, "to a mark's exact place"},
    {U'/', excl, J, searchPrompt, "search forward for a pattern"},
    {U'?', excl, J, searchPrompt, "search back for a pattern"},
    {U'n', excl, J, searchAgain, "repeat the last search"},
    {U'N', excl, J, searchAgain, "repeat the last search the other way"},
    {U'}', excl, 0, paragraph, "to the next paragraph's end"},
    {U'{', excl, 0, paragraph, "back to a paragraph's start"},
    {U')', excl, 0, sentence, "to the next sentence's start"},
    {U'(', excl, 0, sentence, "back to a sentence's start"},
    {U']', line, 0, section, "]]: to the next section (a line starting with { or a form feed)"},
    {U'[', line, 0, section, "[[: back to a section's start"},
    {U'*', excl, J, wordSearch, "search forward for the word under the cursor"},
    {U'#', excl, J, wordSearch, "search back for the word under the cursor"},
};

// Null means the key is no motion, and both isMotion and motion() rely on that.
const entry* entryOf(Code code) {
  for (const entry& m : kMotions)
    if (m.code == code) return &m;
  return nullptr;
}

}  // namespace

std::vector<keyHelp> motionHelp() {
  std::vector<keyHelp> out;
  for (const entry& m : kMotions) out.push_back({m.code, m.desc});
  return out;
}

bool isMotion(Code code) {
  return entryOf(code) != nullptr;
}

motionResult motion(Editor& e, Code code, std::int64_t count, char32_t op) {
  const entry* m = entryOf(code);
  if (!m) return {};
  motionResult r;
  // These are defaults taken from the table; the target function runs afterwards and may override
  // them.
  r.linewise = m->k == line;
  r.inclusive = m->k == incl;
  r.jump = m->flags & J;
  r.keepCol = m->flags & K;
  r.toEnd = m->flags & E;
  const args a{code, count, count > 0 ? count : 1, op};
  // A fresh result is returned on failure, so nothing the target function filled in halfway gets
  // out.
  if (!m->target(e, a, r)) return {};
  r.ok = true;
  return r;
}

void moveTo(Editor& e, const motionResult& r) {
  if (r.jump) {
    e.doc().prevMark = {e.doc().buf.id(e.view.cur.line), e.view.cur.col};
    e.view.jumped = true;
  }
  e.view.cur = r.to;
  if (r.keepCol) {
    e.view.cur.col = colForWant(e, e.view.cur.line);
    return;
  }
  e.clampCursor();
  e.view.wantEnd = r.toEnd;
  e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
}

CharIndex colForWant(const Editor& e, LineIndex line) {
  if (e.view.wantEnd || e.line(line).empty()) return lastCol(e, line);
  return e.colAtScreen(line, e.view.want);
}

CellIndex screenColOf(const Editor& e, LineIndex line, CharIndex col) {
  // The character's first cell (its base's for a zero-width one); only the
  // part of the line before it is walked.
  const Line l = e.line(line);
  return cellOf(l, col, e.cellRules());
}

bool isWordChar(char32_t r) {
  if (r < 0x80)
    return r == U'_' || (r >= U'0' && r <= U'9') || ((r | 0x20) >= U'a' && (r | 0x20) <= U'z');
  // Beyond ASCII, letters and decimal digits count as word characters. Combining marks do not, so
  // one splits a word in these scans.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

charClass classOf(const Editor& e, pos p, bool big) {
  return walker(e, p).cls(big);
}

// p is written back even when the result is false; word() depends on this to learn where a scan
// ran out.
bool fwdWord(const Editor& e, pos& p, std::int64_t count, bool big, bool stopAtEol) {
  walker w(e, p);
  const bool ok = fwdWordW(w, count, big, stopAtEol);
  p = w.at();
  return ok;
}

bool bckWord(const Editor& e, pos& p, std::int64_t count, bool big) {
  walker w(e, p);
  const bool ok = bckWordW(w, count, big);
  p = w.at();
  return ok;
}

bool endWord(const Editor& e, pos& p, std::int64_t count, bool big, bool stay) {
  walker w(e, p);
  const bool ok = endWordW(w, count, big, stay);
  p = w.at();
  return ok;
}

bool skipFwd(const Editor& e, pos& p, charClass k, bool big) {
  walker w(e, p);
  const bool end = skipFwdW(w, k, big);
  p = w.at();
  return end;
}

bool skipBack(const Editor& e, pos& p, charClass k, bool big) {
  walker w(e, p);
  const bool start = skipBackW(w, k, big);
  p = w.at();
  return start;
}

std::optional<pos> matchBracket(const Editor& e) {
  static constexpr std::u32string_view kBrackets = U"()[]{}";
  const Line l = e.line(e.view.cur.line);
  CharIndex col = std::max<CharIndex>(0, e.view.cur.col);
  const auto len = static_cast<std::int64_t>(l.size());
  while (col < len && kBrackets.find(l[static_cast<std::size_t>(col)]) == kBrackets.npos) ++col;
  if (col >= len) return std::nullopt;
  const char32_t same = l[static_cast<std::size_t>(col)];
  const std::size_t at = kBrackets.find(same);
  // Opening brackets sit at even indexes with their partner just after, so "[" at 2 pairs with 3
  // and ")" at 1 pairs with 0.
  const bool forward = at % 2 == 0;
  const char32_t partner = kBrackets[forward ? at + 1 : at - 1];
  walker w(e, {e.view.cur.line, col});
  for (std::int64_t depth = 0;;) {
    if ((forward ? w.fwd() : w.back()) == stepped::failed) return std::nullopt;
    // The walker also stops at line ends, where ch() must not be called.
    if (w.atEol()) continue;
    const char32_t c = w.ch();
    // Only the same pair is counted; other bracket kinds are ignored. In "(a(b)c)" from 0, the "("
    // at 2 raises the depth to 1, the ")" at 4 lowers it to 0 and the ")" at 6 is the match.
    if (c == same) {
      ++depth;
    } else if (c == partner) {
      if (depth == 0) return w.at();
      --depth;
    }
  }
}

std::optional<CharIndex> find(const Editor& e, char32_t kind, char32_t c, std::int64_t count, bool again) {
  const Line l = e.line(e.view.cur.line);
  const auto len = static_cast<std::int64_t>(l.size());
  auto at = [&](std::int64_t i) { return i >= 0 && i < len && l[static_cast<std::size_t>(i)] == c; };
  std::int64_t col = e.view.cur.col;
  if (again && count == 1) {
    // Past the occurrence that "t" or "T" stopped in front of.
    if (kind == U't' && at(col + 1)) ++col;
    if (kind == U'T' && at(col - 1)) --col;
  }
  const std::int64_t dir = kind == U'f' || kind == U't' ? 1 : -1;
  // All `count` occurrences must lie on this line, or the whole find fails. Moving before testing
  // means the character under the starting column is not counted.
  for (std::int64_t found = 0; found < count; ++found) {
    do {
      col += dir;
      if (col < 0 || col >= len) return std::nullopt;
    } while (!at(col));
  }
  if (kind == U't') return col - 1;
  if (kind == U'T') return col + 1;
  return col;
}

}  // namespace pembit::vi

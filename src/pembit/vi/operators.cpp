/*
 * Carries out the operators and the commands that put, replace, join and recase text, all starting
 * from the cursor in e.view.cur. An operator goes through operate, which reads what is still to be
 * typed, has rangeOf turn it into an ordered span, and then stores text, edits lines and moves the
 * cursor. Characterwise spans end just before their end column; linewise spans ignore columns.
 * Edits are built as new lines first and handed over in one replaceLines or setLine call. The bool
 * results reach the command table, which uses them to decide whether "." may repeat the command.
 */
#include "pembit/vi/operators.h"

#include <algorithm>
#include <vector>

#include "pembit/text/graphemes.h"
#include "pembit/text/line_builder.h"
#include "pembit/vi/insert.h"
#include "pembit/vi/motion.h"
#include "pembit/vi/normal_table.h"
#include "pembit/vi/prompt.h"

namespace pembit::vi {

using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::CodeRune;

namespace {

std::size_t len(const Line& l) {
  return l.size();
}
bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}

// Adds the characters from `from` up to, not including, `to` as UTF-8, one stored span at a time,
// so a long line need not be flattened first.
void appendChars(std::string& out, const Line& l, std::size_t from, std::size_t to) {
  l.forEachSpan(from, to, [&](Chars c) {
    // ASCII is stored as its bytes: copied whole.
    if (const std::string_view bytes = c.narrow(); !bytes.empty() && allASCII(bytes)) {
      out.append(bytes);
      return;
    }
    for (std::size_t i = 0; i < c.size; ++i) appendUTF8(out, c[i]);
  });
}

// Forces a column into 0..len, so the result can be used to cut the line: for "abc", -1 gives 0
// and 9 gives 3.
std::size_t colIn(const Line& l, CharIndex col) {
  return std::min(static_cast<std::size_t>(std::max<std::int64_t>(col, 0)), len(l));
}

}  // namespace

// A line of nothing but blanks counts as indentation to its end, so the result can equal the
// line's size.
std::size_t indentLen(const Line& l) {
  std::size_t i = 0;
  while (i < l.size() && isBlank(l[i])) ++i;
  return i;
}

// Needs start at or before end. Linewise text has a newline after each line, the last included;
// characterwise text has them only between lines: from column 1 of "ab" to column 1 of "cd" it is
// "b\nc".
reg textOf(const Editor& e, pos start, pos end, bool linewise) {
  reg r{{}, linewise};
  auto it = e.lines().iteratorAt(static_cast<std::size_t>(start.line));
  if (end.line > start.line) {
    // At least one byte per character: most texts need no second allocation.
    std::size_t size = 0;
    // A second iterator does the measuring, so that `it` still stands on the first line for the
    // copying below.
    auto count = it;
    for (std::int64_t i = start.line; i <= end.line; ++i, ++count) size += count->text.size() + 1;
    r.text.reserve(size);
  }
  if (linewise) {
    for (std::int64_t i = start.line; i <= end.line; ++i, ++it) {
      const Line& l = it->text;
      appendChars(r.text, l, 0, len(l));
      r.text += '\n';
    }
    return r;
  }
  const Line first = it->text;
  if (start.line == end.line) {
    const std::size_t a = colIn(first, start.col), b = colIn(first, end.col);
    if (a < b) appendChars(r.text, first, a, b);
    return r;
  }
  appendChars(r.text, first, colIn(first, start.col), len(first));
  r.text += '\n';
  ++it;
  for (std::int64_t i = start.line + 1; i < end.line; ++i, ++it) {
    const Line& l = it->text;
    appendChars(r.text, l, 0, len(l));
    r.text += '\n';
  }
  const Line& last = it->text;
  appendChars(r.text, last, 0, colIn(last, end.col));
  return r;
}

// Characterwise, what precedes start and what follows end become one line, so the line breaks
// between them go too. Linewise, the lines are taken out with nothing in their place.
void deleteText(Editor& e, pos start, pos end, bool linewise) {
  if (linewise) {
    e.replaceLines(start.line, end.line + 1, {});
    return;
  }
  const Line first = e.line(start.line), last = e.line(end.line);
  const Line parts[] = {first.substr(0, colIn(first, start.col)), last.substr(colIn(last, end.col), len(last))};
  const Line merged = Line::concat(parts);
  e.replaceLines(start.line, end.line + 1, {&merged, 1});
}

// Returns the position just past the inserted text. Putting "x\ny" at column 1 of "ab" gives the
// lines "ax" and "yb" and returns column 1 of the second.
pos insertText(Editor& e, pos p, std::u32string_view text) {
  const Line at = e.line(p.line);
  const std::size_t col = colIn(at, p.col);
  std::vector<Line> out;
  // The line's text before and after the insertion is kept, not copied: a
  // long line shares it with its earlier version.
  std::size_t lastLen = 0;
  for (bool first = true;; first = false) {
    const std::size_t nl = text.find(U'\n');
    // Without a newline nl is npos, and substr then takes all that is left: this is the last
    // piece.
    const std::u32string_view part = text.substr(0, nl);
    lastLen = part.size();
    if (nl == std::u32string_view::npos) {
      if (first) {
        out.push_back(at.replace(col, col, part));
      } else {
        const Line parts[] = {Line(part), at.substr(col, len(at))};
        out.push_back(Line::concat(parts));
      }
      break;
    }
    if (first) {
      // The text before the column stays with the first piece; what followed the column is held
      // back until the last piece is known.
      out.push_back(at.substr(0, col).replace(col, col, part));
    } else {
      out.emplace_back(part);
    }
    text.remove_prefix(nl + 1);
  }
  e.replaceLines(p.line, p.line + 1, out);
  const std::int64_t k = static_cast<std::int64_t>(out.size());
  // With one piece the end column counts from the insertion point; with more, the last piece
  // starts its own line and only its length counts.
  if (k == 1) return {p.line, static_cast<std::int64_t>(col + lastLen)};
  return {p.line + k - 1, static_cast<std::int64_t>(lastLen)};
}

pos insertText(Editor& e, pos p, std::string_view text) {
  return insertText(e, p, fromUTF8(text));
}

bool put(Editor& e, char32_t regName, std::int64_t count, bool before) {
  const auto r = e.getReg(regName ? regName : U'"');
  if (!r.held) {
    std::string m = "E353: Nothing in register ";
    appendUTF8(m, regName ? regName : U'"');
    e.setMsg(std::move(m), true);
    return false;
  }
  return putString(e, r.text, r.linewise, count, before);
}

bool putString(Editor& e, std::string_view text, bool linewise, std::int64_t count, bool before) {
  const auto n = static_cast<std::size_t>(std::max(count, std::int64_t{1}));
  // Dividing the limit avoids multiplying size by count, which could overflow; the empty test
  // keeps the division from being by zero.
  if (!text.empty() && n > kMaxText / text.size()) {
    e.setMsg(kTextTooLong, true);
    return false;
  }
  if (linewise) {
    const std::vector<Line> one = splitLines(text);
    std::vector<Line> all;
    all.reserve(one.size() * n);
    for (std::size_t i = 0; i < n; ++i) all.insert(all.end(), one.begin(), one.end());
    // The range at..at is empty, so replaceLines only inserts. Putting after the last line makes
    // `at` equal to the line count.
    const LineIndex at = before ? e.view.cur.line : e.view.cur.line + 1;
    e.replaceLines(at, at, all);
    e.view.cur = {at, firstNonBlank(all.front())};
    return true;
  }
  const std::u32string one = fromUTF8(text);
  std::u32string all;
  all.reserve(one.size() * n);
  for (std::size_t i = 0; i < n; ++i) all += one;
  const std::int64_t lineLen = static_cast<std::int64_t>(e.line(e.view.cur.line).size());
  pos at = e.view.cur;
  // On an empty line there is no character to go after, so the text goes in at column 0.
  if (!before && lineLen > 0) at.col = std::min<CharIndex>(at.col + 1, lineLen);
  const pos after = insertText(e, at, std::u32string_view(all));
  // Text within one line leaves the cursor on its last character; text that spans lines leaves it
  // where the text begins.
  if (one.find(U'\n') == std::u32string::npos)
    e.view.cur = {after.line, std::max<CharIndex>(after.col - 1, 0)};
  else
    e.view.cur = at;
  return true;
}

// The key is read before the line is looked at, so a replace that is then refused has still used
// up its key.
bool replaceChars(Editor& e, std::int64_t count) {
  Code k = e.key(MapKeys::no);
  if (k == CodeEscape) return false;
  if (k == CodeCtrl + U'v') {
    // Escape itself may follow, but a paste is no character to put in.
    k = e.textKey(MapKeys::no);
    if (k == corvane::screen::CodePasteStart) {
      (void)e.pasted();
      return false;
    }
  }
  const Line l = e.line(e.view.cur.line);
  const std::int64_t n = std::max(count, std::int64_t{1});
  const CharIndex col = e.view.cur.col;
  // n clusters, each with its marks, become n characters.
  const CharIndex end = clustersAfter(l, col, n);
  // All n clusters must exist, or nothing changes. In "abc" with the cursor on column 1, n = 2
  // passes because the second one starts at 2; n = 3 would start at 3, the line's end, and is
  // refused.
  if (col >= static_cast<std::int64_t>(len(l)) ||
      clustersAfter(l, col, n - 1) >= static_cast<std::int64_t>(len(l)))
    return false;
  const auto from = static_cast<std::size_t>(col), to = static_cast<std::size_t>(end);
  // However many characters are replaced, they become a single line break, and the cursor goes to
  // the start of the new line.
  if (k == CodeEnter || k == CodeCtrl + U'j') {
    const Line two[] = {l.substr(0, from), l.substr(to, len(l))};
    e.replaceLines(e.view.cur.line, e.view.cur.line + 1, two);
    e.view.cur = {e.view.cur.line + 1, 0};
    return true;
  }
  const auto r = CodeRune(k);
  if (!r) return false;
  // A character typed in the raw byte range arrives as its bytes: all of
  // them are the one replacement.
  std::u32string one(1, *r);
  if (isRawByte(*r) && (*r & 0xFF) >= 0xC0) {  // a lead byte: its continuation bytes follow
    // A UTF-8 sequence has at most four bytes. readyKey is given a test that accepts only
    // continuation bytes, so the loop ends at the first other key or when none is ready.
    while (one.size() < 4) {
      const auto next = e.readyKey([](Code c) { return c >= 0x10FF80 && c <= 0x10FFBF; });
      if (!next) break;
      one.push_back(static_cast<char32_t>(*next));
    }
  }
  std::u32string all;
  for (std::int64_t i = 0; i < n; ++i) all += one;
  e.setLine(e.view.cur.line, l.replace(from, to, all));
  // Puts the cursor on the start of the last replacement: from column 2 with three single
  // characters, 2 + 3 - 1 = 4.
  e.view.cur.col = col + static_cast<std::int64_t>(all.size() - one.size());
  return true;
}

// The count includes the cursor's line, so 3 joins the two lines below it; a count reaching past
// the end is cut to the last line. On the last line there is nothing to join.
bool join(Editor& e, std::int64_t count) {
  const LineIndex last = e.lineCount() - 1;
  if (e.view.cur.line >= last) return false;
  const LineIndex end = std::min<LineIndex>(last, e.view.cur.line + std::max(count, std::int64_t{1}) - 1);
  // Built from the lines' pieces: a join onto a long line costs the lines
  // added, not the line.
  LineBuilder result;
  result.append(e.line(e.view.cur.line));
  std::size_t before = result.size();
  auto it = e.lines().iteratorAt(static_cast<std::size_t>(e.view.cur.line + 1));
  for (std::int64_t i = e.view.cur.line + 1; i <= end; ++i, ++it) {
    const Line& l = it->text;
    const std::size_t from = indentLen(l);
    // Taken before any space is added, and again for each line, so that the cursor ends where the
    // last line was joined on: "ab." and "  cd" give "ab.  cd" with the cursor on column 3.
    before = result.size();
    // No space is added before a line that is empty or only blanks, before a closing parenthesis,
    // or while the result is still empty.
    if (from < len(l) && l[from] != U')' && !result.empty()) {
      const char32_t tail = result.back();
      if (tail == U'.' || tail == U'!' || tail == U'?')
        result.append(U"  ");
      else if (!isBlank(tail))
        result.append(U' ');
    }
    result.append(l, from, len(l));
  }
  const Line joined = result.finish();
  e.replaceLines(e.view.cur.line, end + 1, {&joined, 1});
  e.view.cur.col = static_cast<std::int64_t>(before);
  return true;
}

bool toggleCase(Editor& e, std::int64_t count) {
  const Line l = e.line(e.view.cur.line);
  if (l.empty()) return false;
  const std::size_t from = colIn(l, e.view.cur.col);
  const auto to = static_cast<std::size_t>(
      clustersAfter(l, static_cast<std::int64_t>(from), std::max(count, std::int64_t{1})));
  std::u32string s = l.substr(from, to).str();
  for (char32_t& ch : s) {
    ch = isUpperCase(ch) ? lowerOf(ch) : upperOf(ch);
  }
  e.setLine(e.view.cur.line, l.replace(from, to, s));
  // Each character was exchanged for exactly one, so positions measured in the old line still hold
  // in the new one. At the line's end the cursor stays on the last cluster.
  e.view.cur.col = to < len(l) ? CharIndex(static_cast<std::int64_t>(to)) : lastCluster(l);
  return true;
}

// Works on the indentation's width in screen columns and writes it anew. With tab stops of 8 and a
// shift of 4, a tab shifted right is 12 wide and becomes a tab and four spaces; shifted left it
// becomes four spaces. Needs start at or before end.
void shift(Editor& e, LineIndex start, LineIndex end, std::int64_t count, bool right) {
  // At least 1, since the width is divided by it below.
  const std::int64_t tab = std::max(e.ses.opt.tabStop, std::int64_t{1});
  // A count from an ex command line has no bound of its own.
  const std::int64_t by = std::min(std::max(count, std::int64_t{0}), std::int64_t{99999999}) * e.ses.opt.shiftWidth;
  std::vector<Line> out;
  out.reserve(static_cast<std::size_t>(end - start + 1));
  auto it = e.lines().iteratorAt(static_cast<std::size_t>(start));
  for (std::int64_t i = start; i <= end; ++i, ++it) {
    const Line& l = it->text;
    // Empty lines stay empty, so a right shift leaves no trailing blanks on them.
    if (l.empty()) {
      out.push_back(l);
      continue;
    }
    std::int64_t width = 0;
    std::size_t k = 0;
    // A tab advances to the next stop, not by a fixed amount: with stops of 8, width 3 goes to 8.
    for (; k < len(l) && isBlank(l[k]); ++k)
      width = l[k] == U'\t' ? (width / tab + 1) * tab : width + 1;
    width = right ? width + by : std::max(width - by, std::int64_t{0});
    // A left shift empties a line that holds only blanks, whatever its width.
    if (!right && k == len(l)) width = 0;
    std::u32string s;
    if (!e.ses.opt.expandTab) s.append(static_cast<std::size_t>(width / tab), U'\t');
    s.append(static_cast<std::size_t>(e.ses.opt.expandTab ? width : width % tab), U' ');
    // The rest of the line is kept as it is stored: a long one is not copied.
    LineBuilder b;
    b.append(s);
    b.append(l, k, len(l));
    out.push_back(b.finish());
  }
  // The lines are replaced only after the loop, because `it` and `l` look into the buffer's
  // current lines.
  e.replaceLines(start, end + 1, out);
  e.view.cur = {start, firstNonBlank(out.front())};
}

namespace {

// The largest count a command takes, before or after its operator.
constexpr std::int64_t kMaxCount = 99999999;

// The span an operator works on, with start at or before end. The columns mean something only when
// linewise is false, and end.col is then the first one not taken.
struct opRange {
  pos start, end;
  bool linewise = false;
};

// The operator's own key again means whole lines; otherwise a motion names
// the other end. Nothing when the motion fails or is no motion.
std::optional<opRange> rangeOf(Editor& e, char32_t op, std::int64_t count, Code k) {
  const std::int64_t n = std::max(count, std::int64_t{1});
  if (k == static_cast<Code>(op)) {
    // A count beyond the buffer takes what there is: five lines asked for on the third line from
    // the end gives three.
    const LineIndex last = std::min<LineIndex>(e.lineCount() - 1, e.view.cur.line + n - 1);
    return opRange{{e.view.cur.line, 0}, {last, 0}, true};
  }
  if (k == CodeEscape || k == CodeCtrl + U'c') return std::nullopt;  // cancelled
  if (!isMotion(k)) {
    notACommand(e, k);
    return std::nullopt;
  }
  const motionResult r = motion(e, k, count, op);
  if (!r.ok) return std::nullopt;
  // The cursor has not moved yet, so the mark records where the jump started.
  if (r.jump) e.doc().prevMark = mark{e.doc().buf.id(e.view.cur.line), e.view.cur.col};
  // The cursor is one end and the motion's target the other; a backward motion has them swapped so
  // that later code can rely on their order.
  opRange s{e.view.cur, r.to, r.linewise};
  if (s.end.line < s.start.line || (s.end.line == s.start.line && s.end.col < s.start.col))
    std::swap(s.start, s.end);
  if (s.linewise) return s;
  if (r.inclusive) {
    s.end.col = clusterEnd(e.line(s.end.line), s.end.col);  // with the marks of the last character
  } else if (s.end.col == 0 && s.end.line > s.start.line) {
    // A span that ends at the start of a later line does not take that line:
    // from at or before the indentation it is whole lines, else it stops at
    // the end of the line before.
    const Line first = e.line(s.start.line);
    // From column 2 of "  foo" to the start of the next line, the whole line is taken; from column
    // 3 only "oo" is, and the line break stays.
    if (s.start.col <= static_cast<std::int64_t>(indentLen(first))) {
      s.linewise = true;
      --s.end.line;
    } else {
      --s.end.line;
      s.end.col = static_cast<std::int64_t>(e.line(s.end.line).size());
    }
  }
  return s;
}

}  // namespace

// A motionKey of 0 means the motion is still to be typed, perhaps after a second count and a
// register; commands with a fixed motion skip that reading.
bool operate(Editor& e, char32_t op, std::int64_t count, char32_t regName, Code motionKey) {
  Code k = motionKey;
  if (k == 0) {
    std::int64_t second = 0;
    k = e.key();
    // A 0 is a digit only after another digit; alone it is left in k as the motion key. The two
    // counts multiply: 3 before the operator and 2 after it make 6.
    while ((k >= U'1' && k <= U'9') || (k == U'0' && second > 0)) {
      second = std::min(second * 10 + static_cast<std::int64_t>(k - U'0'), kMaxCount);
      k = e.key();
    }
    // A register named after the operator replaces one named before it; a key that is no character
    // leaves the register unnamed.
    if (k == U'"') {
      const Code name = e.key(MapKeys::no);
      if (name == CodeEscape) return false;
      const auto r = CodeRune(name);
      regName = r ? *r : 0;
      k = e.key();
    }
    // Both counts are capped, and so is their product: no count overflows
    // further on.
    if (second > 0) count = std::min(second * std::max(count, std::int64_t{1}), kMaxCount);
  }
  const auto s = rangeOf(e, op, count, k);
  if (!s) {
    e.ses.input.failed = true;
    return false;
  }
  const auto [start, end, linewise] = *s;
  // Whole-line operators leave out a last line that the span only touches.
  const std::int64_t endLine = !linewise && end.col == 0 && end.line > start.line ? end.line - 1 : end.line;
  switch (op) {
    case U'd': {
      // The text must be copied out before the lines go, as it is read from the buffer.
      reg r = textOf(e, start, end, linewise);
      e.setReg(regName, std::move(r.text), linewise, false);
      deleteText(e, start, end, linewise);
      if (linewise) {
        const LineIndex l = std::min<LineIndex>(start.line, e.lineCount() - 1);
        e.view.cur = {l, firstNonBlank(e.line(l))};
      } else {
        e.view.cur = start;
      }
      return true;
    }
    case U'c': {
      reg r = textOf(e, start, end, linewise);
      e.setReg(regName, std::move(r.text), linewise, false);
      if (linewise) {
        // One line takes the place of the whole range, so there is a line to type into. It is
        // empty, or keeps the first line's indentation with autoIndent on, and the cursor goes to
        // its end.
        Line keep;
        if (e.ses.opt.autoIndent) {
          const Line first = e.line(start.line);
          keep = first.substr(0, indentLen(first));
        }
        e.replaceLines(start.line, end.line + 1, {&keep, 1});
        e.view.cur = {start.line, static_cast<std::int64_t>(keep.size())};
      } else {
        deleteText(e, start, end, false);
        e.view.cur = start;
      }
      insert(e, 1, U'c');
      return true;
    }
    case U'y': {
      reg r = textOf(e, start, end, linewise);
      e.setReg(regName, std::move(r.text), linewise, true);
      if (!linewise)
        e.view.cur = start;
      else if (start.line != e.view.cur.line)
        e.view.cur.line = start.line;
      // A yank changes no text, so it reports no change. A linewise one keeps the cursor's column
      // and moves it up only when the span began above.
      return false;
    }
    case U'<':
    case U'>':
      // The count was already spent on the range, so each line moves by one shift width: a count
      // of 3 shifts three lines once.
      shift(e, start.line, endLine, 1, op == U'>');
      return true;
    case U'!':
      return filterOperator(e, start.line, endLine);
  }
  return false;
}

// Opens a command line already holding the range and "!", for the user to finish. Returns true
// once a line is entered, even if running it fails and shows an error.
bool filterOperator(Editor& e, LineIndex start, LineIndex end) {
  if (!e.shell) {
    e.setMsg("E319: Sorry, the command is not available in this version: there is no shell", true);
    return false;
  }
  const std::string range = start < end ? ".,.+" + std::to_string(end - start) : ".";
  e.view.cur = {start, firstNonBlank(e.line(start))};
  const lineInput in = readLineWith(e, ":", range + "!");
  if (!in.ok) return false;
  if (auto st = e.Ex(in.text); !st) e.setMsg(st.error().message, true);
  return true;
}

}  // namespace pembit::vi

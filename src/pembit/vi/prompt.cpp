#include "pembit/vi/prompt.h"

#include <algorithm>

#include "pembit/core/command_family.h"
#include "pembit/vi/insert.h"

namespace pembit::vi {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeBackTab;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::CodeRune;
using corvane::screen::CodeTab;
using corvane::screen::codeOf;

namespace {

std::size_t commonPrefix(const std::vector<std::string>& c) {
  std::size_t n = c.front().size();
  for (const std::string& s : c) {
    n = std::min(n, s.size());
    while (n > 0 && s.compare(0, n, c.front(), 0, n) != 0) --n;
  }
  // Not inside a character.
  while (n > 0 && n < c.front().size() && (static_cast<unsigned char>(c.front()[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

bool promptLine::edit(Code k) {
  const std::size_t n = text.size();
  if (k == codeOf(corvane::screen::KeyLeft)) {
    if (cur > 0) --cur;
  } else if (k == codeOf(corvane::screen::KeyRight)) {
    if (cur < n) ++cur;
  } else if (k == codeOf(corvane::screen::KeyHome) || k == CodeCtrl + U'b') {
    cur = 0;
  } else if (k == codeOf(corvane::screen::KeyEnd) || k == CodeCtrl + U'e') {
    cur = n;
  } else if (k == codeOf(corvane::screen::KeyDelete)) {
    if (cur < n) text.erase(cur, 1);
  } else if (k == CodeBackspace || k == CodeCtrl + U'h') {
    if (cur > 0) text.erase(--cur, 1);
  } else if (k == CodeCtrl + U'u') {
    text.erase(0, cur);
    cur = 0;
  } else if (k == CodeCtrl + U'w') {
    // The blanks before the cursor, then the word before them.
    std::size_t from = cur;
    while (from > 0 && text[from - 1] == U' ') --from;
    while (from > 0 && text[from - 1] != U' ') --from;
    text.erase(from, cur - from);
    cur = from;
  } else {
    return false;
  }
  return true;
}

void promptLine::insert(std::u32string_view s) {
  text.insert(cur, s);
  cur += s.size();
}

bool promptRecall::step(promptLine& line, const std::deque<std::string>& lines, bool back) {
  if (!walking) {
    typed = line.text;
    at = lines.size();
    walking = true;
  }
  std::size_t i = at;
  for (;;) {
    if (back) {
      if (i == 0) return false;
      --i;
    } else {
      if (i >= lines.size()) return false;
      ++i;
      if (i == lines.size()) break;
    }
    if (lines[i].starts_with(toUTF8(typed))) break;
  }
  at = i;
  line.text = i == lines.size() ? typed : fromUTF8(lines[i]);
  line.cur = line.text.size();
  return true;
}

lineInput readLineWith(Editor& e, std::string_view prompt, std::string_view initial) {
  promptLine line{fromUTF8(initial), 0};
  line.cur = line.text.size();
  Session& s = e.ses;
  // The history of the prompt: the filter's command line is an ex line.
  const char kind = prompt == "/" ? '/' : prompt == "?" ? '?' : ':';
  const bool completes = prompt == ":";
  promptRecall recall;
  s.cmdActive = true;
  s.cmdLeft = 0;
  // Cleared on every way out, the input failure's unwinding included.
  struct Close {
    Session& s;
    ~Close() {
      s.cmdActive = false;
      s.cmdChoices.clear();
      s.cmdChosen = -1;
    }
  } close{s};
  // Where a completion's word starts, while Tab cycles through its candidates.
  constexpr std::size_t kNone = std::u32string::npos;
  std::size_t cycleFrom = kNone;
  auto shown = [&] {
    s.cmdline = std::string(prompt);
    s.cmdline += toUTF8(std::u32string_view(line.text).substr(0, line.cur));
    s.cmdCursor = s.cmdline.size();
    s.cmdline += toUTF8(std::u32string_view(line.text).substr(line.cur));
  };
  shown();
  for (;;) {
    Code k = e.textKey();
    const bool tab = k == CodeTab || k == CodeBackTab;
    if (!tab) {
      cycleFrom = kNone;
      s.cmdChoices.clear();
      s.cmdChosen = -1;
    }
    if (k != codeOf(corvane::screen::KeyUp) && k != codeOf(corvane::screen::KeyDown)) recall.walking = false;
    // Ctrl-V before a paste takes it as the paste it is.
    if (k == CodeCtrl + U'v' && (k = e.textKey(MapKeys::no)) != corvane::screen::CodePasteStart) {
      if (auto r = CodeRune(k)) line.insert(std::u32string(1, *r));
      shown();
      continue;
    }
    if (typesItself(k)) {
      // Characters that arrived together are taken at once.
      std::u32string run;
      for (std::optional<Code> c = k; c; c = e.readyKey(typesItself)) run.push_back(static_cast<char32_t>(*c));
      line.insert(run);
      shown();
      continue;
    }
    if (k == CodeEnter || k == CodeCtrl + U'j') {
      std::string text = toUTF8(line.text);
      s.history.add(kind, text);
      return {std::move(text), true};
    }
    if (k == CodeEscape || k == CodeCtrl + U'c') return {};
    if ((k == CodeBackspace || k == CodeCtrl + U'h') && line.text.empty()) return {};
    if (line.edit(k)) {
      // Moved or deleted at the cursor.
    } else if (k == codeOf(corvane::screen::KeyUp) || k == codeOf(corvane::screen::KeyDown)) {
      // With no line left that way the line stays as it is.
      (void)recall.step(line, s.history.lines(kind), k == codeOf(corvane::screen::KeyUp));
    } else if (tab && completes && e.cmds) {
      const std::string before = toUTF8(std::u32string_view(line.text).substr(0, line.cur));
      const std::string after = toUTF8(std::u32string_view(line.text).substr(line.cur));
      std::string word;
      std::size_t from = cycleFrom;
      if (cycleFrom != kNone && !s.cmdChoices.empty()) {
        // Again: the next candidate (Shift-Tab: the one before).
        const int m = static_cast<int>(s.cmdChoices.size());
        s.cmdChosen = s.cmdChosen < 0 ? (k == CodeTab ? 0 : m - 1) : (s.cmdChosen + (k == CodeTab ? 1 : m - 1)) % m;
        word = s.cmdChoices[static_cast<std::size_t>(s.cmdChosen)];
      } else {
        Completion c = e.cmds->complete(e, before);
        if (c.candidates.empty() || c.from > before.size()) {
          shown();
          continue;
        }
        cycleFrom = from = c.from;
        if (c.candidates.size() == 1) {
          word = c.candidates.front();
        } else {
          // Never shorter than what was typed: the candidates may write
          // the word differently (quoted) from how it was typed.
          word = c.candidates.front().substr(0, commonPrefix(c.candidates));
          if (word.size() < before.size() - from) word = before.substr(from);
          s.cmdChoices = std::move(c.candidates);
          s.cmdChosen = -1;
        }
      }
      // The word from where it starts to the cursor becomes the candidate.
      std::u32string head = fromUTF8(std::string_view(before).substr(0, from));
      head += fromUTF8(word);
      line.text = head + fromUTF8(after);
      line.cur = head.size();
      if (s.cmdChoices.empty()) cycleFrom = kNone;
    } else if (k == corvane::screen::CodePasteStart) {
      // As it came: a pasted line end does not end the line. One at its end
      // is what copying a whole line brings along, and is dropped.
      std::u32string pasted = e.pasted();
      if (!pasted.empty() && pasted.back() == U'\n') pasted.pop_back();
      line.insert(pasted);
    } else if (k >= 0 && k <= 0x10FFFF) {
      line.insert(std::u32string(1, static_cast<char32_t>(k)));
    }
    shown();
  }
}

}  // namespace pembit::vi

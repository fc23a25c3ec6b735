#include "pembit/vi/prompt.h"

#include "pembit/vi/insert.h"

namespace pembit::vi {

using corvane::screen::CodeBackspace;
using corvane::screen::CodeCtrl;
using corvane::screen::CodeEnter;
using corvane::screen::CodeEscape;
using corvane::screen::CodeRune;

lineInput readLineWith(Editor& e, std::string_view prompt, std::string_view initial) {
  std::u32string text = fromUTF8(initial);
  e.ses.cmdActive = true;
  // Cleared on every way out, the input failure's unwinding included.
  struct Close {
    Editor& e;
    ~Close() { e.ses.cmdActive = false; }
  } close{e};
  e.ses.cmdline = std::string(prompt) + toUTF8(text);
  for (;;) {
    Code k = e.textKey();
    // Ctrl-V before a paste takes it as the paste it is.
    if (k == CodeCtrl + U'v' && (k = e.textKey(MapKeys::no)) != corvane::screen::CodePasteStart) {
      if (auto r = CodeRune(k)) text.push_back(*r);
      e.ses.cmdline = std::string(prompt) + toUTF8(text);
      continue;
    }
    if (typesItself(k)) {
      // Characters that arrived together (a paste) are taken at once, and
      // the shown line grows by them rather than being made again.
      for (std::optional<Code> c = k; c; c = e.readyKey(typesItself)) {
        text.push_back(static_cast<char32_t>(*c));
        appendUTF8(e.ses.cmdline, static_cast<char32_t>(*c));
      }
      continue;
    }
    if (k == CodeEnter || k == CodeCtrl + U'j') return {toUTF8(text), true};
    if (k == CodeEscape || k == CodeCtrl + U'c') return {};
    if (k == CodeBackspace || k == CodeCtrl + U'h') {
      if (text.empty()) return {};
      text.pop_back();
    } else if (k == CodeCtrl + U'u') {
      text.clear();
    } else if (k == CodeCtrl + U'w') {
      while (!text.empty() && text.back() == U' ') text.pop_back();
      while (!text.empty() && text.back() != U' ') text.pop_back();
    } else if (k == corvane::screen::CodePasteStart) {
      // As it came: a pasted line end does not end the line. One at its end
      // is what copying a whole line brings along, and is dropped.
      std::u32string pasted = e.pasted();
      if (!pasted.empty() && pasted.back() == U'\n') pasted.pop_back();
      text += pasted;
    } else if (k >= 0 && k <= 0x10FFFF) {
      text.push_back(static_cast<char32_t>(k));
    }
    e.ses.cmdline = std::string(prompt) + toUTF8(text);
  }
}

}  // namespace pembit::vi

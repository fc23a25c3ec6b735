#include "corvane/screen/vocabulary.h"

namespace corvane::screen {

std::vector<Code> CodesOf(const Event& ev) {
  Code c = 0;
  const bool ctrlHeld = ev.mod & ModCtrl;
  if (ev.key == KeyRune) {
    const char32_t r = ev.Rune;
    if (!ctrlHeld) {
      c = r;
    } else if (r == U'?') {
      c = CodeBackspace;
    } else if (r == U'[') {
      c = CodeEscape;
    } else if (r >= U'A' && r <= U'Z') {
      c = CodeCtrl + (r - U'A' + U'a');
    } else {
      c = CodeCtrl + r;
    }
  } else if (ev.key == KeyEnter) {
    c = ctrlHeld ? CodeCtrl + 'j' : CodeEnter;
  } else if (ev.key == KeyPasteStart || ev.key == KeyPasteEnd) {
    return {codeOf(ev.key)};
  } else if (ev.key == KeyTab && (ev.mod & ModShift) && !ctrlHeld) {
    c = CodeBackTab;
  } else if (ev.key >= KeyTab && ev.key <= KeyF12) {
    c = codeOf(ev.key) + (ctrlHeld ? CodeCtrl : 0);
  } else {
    return {};
  }
  if (ev.mod & ModAlt) return {CodeEscape, c};
  return {c};
}

std::optional<char32_t> CodeRune(Code c) {
  if (c >= 0 && c <= 0x1FFFFF) return static_cast<char32_t>(c);
  switch (c) {
    case CodeEnter: return 13;
    case CodeTab: return 9;
    case CodeBackTab: return 9;  // a terminal's Shift-Tab types a tab where nothing else takes it
    case CodeBackspace: return 127;
    case CodeEscape: return 27;
  }
  if (c >= CodeCtrl && c - CodeCtrl <= 0x1FFFFF) {
    const Code ch = c - CodeCtrl;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= 0x40 && ch <= 0x5F))
      return static_cast<char32_t>(ch & 0x1F);
    if (ch == '?') return 127;
  }
  return std::nullopt;
}

}  // namespace corvane::screen

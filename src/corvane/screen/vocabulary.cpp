/*
 * Turns input events into the integer codes the editor consumes, and codes back into typed
 * characters or names for messages. A code's range tells its kind: up to 0x1FFFFF it is a
 * character, from 1 << 21 a key number shifted by codeOf, and Ctrl adds CodeCtrl on top. CodesOf
 * builds these ranges while CodeRune and CodeName take them apart, so the three must agree.
 */
#include "corvane/screen/vocabulary.h"

#include "corvane/screen/utf8.h"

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
      // Capitals fold to small letters, so Ctrl-A and Ctrl-a give one code.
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
  // Alt becomes an Escape in front: Alt-x gives CodeEscape, then 'x'.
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
    // Five bits make the control character: for Ctrl-a, 0x61 & 0x1F is 1.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= 0x40 && ch <= 0x5F))
      return static_cast<char32_t>(ch & 0x1F);
    if (ch == '?') return 127;
  }
  return std::nullopt;
}

std::string CodeName(Code c) {
  // Indexed by Key number, so the order must follow the Key constants.
  static constexpr const char* kNames[] = {
      nullptr, nullptr, "Enter", "Tab", "Backspace", "Escape",   "Up",     "Down",
      "Left",  "Right", "Home",  "End", "PageUp",    "PageDown", "Insert", "Delete",
  };
  std::string out;
  if (c >= CodeCtrl) {
    out = "Ctrl-";
    c -= CodeCtrl;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  }
  if (c >= 0 && c <= 0x1FFFFF) {
    const auto r = static_cast<char32_t>(c);
    if (r < 32 || r == 127) {
      // A control character that came as itself (a key code never does).
      out = "Ctrl-";
      out += r == 127 ? '?' : static_cast<char>(r + 64);
    } else {
      appendUTF8(out, r);
    }
    return out;
  }
  const Key k = c >> 21;
  // F5 is key 20, and 20 - 16 + 1 gives 5.
  if (k >= KeyF(1) && k <= KeyF12) return out + "F" + std::to_string(k - KeyF(1) + 1);
  if (k >= 0 && k < static_cast<Key>(std::size(kNames)) && kNames[k]) return out + kNames[k];
  return out + "key " + std::to_string(k);
}

}  // namespace corvane::screen

/*
 * Turns keys into text and back in two separate forms. parseKeys and keyNames handle the readable
 * form, with names in angle brackets looked up in one shared table; keysText and textKeys handle
 * register text, where a key that types nothing becomes one private-area character. Both readers
 * pass ordinary characters through keyOfChar, so a raw control character gives the same key in a
 * map as in a register.
 */
#include "pembit/core/key_names.h"

#include <optional>

#include "pembit/text/text.h"

namespace pembit {

namespace {

using namespace corvane::screen;

struct keyName {
  std::string_view name;
  Code code;
};

// The first name of a key is the one listings show.
constexpr keyName kNames[] = {
    {"Esc", CodeEscape},
    {"CR", CodeEnter},
    {"Enter", CodeEnter},
    {"Return", CodeEnter},
    {"NL", CodeCtrl + U'j'},
    {"Tab", CodeTab},
    {"BS", CodeBackspace},
    {"Space", U' '},
    {"Bar", U'|'},
    {"lt", U'<'},
    {"Bslash", U'\\'},
    {"Up", codeOf(KeyUp)},
    {"Down", codeOf(KeyDown)},
    {"Left", codeOf(KeyLeft)},
    {"Right", codeOf(KeyRight)},
    {"Home", codeOf(KeyHome)},
    {"End", codeOf(KeyEnd)},
    {"PageUp", codeOf(KeyPageUp)},
    {"PageDown", codeOf(KeyPageDown)},
    {"Insert", codeOf(KeyInsert)},
    {"Del", codeOf(KeyDelete)},
};

char32_t lower(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

bool sameName(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Ctrl held with a key, as a terminal reports it.
Code withCtrl(Code k) {
  if (k >= 0 && k <= 0x10FFFF) {
    const auto r = static_cast<char32_t>(k);
    if (r == U'[') return CodeEscape;
    if (r == U'?') return CodeBackspace;
    // Folding makes <C-A> and <C-a> one code.
    return CodeCtrl + lower(r);
  }
  // The key may carry Ctrl already, as NL does (Ctrl-J); adding CodeCtrl again would make a
  // different code.
  if (k >= CodeCtrl) return k;
  return k + CodeCtrl;
}

std::optional<Code> named(std::u32string_view name) {
  bool ctrl = false;
  // At least one character must remain after the prefix, so "C-" alone is no name while "C--" is
  // Ctrl with "-". A repeated prefix counts once.
  while (name.size() >= 3 && lower(name[0]) == U'c' && name[1] == U'-') {
    ctrl = true;
    name.remove_prefix(2);
  }
  std::optional<Code> k;
  // A single character is a name only after Ctrl: <x> stays three characters.
  if (ctrl && name.size() == 1) k = keyOfChar(name[0]);
  for (const keyName& n : kNames)
    if (!k && sameName(name, n.name)) k = n.code;
  for (int f = 1; !k && f <= 12 && name.size() >= 2 && lower(name[0]) == U'f'; ++f)
    if (name.substr(1) == fromUTF8(std::to_string(f))) k = codeOf(KeyF(f));
  if (k && ctrl) return withCtrl(*k);
  return k;
}

// Keys that type no character live in registers as characters of a private
// area: one block for the keys, one for the keys with Ctrl.
constexpr char32_t kPlainKeys = 0xF780, kCtrlKeys = 0xF7C0;

}  // namespace

Code keyOfChar(char32_t c) {
  // These come before the ranges below, which would otherwise make 13 Ctrl-M and 9 Ctrl-I.
  switch (c) {
    case 13:
      return CodeEnter;
    case 27:
      return CodeEscape;
    case 9:
      return CodeTab;
    case 127:
      return CodeBackspace;
    case 0:
      return CodeCtrl + U'@';
  }
  if (c >= 1 && c <= 26) return CodeCtrl + (U'a' + c - 1);
  // Setting bit 0x40 gives the character typed with Ctrl: 28 (0x1C) becomes 0x5C, a backslash, and
  // 31 becomes "_".
  if (c >= 28 && c <= 31) return CodeCtrl + (c | 0x40);
  return c;
}

std::vector<Code> parseKeys(std::string_view text) {
  const std::u32string s = fromUTF8(text);
  std::vector<Code> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'<') {
      // The name ends at the first ">", or at the second for <C->>.
      std::size_t end = s.find(U'>', i + 1);
      std::optional<Code> k;
      if (end != std::u32string::npos && end > i + 1)
        k = named(std::u32string_view(s).substr(i + 1, end - i - 1));
      // For <C->> the first try sees "C-" and fails; this one takes in the first ">" as part of
      // the name, giving "C->", and moves `end` to the closing bracket.
      if (!k && end != std::u32string::npos && end + 1 < s.size() && s[end + 1] == U'>' &&
          (k = named(std::u32string_view(s).substr(i + 1, end - i))))
        ++end;
      if (k) {
        out.push_back(*k);
        i = end;
        continue;
      }
    }
    // Without a known name only the "<" is taken, and scanning goes on right after it: in "<x<CR>"
    // the "<" and "x" are literal and <CR> is still found.
    out.push_back(keyOfChar(s[i]));
  }
  return out;
}

std::string keyNames(std::span<const Code> keys) {
  std::string out;
  for (const Code k : keys) {
    // "<" is left out here so that it is listed as <lt> and cannot be taken for the start of a
    // name.
    if (k > U' ' && k <= 0x10FFFF && k != 0x7F && k != U'<') {
      appendUTF8(out, static_cast<char32_t>(k));
      continue;
    }
    const bool ctrl = k >= CodeCtrl;
    const Code base = ctrl ? k - CodeCtrl : k;
    std::string name;
    for (const keyName& n : kNames)
      if (n.code == k) {
        name = n.name;
        break;
      }
    // A code with a name of its own, such as <NL> for Ctrl-J, was found above; the rest are named
    // after the key without Ctrl.
    if (name.empty() && ctrl) {
      for (const keyName& n : kNames)
        if (n.code == base) name = "C-" + std::string(n.name);
      if (name.empty() && base >= 0 && base <= 0x10FFFF) {
        name = "C-";
        appendUTF8(name, static_cast<char32_t>(base));
      }
    }
    for (int f = 1; name.empty() && f <= 12; ++f)
      if (base == codeOf(KeyF(f))) name = (ctrl ? "C-F" : "F") + std::to_string(f);
    if (name.empty()) name = "?";
    out += "<" + name + ">";
  }
  return out;
}

std::string keysText(std::span<const Code> keys) {
  std::string out;
  for (const Code k : keys) {
    if (auto r = CodeRune(k)) {
      appendUTF8(out, *r);
      continue;
    }
    const bool ctrl = k >= CodeCtrl;
    // The key's number sits above the 21 bits that hold a character. Numbers below 32 fit in
    // either block, which start 0x40 apart: key 5 is written as 0xF785, or 0xF7C5 with Ctrl. A
    // code with no character and a number outside 1 to 31 is dropped.
    const Code key = (ctrl ? k - CodeCtrl : k) >> 21;
    if (key > 0 && key < 32)
      appendUTF8(out, (ctrl ? kCtrlKeys : kPlainKeys) + static_cast<char32_t>(key));
  }
  return out;
}

std::vector<Code> textKeys(std::string_view utf8) {
  std::vector<Code> out;
  for (const char32_t c : fromUTF8(utf8)) {
    // Undoes the offsets of keysText; a character that falls in neither range is read as typed.
    const Key plain = static_cast<Key>(c) - kPlainKeys, ctrl = static_cast<Key>(c) - kCtrlKeys;
    if ((plain >= KeyUp && plain <= KeyF12) || plain == KeyPasteStart || plain == KeyPasteEnd)
      out.push_back(codeOf(plain));
    else if (ctrl >= KeyTab && ctrl <= KeyF12)
      out.push_back(CodeCtrl + codeOf(ctrl));
    else
      out.push_back(keyOfChar(c));  // a register's line end is Ctrl-J, which moves down
  }
  return out;
}

}  // namespace pembit

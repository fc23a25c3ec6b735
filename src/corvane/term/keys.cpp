/*
 * Decodes terminal bytes into events by repeatedly taking one key off the front. decode drives it:
 * one tries the sequences gathered from the terminal description first, then the built-in ESC O
 * and ESC [ forms, then plain characters with ESC as Alt; partial forces a result when no more
 * bytes are expected, and pasteText takes over between the paste markers. Nothing is remembered
 * between calls, so the caller must put rest in front of the next bytes and pass pasting back in.
 * The helpers that read b[0] need non-empty input.
 */
#include "corvane/term/keys.h"

#include <array>

namespace corvane::term {

using namespace corvane::screen;

namespace {

constexpr char ESC = '\33';
constexpr std::string_view kPasteEnd = "\33[201~";
// A byte that is not part of valid UTF-8 in a paste: the editor's raw byte
// character for it, so that the paste arrives byte for byte.
constexpr char32_t kRawByteBase = 0x10FF00;

// A character in the range of those raw byte characters (U+10FF80 to
// U+10FFFF), typed or pasted, comes as its UTF-8 bytes, each a raw byte
// character: the editor holds it so when a file has it, and the text must
// be the same whichever way it came.
void pushRune(std::vector<Event>& out, Event ev, std::size_t len) {
  // The length keeps out the raw characters pasteText makes from single bytes, which lie in the
  // same range and must not be split again.
  if (ev.key == KeyRune && ev.Rune >= kRawByteBase + 0x80 && ev.Rune <= kRawByteBase + 0xFF &&
      len == 4) {
    const char32_t r = ev.Rune;
    const unsigned char bytes[] = {static_cast<unsigned char>(0xF0 | (r >> 18)),
                                   static_cast<unsigned char>(0x80 | ((r >> 12) & 0x3F)),
                                   static_cast<unsigned char>(0x80 | ((r >> 6) & 0x3F)),
                                   static_cast<unsigned char>(0x80 | (r & 0x3F))};
    for (const unsigned char b : bytes) {
      ev.Rune = kRawByteBase + b;
      out.push_back(ev);
    }
    return;
  }
  out.push_back(ev);
}

Key finalKey(char c) {
  switch (c) {
    case 'A': return KeyUp;
    case 'B': return KeyDown;
    case 'C': return KeyRight;
    case 'D': return KeyLeft;
    case 'H': return KeyHome;
    case 'F': return KeyEnd;
    case 'P': return KeyF1;
    case 'Q': return KeyF(2);
    case 'R': return KeyF(3);
    case 'S': return KeyF(4);
    case 'M': return KeyEnter;
  }
  return KeyNone;
}

// The numbers have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. Unlisted numbers such
// as 16 give KeyNone.
Key numberKey(long n) {
  switch (n) {
    case 1: case 7: return KeyHome;
    case 4: case 8: return KeyEnd;
    case 2: return KeyInsert;
    case 3: return KeyDelete;
    case 5: return KeyPageUp;
    case 6: return KeyPageDown;
    case 200: return KeyPasteStart;
    case 23: return KeyF(11);
    case 24: return KeyF(12);
  }
  if (n >= 11 && n <= 15) return KeyF(static_cast<int>(n - 10));
  if (n >= 17 && n <= 21) return KeyF(static_cast<int>(n - 11));
  return KeyNone;
}

// A decimal number, or -1 when the text is not one.
long number(std::string_view t) {
  if (t.empty() || t.size() > 9) return -1;
  long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

Mod modifiers(long m) {
  // The parameter is one more than a bit set: 6 gives 5, Shift and Ctrl. Bit 8, Meta, counts as
  // Alt. Text that is not a number comes in as -1 and gives no modifiers.
  if (m < 2) return 0;
  const long bits = m - 1;
  Mod mod = 0;
  if (bits & 1) mod |= ModShift;
  if (bits & (2 | 8)) mod |= ModAlt;
  if (bits & 4) mod |= ModCtrl;
  return mod;
}

// The length of the UTF-8 character that starts with byte b (1 when invalid).
std::size_t utf8Len(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// The bytes start a UTF-8 character that they do not yet hold completely.
bool unfinishedUTF8(std::string_view b) {
  const auto b0 = static_cast<unsigned char>(b[0]);
  const std::size_t need = utf8Len(b0);
  if (need == 1 || b.size() >= need) return false;
  // Only a prefix that could still become valid counts as unfinished.
  if (b.size() >= 2) {
    const auto b1 = static_cast<unsigned char>(b[1]);
    // The second byte has narrower limits after some first bytes: E0 and F0 exclude overlong
    // forms, ED surrogates, F4 values past U+10FFFF. decodeUTF8 uses the same limits; if they
    // differed, a prefix could be waited for that can never decode.
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    if (b1 < lo || b1 > hi) return false;
  }
  if (b.size() >= 3 && (static_cast<unsigned char>(b[2]) & 0xC0) != 0x80) return false;
  return true;
}

// Decodes one valid UTF-8 character, or U+FFFD with length 1.
std::pair<char32_t, std::size_t> decodeUTF8(std::string_view b) {
  const auto b0 = static_cast<unsigned char>(b[0]);
  const std::size_t n = utf8Len(b0);
  // A failure takes one byte only, so the byte after it is tried as the start of a character of
  // its own.
  if (n == 1 || b.size() < n) return {0xFFFD, 1};
  auto c = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (c(1) < lo || c(1) > hi) return {0xFFFD, 1};
  for (std::size_t k = 2; k < n; ++k)
    if ((c(k) & 0xC0) != 0x80) return {0xFFFD, 1};
  char32_t r = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) r = (r << 6) | (c(k) & 0x3F);
  return {r, n};
}

Event keyEv(Key k, Mod m = 0) { return Event{k, 0, m}; }
Event runeEv(char32_t r, Mod m = 0) { return Event{KeyRune, r, m}; }

}  // namespace

keyDecoder::keyDecoder(const Terminfo& ti) {
  static const std::pair<const char*, Key> caps[] = {
      {"kcuu1", KeyUp},      {"kcud1", KeyDown},       {"kcub1", KeyLeft},  {"kcuf1", KeyRight},
      {"khome", KeyHome},    {"kend", KeyEnd},         {"kpp", KeyPageUp},  {"knp", KeyPageDown},
      {"kich1", KeyInsert},  {"kdch1", KeyDelete},     {"kf1", KeyF(1)},    {"kf2", KeyF(2)},
      {"kf3", KeyF(3)},      {"kf4", KeyF(4)},         {"kf5", KeyF(5)},    {"kf6", KeyF(6)},
      {"kf7", KeyF(7)},      {"kf8", KeyF(8)},         {"kf9", KeyF(9)},    {"kf10", KeyF(10)},
      {"kf11", KeyF(11)},    {"kf12", KeyF(12)},
  };
  auto add = [&](const std::string& s, Event ev) {
    // One-byte strings and strings without ESC are left to single; an absent capability is empty
    // and drops out here too.
    if (s.size() > 1 && s[0] == ESC) seqs.emplace_back(s, ev);
  };
  for (const auto& [name, key] : caps) add(ti.str(name), keyEv(key));
  add(ti.str("kcbt"), keyEv(KeyTab, ModShift));
}

keyDecoder::One keyDecoder::single(std::string_view b) {
  const auto c = static_cast<unsigned char>(b[0]);
  if (c == 0) return {runeEv(U' ', ModCtrl), 1};
  if (c == 8 || c == 127) return {keyEv(KeyBackspace), 1};
  if (c == 9) return {keyEv(KeyTab), 1};
  if (c == 13) return {keyEv(KeyEnter), 1};
  if (c == 27) return {keyEv(KeyEscape), 1};
  // Ctrl with a letter: 1 is 'a'. Backspace, Tab and Enter were taken above, so Ctrl-H, Ctrl-I and
  // Ctrl-M cannot be told from them.
  if (c < 27) return {runeEv(c + 96, ModCtrl), 1};
  if (c < 32) return {runeEv(c + 64, ModCtrl), 1};
  if (c < 128) return {runeEv(c), 1};
  auto [r, n] = decodeUTF8(b);
  return {runeEv(r), n};
}

// Used when decode settles: a lone ESC becomes Escape, and a cut-off ESC [ 1 becomes Alt-[ with
// the 1 left as the next character. It takes at least one byte, so decode's loop moves on.
keyDecoder::One keyDecoder::partial(std::string_view b) const {
  if (b.size() > 1 && b[0] == ESC && b[1] != ESC) {
    One o = single(b.substr(1));
    o.ev.mod |= ModAlt;
    o.len += 1;
    return o;
  }
  return single(b);
}

Event keyDecoder::sgrMouse(std::string_view params, char final) {
  long f[3];
  int n = 0;
  // n counts separators, so three fields leave it at 2, and a fourth is refused before it is
  // written past f. For 0;5;3 the fields are button 0, column 5 and row 3, which give X 4 and Y 2.
  for (std::size_t at = 0;; ++n) {
    const std::size_t semi = params.find(';', at);
    if (n == 3) return {};
    f[n] = number(params.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (f[n] < 0 || f[n] > 1048576) return {};
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  if (n != 2) return {};
  const long x = f[1] - 1, y = f[2] - 1, b = f[0];
  if (x < 0 || y < 0) return {};
  Mod mod = 0;
  if (b & 4) mod |= ModShift;
  if (b & 8) mod |= ModAlt;
  if (b & 16) mod |= ModCtrl;
  MouseKind kind;
  if (b & 64) {
    if (final != 'M' || (b & 2)) return {};
    kind = (b & 3) == 0 ? MouseWheelUp : MouseWheelDown;
  } else if ((b & 3) == 1) {
    if (final != 'M' || (b & 32)) return {};  // only the press counts
    kind = MouseMiddle;
  } else {
    // Low bits 2 and 3, the right button and motion with no button, give no event.
    if ((b & 3) != 0) return {};
    kind = final == 'm' ? MouseRelease : (b & 32) ? MouseDrag : MousePress;
  }
  Event ev{KeyMouse, 0, mod};
  ev.Mouse = kind;
  ev.X = static_cast<int>(x);
  ev.Y = static_cast<int>(y);
  return ev;
}

keyDecoder::One keyDecoder::csiKey(std::string_view b) {
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return {{}, 0, true};
    if (b[3] >= 'A' && b[3] <= 'E') return {keyEv(KeyF1 + (b[3] - 'A')), 4};
    return {keyEv(KeyNone), 4};
  }
  // Parameter bytes, then intermediate bytes, then one final byte. Input that ends before the
  // final byte is incomplete; a byte outside the final range makes this Alt-[ and leaves what
  // follows to be decoded by itself.
  std::size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const std::size_t paramEnd = i;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= b.size()) return {{}, 0, true};
  const char fin = b[i];
  if (fin < 0x40 || fin > 0x7E) return {runeEv(U'[', ModAlt), 2};
  const std::size_t len = i + 1;
  std::string_view params = b.substr(2, paramEnd - 2);
  if (!params.empty() && params[0] == '<' && (fin == 'M' || fin == 'm'))
    return {sgrMouse(params.substr(1), fin), len};
  const std::size_t semi = params.find(';');
  std::string_view first = params.substr(0, semi);
  Mod mod = 0;
  // In ESC [ 1;5A the second parameter, 5, means Ctrl, so the key is Ctrl-Up.
  if (semi != std::string_view::npos) {
    std::string_view second = params.substr(semi + 1);
    second = second.substr(0, second.find(';'));
    mod = modifiers(number(second));
  }
  if (fin == 'Z') return {keyEv(KeyTab, mod | ModShift), len};
  // finalKey reads M as Enter, which holds after ESC O only; here M belongs to mouse reports and
  // falls through to KeyNone.
  if (fin != 'M')
    if (Key k = finalKey(fin); k != KeyNone) return {keyEv(k, mod), len};
  if (fin == '~') {
    const long n = number(first);
    return {keyEv(numberKey(n < 0 ? 0 : n), mod), len};
  }
  return {keyEv(KeyNone), len};
}

keyDecoder::One keyDecoder::one(std::string_view b) const {
  if (b[0] != ESC) {
    if (unfinishedUTF8(b)) return {{}, 0, true};
    return single(b);
  }
  if (b.size() == 1) return {{}, 0, true};
  const std::pair<std::string, Event>* best = nullptr;
  bool properPrefix = false;
  for (const auto& entry : seqs) {
    const std::string& s = entry.first;
    if (b.starts_with(s)) {
      // The longest complete entry wins, and wins at once: a longer entry that these bytes only
      // begin is not waited for.
      if (!best || s.size() > best->first.size()) best = &entry;
    } else if (s.starts_with(b)) {
      properPrefix = true;
    }
  }
  if (best) return {best->second, best->first.size()};
  // Only the first ESC is taken, as the Escape key, so the second can start a sequence of its own.
  if (b[1] == ESC) return {keyEv(KeyEscape), 1};
  if (b[1] == 'O') {
    if (b.size() < 3) return {{}, 0, true};
    Mod mod = 0;
    std::size_t keyAt = 2;
    if (b[2] >= '2' && b[2] <= '9') {
      if (b.size() < 4) return {{}, 0, true};
      mod = modifiers(b[2] - '0');
      keyAt = 3;
    }
    if (Key k = finalKey(b[keyAt]); k != KeyNone) return {keyEv(k, mod), keyAt + 1};
  } else if (b[1] == '[') {
    return csiKey(b);
  }
  // Checked after the built-in forms, so a table entry that is only begun does not hold back a key
  // they already know.
  if (properPrefix) return {{}, 0, true};
  if (unfinishedUTF8(b.substr(1))) return {{}, 0, true};
  One o = single(b.substr(1));
  o.ev.mod |= ModAlt;
  o.len += 1;
  return o;
}

std::size_t keyDecoder::pasteText(std::string_view b, bool settle, std::vector<Event>& out) {
  std::size_t end = b.find(kPasteEnd);
  if (end == std::string_view::npos) {
    end = b.size();
    // A marker cut off at the end waits for its rest, even after a pause.
    for (std::size_t k = std::min(b.size(), kPasteEnd.size() - 1); k > 0; --k) {
      if (kPasteEnd.starts_with(b.substr(b.size() - k))) {
        end = b.size() - k;
        break;
      }
    }
  }
  std::size_t i = 0;
  while (i < end) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      // Control characters stay plain characters here: a pasted byte 13 is a rune, not KeyEnter.
      out.push_back(runeEv(c));
      ++i;
      continue;
    }
    const std::string_view rest = b.substr(i, end - i);
    if (!settle && unfinishedUTF8(rest)) break;
    auto [r, n] = decodeUTF8(rest);
    if (n == 1) r = kRawByteBase + c;  // not UTF-8
    pushRune(out, runeEv(r), n);
    i += n;
  }
  return i;
}

keyDecoder::Decoded keyDecoder::decode(std::string_view bytes, bool settle, bool pasting) const {
  Decoded d;
  while (!bytes.empty()) {
    if (pasting) {
      const std::size_t took = pasteText(bytes, settle, d.events);
      bytes.remove_prefix(took);
      if (!bytes.starts_with(kPasteEnd)) {
        d.rest.assign(bytes);
        d.pasting = true;
        return d;
      }
      d.events.push_back(keyEv(KeyPasteEnd));
      bytes.remove_prefix(kPasteEnd.size());
      pasting = false;
      continue;
    }
    One o = one(bytes);
    if (o.incomplete) {
      if (!settle) {
        d.rest.assign(bytes);
        return d;
      }
      o = partial(bytes);
    }
    // KeyNone comes from a complete sequence that names no key here; its bytes are still removed
    // below, so they do not turn up as text.
    if (o.ev.key != KeyNone) pushRune(d.events, o.ev, o.len);
    bytes.remove_prefix(o.len);
    // After the start marker the bytes are text, so control bytes in the paste are not decoded as
    // keys. If the input ends here, the flag reaches the caller through d.pasting.
    pasting = o.ev.key == KeyPasteStart;
  }
  d.pasting = pasting;
  return d;
}

}  // namespace corvane::term

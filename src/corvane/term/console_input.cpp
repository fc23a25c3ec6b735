/*
 * Turns a batch of console records into editor events and tells a waiting thread about size
 * changes. convert walks the records in order: key records go through keys, mouse records through
 * mice, and a size record only calls checkSize. Both converters keep state between records (a
 * surrogate half, a possible Alt tap, the left button), so one consoleInput must see the stream in
 * order. sizeWatch compares sizes and posts a latchSignal, whose mutex lets another thread wait on
 * it.
 */
#include "corvane/term/console_input.h"

#include <chrono>

namespace corvane::term {

using namespace corvane::screen;

namespace {

constexpr std::uint16_t kVkShift = 0x10, kVkCtrl = 0x11, kVkAlt = 0x12, kVkCapsLock = 0x14,
                        kVkLeftWin = 0x5B, kVkRightWin = 0x5C;

bool isLetter(std::uint16_t vk) {
  return vk >= 'A' && vk <= 'Z';
}
bool isDigit(std::uint16_t vk) {
  return vk >= '0' && vk <= '9';
}
char32_t lowerLetter(std::uint16_t vk) {
  return static_cast<char32_t>(vk - 'A' + 'a');
}

Mod modsOf(std::uint32_t state) {
  Mod m = 0;
  if (state & kShift) m |= ModShift;
  if (state & (kLeftCtrl | kRightCtrl)) m |= ModCtrl;
  if (state & (kLeftAlt | kRightAlt)) m |= ModAlt;
  return m;
}

Event keyEvent(Key k, Mod m) {
  return Event{k, 0, m};
}
Event runeEvent(char32_t r, Mod m) {
  return Event{KeyRune, r, m};
}

}  // namespace

Key virtualKey(std::uint16_t vk) {
  switch (vk) {
    case 0x26:
      return KeyUp;
    case 0x28:
      return KeyDown;
    case 0x25:
      return KeyLeft;
    case 0x27:
      return KeyRight;
    case 0x24:
      return KeyHome;
    case 0x23:
      return KeyEnd;
    case 0x21:
      return KeyPageUp;
    case 0x22:
      return KeyPageDown;
    case 0x2D:
      return KeyInsert;
    case 0x2E:
      return KeyDelete;
    case 0x08:
      return KeyBackspace;
    case 0x09:
      return KeyTab;
    case 0x0D:
      return KeyEnter;
    case 0x1B:
      return KeyEscape;
    default:
      break;
  }
  if (vk >= 0x70 && vk <= 0x7B) return KeyF(vk - 0x70 + 1);
  return KeyNone;
}

std::optional<Event> consoleKeys::event(const keyRecord& r) {
  if (r.vk == kVkAlt) {
    if (r.down) {
      // Alt pressed while Ctrl is down starts no tap, so AltGr, which comes with left Ctrl, gives
      // no KeyAltTap on its release.
      if (!(r.state & (kLeftCtrl | kRightCtrl))) altAlone = true;
      return std::nullopt;
    }
    if (!altAlone) return std::nullopt;
    altAlone = false;
    return keyEvent(KeyAltTap, 0);
  }
  if (!r.down) return std::nullopt;
  if (r.vk == kVkShift || r.vk == kVkCtrl) {
    altAlone = false;
    return std::nullopt;
  }
  if (r.vk == kVkCapsLock || r.vk == kVkLeftWin || r.vk == kVkRightWin) return std::nullopt;
  // A press that gets this far ends the tap, even if it gives no event below, so releasing Alt
  // after Alt+X is not a KeyAltTap.
  altAlone = false;

  Mod mods = modsOf(r.state);
  // AltGr reaches programs as right Alt with left Ctrl; a character it types
  // is neither Ctrl nor Alt.
  const bool altGr = (r.state & kRightAlt) && (r.state & kLeftCtrl);
  if (altGr && r.ch >= 32) mods &= static_cast<Mod>(~(ModCtrl | ModAlt));

  // Looked up before the character, since Enter, Tab and Backspace also carry one (13, 9, 8) and
  // would otherwise come out as Ctrl with a character.
  if (const Key k = virtualKey(r.vk); k != KeyNone) return keyEvent(k, mods);

  const char16_t ch = r.ch;
  if (ch == 0) {
    if (isLetter(r.vk)) return runeEvent(lowerLetter(r.vk), mods);
    if (isDigit(r.vk)) return runeEvent(r.vk, mods);
    return std::nullopt;  // a dead key among others: its character comes with the next key
  }
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    high = ch;
    return std::nullopt;
  }
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    // Each half gives ten bits: D83D then DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A low
    // half with no high one waiting becomes U+FFFD.
    const char32_t cp =
        high ? 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{ch} - 0xDC00) : 0xFFFD;
    high = 0;
    return runeEvent(cp, 0);
  }
  if (ch == 27) return keyEvent(KeyEscape, mods & static_cast<Mod>(~ModCtrl));
  if (ch >= 32) {
    if (!(mods & (ModCtrl | ModAlt))) return runeEvent(ch, 0);  // Shift is in the character
    mods &= static_cast<Mod>(~ModShift);
    // The letter comes from the key code, so Alt with A gives 'a' whatever Shift or Caps Lock made
    // of the character.
    return runeEvent(isLetter(r.vk) ? lowerLetter(r.vk) : char32_t{ch}, mods);
  }
  // A control character made with Ctrl: Shift may have been needed to type
  // it (Ctrl-^ on many layouts), so, as with Ctrl and a character, it is dropped.
  mods = static_cast<Mod>((mods | ModCtrl) & ~ModShift);
  // Adding 64 undoes what Ctrl did to the character: 0x1E becomes 0x5E, '^'. A letter key gives
  // its lower-case letter instead, so 0x01 from A is 'a', not 'A'.
  return runeEvent(isLetter(r.vk) ? lowerLetter(r.vk) : char32_t{ch} + 64, mods);
}

std::optional<Event> consoleMice::event(const mouseRecord& r) {
  Event ev{KeyMouse, 0, modsOf(r.state)};
  ev.X = r.x;
  ev.Y = r.y;
  if (r.flags & kWheel) {
    // The high half is signed: 0xFF88 reads as -120, a scroll down. Taken as unsigned it would be
    // positive and look like a scroll up.
    const auto delta = static_cast<std::int16_t>(r.buttons >> 16);
    ev.Mouse = delta > 0 ? MouseWheelUp : MouseWheelDown;
    return ev;
  }
  if (r.flags >= kWheel) return std::nullopt;
  // A record holds the buttons' state, not a change, so press and release come from comparing with
  // the previous state; a click of another button leaves left as it was and gives nothing.
  const bool before = left;
  left = r.buttons & 0x1;
  if (!(r.flags & kMouseMoved)) {
    if (left == before) return std::nullopt;
    ev.Mouse = left ? MousePress : MouseRelease;
    return ev;
  }
  if (!(left && before)) return std::nullopt;
  ev.Mouse = MouseDrag;
  return ev;
}

void consoleInput::key(const keyRecord& r, std::vector<Event>& out) {
  const std::optional<Event> ev = keys.event(r);
  if (!ev) return;
  const int n = r.repeat > 0 ? r.repeat : 1;
  // A character in the range of the editor's raw byte characters comes as
  // its four UTF-8 bytes, one raw byte character each, as the terminal's
  // bytes do (the key decoder) and as a file holds it.
  if (ev->key == KeyRune && ev->Rune >= 0x10FF80 && ev->Rune <= 0x10FFFF) {
    // U+10FF80 is F4 8F BE 80 in UTF-8, so it goes out as U+10FFF4, U+10FF8F, U+10FFBE, U+10FF80,
    // the whole group once per repeat.
    const char32_t c = ev->Rune;
    const char32_t bytes[] = {0xF0 | (c >> 18), 0x80 | ((c >> 12) & 0x3F), 0x80 | ((c >> 6) & 0x3F),
                              0x80 | (c & 0x3F)};
    for (int i = 0; i < n; ++i)
      for (const char32_t b : bytes) {
        Event one = *ev;
        one.Rune = 0x10FF00 + b;
        out.push_back(one);
      }
    return;
  }
  out.insert(out.end(), static_cast<std::size_t>(n), *ev);
}

void consoleInput::mouse(const mouseRecord& r, std::optional<std::pair<int, int>> origin,
                         std::vector<Event>& out) {
  mouseRecord rel = r;
  if (origin) {
    rel.x = static_cast<std::int16_t>(r.x - origin->first);
    rel.y = static_cast<std::int16_t>(r.y - origin->second);
  }
  if (std::optional<Event> ev = mice.event(rel)) out.push_back(*ev);
}

std::vector<Event> consoleInput::convert(
    std::span<const inputRecord> records,
    const std::function<std::optional<std::pair<int, int>>()>& origin,
    const std::function<void()>& checkSize) {
  std::vector<Event> out;
  for (const inputRecord& r : records) {
    switch (r.eventType) {
      case kKeyEvent:
        key(r.key, out);
        break;
      case kMouseEvent:
        mouse(r.mouse, origin(), out);
        break;
      case kSizeEvent:
        checkSize();
        break;
      default:
        break;
    }
  }
  return out;
}

void latchSignal::post() {
  std::lock_guard lk(mu_);
  pending_ = true;
  cv_.notify_all();
}

bool latchSignal::wait(int timeoutMs) {
  std::unique_lock lk(mu_);
  // The predicate makes a post that came before the wait count at once, and keeps a spurious
  // wake-up from ending the wait early.
  cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pending_; });
  return std::exchange(pending_, false);
}

void sizeWatch::check(std::optional<std::pair<int, int>> size) {
  if (!size || (size->first == lastCols && size->second == lastRow)) return;
  lastCols = size->first;
  lastRow = size->second;
  resized.post();
}

}  // namespace corvane::term

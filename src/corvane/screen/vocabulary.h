// The vocabulary shared by the terminal layer and the editor: cells, colours,
// attributes, cursor shapes, input events and key codes. No state lives here.
// It compiles with clang too (for the fuzz targets): no std::expected here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::screen {

using Key = std::int64_t;
using Mod = std::uint8_t;
using MouseKind = std::uint8_t;
using Color = std::uint8_t;
using Attr = std::uint8_t;
using Cursor = std::uint8_t;

inline constexpr Key KeyNone = 0;
inline constexpr Key KeyRune = 1;
inline constexpr Key KeyEnter = 2;
inline constexpr Key KeyTab = 3;
inline constexpr Key KeyBackspace = 4;
inline constexpr Key KeyEscape = 5;
inline constexpr Key KeyUp = 6;
inline constexpr Key KeyDown = 7;
inline constexpr Key KeyLeft = 8;
inline constexpr Key KeyRight = 9;
inline constexpr Key KeyHome = 10;
inline constexpr Key KeyEnd = 11;
inline constexpr Key KeyPageUp = 12;
inline constexpr Key KeyPageDown = 13;
inline constexpr Key KeyInsert = 14;
inline constexpr Key KeyDelete = 15;
inline constexpr Key KeyF1 = 16;
inline constexpr Key KeyF12 = 27;
inline constexpr Key KeyAltTap = 28;
inline constexpr Key KeyMouse = 29;
// A terminal's bracketed paste: the pasted characters come between these two,
// each as a KeyRune event without modifiers, exactly as they were pasted.
inline constexpr Key KeyPasteStart = 30;
inline constexpr Key KeyPasteEnd = 31;
// Shift with Tab (CSI Z), a key of its own: it goes back where Tab goes on.
inline constexpr Key KeyBackTab = 32;
constexpr Key KeyF(int n) { return 15 + n; }

inline constexpr Mod ModShift = 1;
inline constexpr Mod ModCtrl = 2;
inline constexpr Mod ModAlt = 4;

inline constexpr MouseKind MousePress = 0;
inline constexpr MouseKind MouseDrag = 1;
inline constexpr MouseKind MouseRelease = 2;
inline constexpr MouseKind MouseWheelUp = 3;
inline constexpr MouseKind MouseWheelDown = 4;
// A press of the middle button: it pastes the selection, where it can be read.
inline constexpr MouseKind MouseMiddle = 5;

// Colours in the classic console order: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
inline constexpr Color ColorBlack = 0;
inline constexpr Color ColorBlue = 1;
inline constexpr Color ColorGreen = 2;
inline constexpr Color ColorCyan = 3;
inline constexpr Color ColorRed = 4;
inline constexpr Color ColorMagenta = 5;
inline constexpr Color ColorBrown = 6;
inline constexpr Color ColorLightGrey = 7;
inline constexpr Color ColorDarkGrey = 8;
inline constexpr Color ColorWhite = 15;
inline constexpr Color ColorDefault = 255;

// The ANSI colour index for each console colour number.
inline constexpr int AnsiIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

inline constexpr Attr AttrReverse = 1;
inline constexpr Attr AttrBold = 2;
inline constexpr Attr AttrUnderline = 4;

inline constexpr Cursor CursorHidden = 0;
inline constexpr Cursor CursorUnderline = 1;
inline constexpr Cursor CursorBlock = 2;

struct Caps {
  int Colors = 0;
  bool AltTap = false;
  bool OptionChars = false;
};

// One screen cell: a character with the zero-width characters that follow it
// (combining marks, joiners, variation selectors), which terminals draw in
// the same cell. R 0 is the right half of a wide character.
struct Cell {
  static constexpr int kMaxMarks = 3;

  char32_t R = U' ';
  Color Fg = ColorDefault;
  Color Bg = ColorDefault;
  Attr attr = 0;
  // Up to kMaxMarks zero-width characters, 21 bits each, the first in the
  // lowest bits; a 0 ends them. Packed so that a cell stays two words.
  std::uint64_t Marks = 0;

  // Adds a zero-width character; false when the cell holds its most.
  constexpr bool Join(char32_t z) {
    const int n = MarkCount();
    if (n == kMaxMarks) return false;
    Marks |= static_cast<std::uint64_t>(z & 0x1FFFFF) << (21 * n);
    return true;
  }
  constexpr int MarkCount() const {
    int n = 0;
    while (n < kMaxMarks && Mark(n) != 0) ++n;
    return n;
  }
  constexpr char32_t Mark(int i) const {
    return static_cast<char32_t>((Marks >> (21 * i)) & 0x1FFFFF);
  }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A character the terminal cannot print is drawn as "?".
constexpr char32_t printable(char32_t r) {
  if (r < 32 || r == 127 || (r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) return U'?';
  return r;
}

struct Event {
  Key key = KeyNone;
  char32_t Rune = 0;
  Mod mod = 0;
  bool Resize = false;
  MouseKind Mouse = 0;
  int X = 0;
  int Y = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

// One key as the editor consumes it.
using Code = std::int64_t;
inline constexpr Code CodeCtrl = 0x40000000;
constexpr Code codeOf(Key k) { return static_cast<Code>(k) << 21; }
inline constexpr Code CodeEnter = codeOf(KeyEnter);
inline constexpr Code CodeTab = codeOf(KeyTab);
inline constexpr Code CodeBackspace = codeOf(KeyBackspace);
inline constexpr Code CodeEscape = codeOf(KeyEscape);
inline constexpr Code CodePasteStart = codeOf(KeyPasteStart);
inline constexpr Code CodePasteEnd = codeOf(KeyPasteEnd);
inline constexpr Code CodeBackTab = codeOf(KeyBackTab);

std::vector<Code> CodesOf(const Event& ev);

// The character a code types, if it types one.
std::optional<char32_t> CodeRune(Code c);

// A key as messages name it: a character as itself, others by name
// ("Ctrl-A", "F5", "Up", "Ctrl-Left").
std::string CodeName(Code c);

}  // namespace corvane::screen

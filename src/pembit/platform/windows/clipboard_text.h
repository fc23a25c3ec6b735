// The clipboard's text on Windows: UTF-16 units ending in a zero unit, with
// CR LF line ends. Portable, so that it is tested on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pembit {

// The most units a read of the clipboard takes (0x200000).
inline constexpr std::size_t kClipboardUnitsMax = 2'097'152;

// What the clipboard is given for `text` (UTF-8): every line feed becomes CR
// LF (a CR LF already there becomes CR CR LF), a zero unit follows, and the
// whole is UTF-16. A byte that does not decode becomes U+FFFD.
std::u16string clipboardUnits(std::string_view text);

// The text of clipboard units, in UTF-8: up to the first zero unit, at most
// kClipboardUnitsMax units; an unpaired surrogate becomes U+FFFD. Line ends
// stay as they are.
std::string clipboardText(std::u16string_view units);

}  // namespace pembit

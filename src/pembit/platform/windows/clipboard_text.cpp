/*
 * Converts between the editor's UTF-8 and the clipboard's UTF-16 in both directions. The two are
 * not exact inverses, since line feeds gain a CR on the way out and keep it on the way in.
 */
#include "pembit/platform/windows/clipboard_text.h"

#include "pembit/text/text.h"

namespace pembit {

std::u16string clipboardUnits(std::string_view text) {
  std::u16string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const auto [r, n] = decodeRune(text, i);
    i += static_cast<std::size_t>(n);
    if (r == U'\n') {
      out += u"\r\n";
    } else if (r < 0x10000) {
      out += static_cast<char16_t>(r);
    } else {
      const char32_t v = r - 0x10000;
      // U+1F600 leaves v = 0xF600, giving 0xD83D here and 0xDE00 below.
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  out += u'\0';
  return out;
}

std::string clipboardText(std::u16string_view units) {
  // Without a zero unit find gives npos, the largest value, so the minimum falls to the cap.
  units = units.substr(0, std::min(units.find(u'\0'), kClipboardUnitsMax));
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    char32_t r = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      r = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      r = RuneError;
    }
    appendUTF8(out, r);
  }
  return out;
}

}  // namespace pembit

#include "pembit/syntax/theme.h"

#include <array>

namespace pembit::syntax {

using namespace corvane::screen;

namespace {

struct Entry {
  std::string_view capture;
  Color fg;
  Attr few;  // what stands in when colours are few
};

// Neither yellow nor white (lost on light backgrounds) nor blue or grey
// (lost on dark ones): red, green, magenta and cyan in their dark shades
// read on both.
constexpr std::array kTheme = {
    Entry{"comment", ColorCyan, 0},
    Entry{"keyword", ColorMagenta, AttrBold},
    Entry{"conditional", ColorMagenta, AttrBold},
    Entry{"repeat", ColorMagenta, AttrBold},
    Entry{"include", ColorMagenta, AttrBold},
    Entry{"preproc", ColorMagenta, 0},
    Entry{"storageclass", ColorMagenta, AttrBold},
    Entry{"string", ColorGreen, 0},
    Entry{"character", ColorGreen, 0},
    Entry{"escape", ColorRed, 0},
    Entry{"string.special", ColorRed, 0},
    Entry{"number", ColorRed, 0},
    Entry{"float", ColorRed, 0},
    Entry{"boolean", ColorRed, 0},
    Entry{"constant.builtin", ColorRed, 0},
    Entry{"type", ColorGreen, AttrUnderline},
    Entry{"label", ColorCyan, 0},
    Entry{"attribute", ColorCyan, 0},
    Entry{"embedded", ColorRed, 0},
};

}  // namespace

Paint paintOf(std::string_view capture, int colours) {
  if (colours <= 0) return {};
  const Entry* best = nullptr;
  for (const Entry& e : kTheme) {
    const bool prefix = capture.starts_with(e.capture) &&
                        (capture.size() == e.capture.size() || capture[e.capture.size()] == '.');
    if (prefix && (!best || e.capture.size() > best->capture.size())) best = &e;
  }
  if (!best) return {};
  if (colours < 16) return {static_cast<Color>(best->fg & 7), best->few};
  return {best->fg, 0};
}

}  // namespace pembit::syntax

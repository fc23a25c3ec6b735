// Small helpers shared by the editor's tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "pembit/text.h"

namespace pembit {

// The rvalue call to finish() uses up the builder.
inline Lines linesOf(std::initializer_list<const char*> texts) {
  Lines::Builder b;
  for (const char* t : texts) b.push_back(Line(fromUTF8(t)));
  return std::move(b).finish();
}

// Only the text comes back, so versions whose lines differ just in identity give equal vectors.
inline std::vector<std::string> textOf(const Lines& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(toUTF8(l));
  return out;
}

}  // namespace pembit

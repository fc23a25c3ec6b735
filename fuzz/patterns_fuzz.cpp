// Any pattern, replacement and flags: compiling gives a pattern or the E383
// error, matching and substituting on a small buffer give a result or an
// error that leaves the text unchanged; never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/patterns/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const bool ignoreCase = (data[0] & 1) != 0;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::u32string chars = pembit::fromUTF8(in);
  (void)pembit::translatePattern(chars, ignoreCase);
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars[i] == U'[') {
      const std::int64_t end = pembit::bracketEnd(chars, static_cast<std::int64_t>(i));
      if (end >= 0 &&
          (static_cast<std::size_t>(end) <= i || static_cast<std::size_t>(end) >= chars.size()))
        abort();
    }

  const std::vector<pembit::Line> text = {
      pembit::Line(U"alpha beta"), pembit::Line(U"\u00e4x \U0001F600y"),
      pembit::Line(std::u32string{0x10FF85, U'a', 0}), pembit::Line()};
  if (auto p = pembit::compilePattern(in, ignoreCase)) {
    for (const pembit::Line& l : text) {
      std::int64_t prev = -1;
      for (const pembit::colMatch& m : pembit::matchesIn(*p, l)) {
        if (m.start < prev || m.end < m.start || m.end > static_cast<std::int64_t>(l.size())) abort();
        prev = m.end;
      }
    }
  } else if (p.error().message != "E383: Invalid search string: " + std::string(in)) {
    abort();
  }

  // The same bytes as a substitute argument.
  pembit::Editor e;
  e.loadReset(text);
  e.ses.lastSearch = "a";
  const pembit::Lines before = e.lines();
  e.doc().buf.beginCommand();
  if (auto st = pembit::substitute(e, 1, e.lineCount(), 0, in, false, ""); !st) {
    if (!e.lines().sameAs(before)) abort();
  }
  return 0;
}

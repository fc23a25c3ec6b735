// Any bytes survive a decode followed by an encode, apart from the final line
// end that an unterminated last line gains.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pembit/fileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const pembit::Decoding d = pembit::decodeFile(in);
  std::string want = in;
  if (d.format.noeol) want += d.format.dos ? "\r\n" : "\n";
  if (in.empty()) want = "\n";
  if (pembit::encodeFile(d.lines, d.format.dos) != want) std::abort();
  for (const pembit::Line& l : d.lines)
    for (char32_t c : l)
      if (c == U'\n') std::abort();
  return 0;
}

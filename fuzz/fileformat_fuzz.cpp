// Any bytes survive a decode followed by an encode, apart from the final line
// end that an unterminated last line gains; decoding in chunks (of a size
// taken from the first byte) gives the same lines and notes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pembit/text/fileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const pembit::Decoding d = pembit::decodeFile(in);
  std::string want = in;
  if (d.format.noeol) want += d.format.dos ? "\r\n" : "\n";
  if (in.empty()) want = "\n";
  if (pembit::encodeFile(d.lines, d.format.dos) != want) std::abort();
  for (const pembit::LineEntry& l : d.lines)
    for (char32_t c : l.text)
      if (c == U'\n') std::abort();
  const std::size_t chunk = size ? 1 + data[0] % 16 : 1;
  const pembit::Decoding c = pembit::decodeFileInChunks(in, chunk);
  if (c.format.notes() != d.format.notes() || c.lines.size() != d.lines.size()) std::abort();
  auto a = c.lines.begin();
  for (const pembit::LineEntry& l : d.lines)
    if (!(l.text == (a++)->text)) std::abort();
  return 0;
}

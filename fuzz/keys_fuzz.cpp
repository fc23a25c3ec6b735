// Any bytes, cut into reads at any points, never crash the decoder, are all
// consumed once settled (but for a paste's end marker cut off, which waits
// for its rest), and give the same events as when they come at once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const corvane::term::keyDecoder dec(corvane::term::ANSI());
  const unsigned seed = data[0];
  const std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto whole = dec.decode(all, false);
  std::vector<corvane::screen::Event> pieces;
  std::string pending;
  bool pasting = false;
  unsigned cut = seed;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t n = 1 + (cut % 5);
    cut = cut * 1103515245u + 12345u;
    pending += all.substr(at, n);
    at += n;
    auto d = dec.decode(pending, false, pasting);
    pieces.insert(pieces.end(), d.events.begin(), d.events.end());
    pending = d.rest;
    pasting = d.pasting;
  }
  if (pieces != whole.events || pending != whole.rest || pasting != whole.pasting) std::abort();
  const auto settled = dec.decode(all, true);
  if (!settled.rest.empty() &&
      !(settled.pasting && settled.rest.size() < 6 && std::string("\33[201~").starts_with(settled.rest)))
    std::abort();
  return 0;
}

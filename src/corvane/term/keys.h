// Turns the bytes of a terminal into key and mouse events. It never reads and
// never waits: it tells "need more bytes" apart from "not a key".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/screen/vocabulary.h"
#include "corvane/term/terminfo.h"

namespace corvane::term {

using screen::Event;

class keyDecoder {
 public:
  explicit keyDecoder(const Terminfo& ti);

  struct Decoded {
    std::vector<Event> events;
    std::string rest;  // bytes of an incomplete sequence, kept for the next call
  };
  // Decodes every complete event in `bytes`; with `settle`, incomplete ones
  // too (after a quiet pause the rest will not come).
  Decoded decode(std::string_view bytes, bool settle) const;

  struct One {
    Event ev;
    std::size_t len = 0;
    bool incomplete = false;
  };
  One one(std::string_view b) const;
  One partial(std::string_view b) const;
  static One single(std::string_view b);
  static One csiKey(std::string_view b);
  static Event sgrMouse(std::string_view params, char final);

 private:
  std::vector<std::pair<std::string, Event>> seqs;
};

inline keyDecoder newKeyDecoder(const Terminfo& ti) { return keyDecoder(ti); }

}  // namespace corvane::term

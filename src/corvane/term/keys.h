// Turns the bytes of a terminal into key and mouse events. It never reads and
// never waits: it tells "need more bytes" apart from "not a key". A bracketed
// paste comes out as KeyPasteStart, the pasted characters and KeyPasteEnd.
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
    std::string rest;      // bytes of an incomplete sequence, kept for the next call
    bool pasting = false;  // the bytes ended inside a paste
  };
  // Decodes every complete event in `bytes`; with `settle`, incomplete ones
  // too (after a quiet pause the rest will not come). `pasting` says that the
  // bytes go on a paste that an earlier call began: they are text up to the
  // paste's end, and a pause does not end a paste.
  Decoded decode(std::string_view bytes, bool settle, bool pasting = false) const;
  // The paste's text up to its end marker or the end of `b`: its events and
  // the bytes taken; an end marker or a character cut off at the end of `b`
  // is left for later, the character only while more may come.
  static std::size_t pasteText(std::string_view b, bool settle, std::vector<Event>& out);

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

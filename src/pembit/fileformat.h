// File bytes to lines and back. Any byte sequence survives a decode followed
// by an encode, apart from its line ends; what the decoder finds is recorded
// so the user can be told.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pembit/text.h"

namespace pembit {

struct fileFormat {
  bool dos = false;      // every line feed follows a carriage return
  bool noeol = false;    // the last byte is not a line feed
  bool nul = false;      // some line holds the character 0
  long illegalLine = 0;  // 1-based line of the first undecodable byte, 0 for none

  std::string notes() const;
};

struct Decoding {
  Lines lines;
  fileFormat format;
};

// `consumed`, when given, is told now and then how far the decoding has
// read, so the bytes before that point can be given back. The lines get
// consecutive identities from `firstId`.
Decoding decodeFile(std::string_view data, const std::function<void(std::size_t)>& consumed = {},
                    std::uint64_t firstId = 1);
// Decodes one piece of a file (line `lineNo`, counted from 1), noting what it
// finds in `ff`; lines are stored in `arena` when one is given.
Line decodeLine(std::string_view piece, fileFormat& ff, long lineNo, LineArena* arena = nullptr);
std::string encodeFile(const Lines& lines, bool dos);

}  // namespace pembit

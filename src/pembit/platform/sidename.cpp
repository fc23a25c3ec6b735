/*
 * Builds a hidden name around a base name and, when it is too long, drops whole characters from
 * the base's end. Lengths are counted in the file system's own units, so the same base may fit on
 * one system and be cut on another.
 */
#include "pembit/platform/sidename.h"

namespace pembit {

namespace {

// The units of the UTF-8 character that starts with byte `lead`.
std::size_t unitsOfChar(unsigned char lead, NameUnits units) {
  const std::size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (units == NameUnits::bytes) return bytes;
  return bytes == 4 ? 2 : 1;  // beyond the basic plane a character takes a surrogate pair
}

std::size_t lengthOf(std::string_view s, NameUnits units) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n += unitsOfChar(c, units);
  return n;
}

}  // namespace

std::string sideName(std::string_view base, std::string_view kind, std::string_view random,
                     std::size_t max, NameUnits units) {
  const std::string tail = "." + std::string(kind) + "-" + std::string(random);
  const std::size_t fixed = 1 + lengthOf(tail, units);
  if (fixed + lengthOf(base, units) <= max) return "." + std::string(base) + tail;
  // Unsigned subtraction would wrap to a huge room if the fixed parts alone passed `max`.
  const std::size_t room = max > fixed ? max - fixed : 0;
  std::size_t used = 0, at = 0;
  while (at < base.size()) {
    const auto lead = static_cast<unsigned char>(base[at]);
    std::size_t next = at + 1;
    while (next < base.size() && (static_cast<unsigned char>(base[next]) & 0xC0) == 0x80) ++next;
    const std::size_t u = unitsOfChar(lead, units);
    // With 23 fixed bytes and a `max` of 255, room is 232: 77 three-byte characters (231) stay,
    // the 78th does not.
    if (used + u > room) break;
    used += u;
    at = next;
  }
  return "." + std::string(base.substr(0, at)) + tail;
}

}  // namespace pembit

// Terminal descriptions: the one built-in description the program carries,
// and the interpreter of terminfo parameter strings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::term {

struct Terminfo {
  std::vector<std::string> Names;
  std::map<std::string, int, std::less<>> Numbers;
  std::map<std::string, std::string, std::less<>> Strings;

  // An absent capability reads as 0 or as the empty string.
  int number(std::string_view name) const;
  const std::string& str(std::string_view name) const;
};

// The built-in ANSI/VT100 description (a new record each call).
Terminfo ANSI();

// Expands a parameter string with up to nine integer parameters. Never fails:
// malformed input gives some output, never an error.
std::string TParm(std::string_view s, std::span<const std::int64_t> params);
inline std::string TParm(std::string_view s, std::initializer_list<std::int64_t> params = {}) {
  return TParm(s, std::span<const std::int64_t>(params.begin(), params.size()));
}
// The same, appending to `out` (no allocation beyond the output's growth).
void TParmTo(std::string& out, std::string_view s, std::span<const std::int64_t> params);

// One printf-style conversion of an integer or a string; empty when a width
// or precision has more than three digits.
std::string sprintf(std::string_view format, std::int64_t value);
std::string sprintf(std::string_view format, std::string_view value);

}  // namespace corvane::term

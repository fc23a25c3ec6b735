// The prompt line: a line of text typed on the bottom row after ":", "/",
// "?" or "!", with a few keys that delete and nothing else.
#pragma once

#include <string>
#include <string_view>

#include "pembit/core/editor.h"

namespace pembit::vi {

struct lineInput {
  std::string text;  // UTF-8; empty when cancelled
  bool ok = false;   // accepted with Enter rather than cancelled
};

// Reads a line shown after `prompt`, starting with `initial` already typed.
lineInput readLineWith(Editor& e, std::string_view prompt, std::string_view initial);

}  // namespace pembit::vi

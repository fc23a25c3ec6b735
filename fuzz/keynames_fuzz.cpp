// Any text as the keys of a map never crashes the parser; the names a
// listing shows read back as the same keys; the keys a register's text
// gives survive a round through the register's text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pembit/core/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = pembit::parseKeys(text);
  if (pembit::parseKeys(pembit::keyNames(keys)) != keys) std::abort();
  const auto typed = pembit::textKeys(text);
  if (pembit::textKeys(pembit::keysText(typed)) != typed) std::abort();
  return 0;
}

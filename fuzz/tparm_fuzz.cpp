// Any parameter string with any parameters expands without a crash.
#include <cstdint>
#include <cstring>
#include <string>

#include "corvane/term/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t params[9] = {};
  const std::size_t take = std::min(size, sizeof params);
  std::memcpy(params, data, take);
  const std::string s(reinterpret_cast<const char*>(data) + take, size - take);
  auto out = corvane::term::TParm(s, params);
  (void)out;
  return 0;
}

// Any line through the «|» splitter: never a crash; at least one command and
// no more than one per «|» and one more, together no longer than the line
// (quotes and blanks are only ever dropped); a line without a «|» comes back
// whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pembit/ex/command_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto commands = pembit::splitCommands(line);
  std::size_t bars = 0;
  for (char c : line) bars += c == '|';
  if (commands.empty() || commands.size() > bars + 1) std::abort();
  if (bars == 0 && (commands.size() != 1 || commands[0] != line)) std::abort();
  std::size_t total = 0;
  for (const std::string& c : commands) {
    if (c.size() > line.size()) std::abort();
    total += c.size();
  }
  if (total + commands.size() - 1 > line.size()) std::abort();
  return 0;
}

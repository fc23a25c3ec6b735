// The message of what was taken into memory up to a limit and no further: a
// command's output, or a read of a pipe or a device.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pembit {

// `what` (the output, or the file read) passed `limit` bytes.
inline std::string overLimit(std::string_view what, std::size_t limit) {
  const std::string size = limit >= (std::size_t{1} << 20) ? std::to_string(limit >> 20) + " MiB"
                                                           : std::to_string(limit) + " bytes";
  return std::string(what) + " over " + size + ": stopped, the text is unchanged";
}

}  // namespace pembit

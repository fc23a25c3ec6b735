// Names of the editor's own files beside a file it writes: the temporary
// file of a save and the backup of an in-place rewrite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pembit {

// How a file system counts the length of a name: in bytes (POSIX) or in
// UTF-16 units (Windows).
enum class NameUnits { bytes, utf16 };

// "." + base + "." + kind + "-" + random. When that passes `max` units, the
// base is cut short (never inside a character) so that the name fits; the
// random part stays whole, so the name stays as hard to guess.
std::string sideName(std::string_view base, std::string_view kind, std::string_view random,
                     std::size_t max, NameUnits units);

}  // namespace pembit

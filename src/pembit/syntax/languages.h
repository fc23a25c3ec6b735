// Which language a file is coloured as: by its name, else by a "#!" first line.
#pragma once

#include <string>
#include <string_view>

namespace pembit::syntax {

// The language's name as `:set syntax` takes it, or empty for none.
std::string languageFor(std::string_view fileName, std::string_view firstLine);

}  // namespace pembit::syntax

// The vi pattern language written in the syntax of the regular-expression
// engine (RE2). Only the standard library here: the fuzz targets build this
// with clang, whose library lacks std::expected.
#pragma once

#include <string>
#include <string_view>

namespace pembit {

// The engine's text for a vi pattern given as characters; "(?i)" leads it
// when case is ignored after "\c" and "\C" have had their say.
std::string translatePattern(std::u32string_view pattern, bool ignoreCase);

// The index of the "]" closing the bracket expression opened at p[i], or -1.
std::int64_t bracketEnd(std::u32string_view p, std::int64_t i);

// The engine's text for the members between "[" and its closing "]".
std::string bracket(std::u32string_view list);

}  // namespace pembit

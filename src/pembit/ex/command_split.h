// The commands of one ex line: «|» separates them, as in «:w | !make» or
// «:1d|2d», except where a command takes the rest of the line as its
// argument. Pure: it reads the command table, never the editor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pembit {

// The commands of `line`, in order, each as exLine's front reads a single
// command. A «|» is text, and the rest of the line stays with the command,
// after a comment's double quote, in «:!», «:r !», «:w !», «:g», «:v» and the
// commands of key maps and abbreviations; in the pattern of an address and
// in the pattern and replacement of «:s» up to its last delimiter. Anywhere
// else a «|» after a backslash or a Ctrl-V is text, and that quote is dropped
// (so «:w a\|b» writes "a|b", and the file-name rules see no backslash
// there); blanks before a separating «|» are dropped. A line without a «|»
// comes back whole.
std::vector<std::string> splitCommands(std::string_view line);

}  // namespace pembit

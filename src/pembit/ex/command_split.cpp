// Splitting an ex line at «|»: the front of each command is read as exLine
// reads it (blanks and colons, the range, the name, the force mark), as far
// as it takes to know whether the command keeps the rest of the line.
#include "pembit/ex/command_split.h"

#include <array>

#include "pembit/ex/ex.h"

namespace pembit {

namespace {

constexpr char kCtrlV = '\x16';

// Past a field that ends at an unescaped `d` (its delimiter included), or
// npos when the line ends first.
std::size_t pastField(std::string_view s, std::size_t i, char d) {
  for (; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == d) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Past the range at `i`, read as text: the characters of addresses, a mark's
// letter, and a search pattern whole, whatever it holds.
std::size_t pastRange(std::string_view s, std::size_t i) {
  constexpr std::string_view kAddress = "0123456789.$+-,;% \t";
  while (i < s.size()) {
    const char c = s[i];
    if (kAddress.find(c) != std::string_view::npos) {
      ++i;
    } else if (c == '\'') {
      i = std::min(i + 2, s.size());
    } else if (c == '/' || c == '?') {
      i = pastField(s, i + 1, c);
      if (i == std::string_view::npos) return s.size();
    } else {
      break;
    }
  }
  return i;
}

// Where the separating scan of the command at `start` begins: past the
// parts of the command that are text whatever they hold; npos when the
// command keeps the rest of the line.
std::size_t textEnd(std::string_view s, std::size_t start) {
  std::size_t i = s.find_first_not_of(" \t:", start);
  if (i == std::string_view::npos) return s.size();
  if (s[i] == '"') return std::string_view::npos;  // a comment
  i = pastRange(s, i);
  if (i >= s.size()) return i;
  if (s[i] == '!') return std::string_view::npos;  // a shell command or a filter
  if (kSymbolCommands.find(s[i]) != std::string_view::npos) return i + 1;

  std::size_t len = 0;
  while (i + len < s.size() && isNameByte(static_cast<unsigned char>(s[i + len]))) ++len;
  const std::string_view typed = s.substr(i, len);
  const exCommandDef* def = len == 0 ? nullptr : lookupCommand(typed);
  if (def && def->wholeLine) return std::string_view::npos;
  i += len;
  const std::string_view name = def ? def->name : std::string_view();
  if (i < s.size() && s[i] == '!') ++i;  // the force mark
  const std::size_t arg = std::min(s.find_first_not_of(" \t", i), s.size());
  if ((name == "read" || name == "write") && arg < s.size() && s[arg] == '!')
    return std::string_view::npos;
  if (name == "substitute" && arg < s.size() && !isSubFlags(s.substr(arg))) {
    // The pattern and the replacement, to the last delimiter.
    const char d = s[arg];
    std::size_t at = pastField(s, arg + 1, d);
    if (at != std::string_view::npos) at = pastField(s, at, d);
    return at;
  }
  return i;
}

}  // namespace

std::vector<std::string> splitCommands(std::string_view line) {
  std::vector<std::string> out;
  if (line.find('|') == std::string_view::npos) {
    out.emplace_back(line);
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t text = textEnd(line, start);
    if (text == std::string_view::npos) {
      out.emplace_back(line.substr(start));
      return out;
    }
    std::string piece(line.substr(start, text - start));
    // Blanks before a separating «|» are not part of the command; blanks
    // that a backslash quotes are.
    std::size_t keep = piece.size();
    std::size_t i = text;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      const bool next = i + 1 < line.size();
      if ((c == '\\' || c == kCtrlV) && next && line[i + 1] == '|') {
        piece += '|';
        ++i;
      } else if (c == '\\' && next) {
        piece += c;
        piece += line[++i];
      } else if (c == '|') {
        break;
      } else {
        piece += c;
        if (c == ' ' || c == '\t') continue;
      }
      keep = piece.size();
    }
    if (i >= line.size()) {
      out.push_back(std::move(piece));
      return out;
    }
    piece.resize(keep);
    out.push_back(std::move(piece));
    start = i + 1;
  }
}

}  // namespace pembit

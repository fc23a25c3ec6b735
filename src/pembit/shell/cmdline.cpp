/*
 * Builds command strings for three readers: the standard Windows argument splitting, cmd.exe and a
 * POSIX shell. The interpreter's base name decides which form commandLineFor uses, and the general
 * form goes through joinArgs and quoteArg. Nothing here keeps state between calls.
 */
#include "pembit/shell/cmdline.h"

#include <algorithm>

namespace pembit {

namespace {

// Looks at the last path component in lower case, so "C:\Windows\System32\CMD.EXE" counts as
// cmd.exe.
bool isCmd(std::string_view interp) {
  const std::size_t sep = interp.find_last_of("\\/");
  std::string base(sep == std::string_view::npos ? interp : interp.substr(sep + 1));
  std::ranges::transform(base, base.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return base == "cmd" || base == "cmd.exe";
}

}  // namespace

std::string quoteArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  // Without the doubling, the last backslash of "C:\my dir\" would escape the closing quote.
  out.append(slashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string joinArgs(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    // An empty argument comes out as two quotes, so out is empty only before the first one.
    if (!out.empty()) out += ' ';
    out += quoteArg(a);
  }
  return out;
}

std::string commandLineFor(const std::string& interpreter, const std::string& command) {
  if (isCmd(interpreter)) return quoteArg(interpreter) + " /S /C \"" + command + "\"";
  return joinArgs({interpreter, "/C", command});
}

std::string interactiveLineFor(const std::string& interpreter) {
  return joinArgs({interpreter, "/Q"});
}

std::string shQuote(std::string_view name) {
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
           std::string_view("/._-+,:@%").find(static_cast<char>(c)) != std::string_view::npos;
  };
  // Bytes from 0x80 up are plain, so UTF-8 names need no quotes for their letters. An empty name
  // does need them, or the word would vanish.
  if (!name.empty() && std::ranges::all_of(name, plain)) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string cmdQuote(std::string_view name) {
  if (!name.empty() && name.find_first_of(" \t&()[]{}^=;!'+,`~<>|%") == std::string_view::npos)
    return std::string(name);
  return "\"" + std::string(name) + "\"";
}

}  // namespace pembit

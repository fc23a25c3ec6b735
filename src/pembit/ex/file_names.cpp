// File-name words: what «:e», «:r», «:w», «:n» and «:f» make of the words
// typed after them. The words are expanded here, not by a shell, so a name
// means the same on every system and nothing in it runs.
#include <algorithm>
#include <iterator>

#include "pembit/ex/ex.h"
#include "pembit/shell/shell_commands.h"

namespace pembit {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One word: its text, and the same as a pattern in which only the typed
// wildcards are wildcards.
struct Word {
  std::string text;
  std::string pattern;
  bool wild = false;

  void literal(std::string_view s) {
    text += s;
    for (const char c : s) {
      if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
      pattern += c;
    }
  }
  void wildcard(char c) {
    text += c;
    pattern += c;
    wild = true;
  }
};

std::unexpected<Error> tooMany(std::size_t most) {
  if (most <= 1) return exError("E77: Too many file names");
  return exError("E77: Too many file names (at most " + std::to_string(most) + ")");
}

Result<std::vector<Word>> splitWords(Editor& e, std::string_view arg) {
  // Where a backslash separates folders it quotes only what has a meaning here.
  const bool separates = e.files && e.files->BackslashSeparates();
  const std::string_view quotable = separates ? std::string_view(" \t%#") : std::string_view();
  std::vector<Word> words;
  std::size_t i = 0;
  for (;;) {
    while (i < arg.size() && blank(arg[i])) ++i;
    if (i >= arg.size()) break;
    Word w;
    const std::size_t start = i;
    while (i < arg.size() && !blank(arg[i])) {
      const char c = arg[i];
      if (c == '\\' && i + 1 < arg.size() && (!separates || quotable.find(arg[i + 1]) != std::string_view::npos)) {
        w.literal(arg.substr(i + 1, 1));
        i += 2;
      } else if (c == '~' && i == start) {
        std::size_t end = i + 1;
        while (end < arg.size() && !blank(arg[end]) && arg[end] != '/' && !(separates && arg[end] == '\\')) ++end;
        const std::string_view user = arg.substr(i + 1, end - i - 1);
        // A user's name is plain: "~%" or "~\ x" are a tilde and what follows.
        auto home = user.find_first_of("\\%#*?[") == std::string_view::npos && e.files
                        ? e.files->HomeFolder(std::string(user))
                        : Result<std::string>(fail("no user"));
        if (home && !home->empty()) {
          w.literal(*home);
          i = end;
        } else {
          w.literal("~");
          ++i;
        }
      } else if (c == '%') {
        if (e.doc().name.empty()) return exError(std::string(kNoFileName));
        w.literal(e.doc().name);
        ++i;
      } else if (c == '#') {
        if (e.ses.altName.empty()) return exError(std::string(kNoAltName));
        w.literal(e.ses.altName);
        ++i;
      } else if (c == '*' || c == '?' || (c == '[' && !separates)) {
        w.wildcard(c);
        ++i;
      } else {
        w.literal(arg.substr(i, 1));
        ++i;
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

}  // namespace

Result<std::vector<std::string>> fileNames(Editor& e, std::string_view arg, std::size_t most) {
  auto words = splitWords(e, arg);
  if (!words) return std::unexpected(words.error());
  std::vector<std::string> names;
  for (Word& w : *words) {
    if (w.wild && e.files) {
      // A pattern that cannot be searched matches nothing: the word stays.
      if (auto found = e.files->Glob(w.pattern); found && !found->empty()) {
        if (found->size() > most - std::min(most, names.size())) return tooMany(most);
        names.insert(names.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
        continue;
      }
    }
    if (names.size() >= most) return tooMany(most);
    names.push_back(std::move(w.text));
  }
  return names;
}

Result<std::string> fileName(Editor& e, std::string_view arg) {
  auto names = fileNames(e, arg, 1);
  if (!names) return std::unexpected(names.error());
  if (names->empty()) return std::string();
  return std::move(names->front());
}

}  // namespace pembit

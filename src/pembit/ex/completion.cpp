// Tab at «:»: the words a command line may go on with, read from the command
// and option tables and, for a file name, the file store's folders.
#include <algorithm>

#include "pembit/ex/ex.h"

namespace pembit {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The start of the range's text: addresses, marks, patterns, offsets.
std::size_t pastRange(std::string_view l, std::size_t i) {
  while (i < l.size()) {
    const char c = l[i];
    if (c == '/' || c == '?') {
      ++i;
      while (i < l.size() && l[i] != c) i += l[i] == '\\' ? 2 : 1;
      if (i < l.size()) ++i;
    } else if (c == '\'') {
      i += 2;
    } else if ((c >= '0' && c <= '9') || std::string_view(".,;$%+- \t").find(c) != std::string_view::npos) {
      ++i;
    } else {
      break;
    }
  }
  return std::min(i, l.size());
}

// The candidates that begin with `word`, sorted, once each.
std::vector<std::string> starting(std::vector<std::string> all, std::string_view word) {
  std::erase_if(all, [&](const std::string& s) { return !s.starts_with(word); });
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// A name as a file-name word reads it back: the characters the word gives a
// meaning to are quoted.
std::string quoted(std::string_view name, bool backslashSeparates) {
  const std::string_view special = backslashSeparates ? " \t%#" : " \t%#\\*?[";
  std::string out;
  for (const char c : name) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Completion files(Editor& e, std::string_view line, std::size_t from) {
  const std::string_view word = line.substr(from);
  const bool separates = e.files->BackslashSeparates();
  // The folder part, as typed, and the start of a name in it.
  std::size_t cut = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && !separates) {
      ++i;
      continue;
    }
    if (word[i] == '/' || (separates && word[i] == '\\')) cut = i + 1;
  }
  const std::string_view typedFolder = word.substr(0, cut);
  const std::string_view typedName = word.substr(cut);
  // A typed wildcard matches names when the command runs; there is no
  // one name to complete it to.
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && !separates) {
      ++i;
      continue;
    }
    if (word[i] == '*' || word[i] == '?' || (word[i] == '[' && !separates)) return {};
  }
  std::string folder = ".";
  if (!typedFolder.empty()) {
    auto f = fileName(e, typedFolder);
    if (!f) return {};
    folder = *f;
  }
  auto prefix = typedName.empty() ? Result<std::string>(std::string()) : fileName(e, typedName);
  if (!prefix) return {};
  auto entries = e.files->ListFolder(folder);
  if (!entries) return {};
  Completion c{from, {}};
  for (const Files::FolderEntry& f : *entries) {
    if (!f.name.starts_with(*prefix)) continue;
    // Hidden files only when asked for.
    if (f.name.starts_with('.') && !prefix->starts_with('.')) continue;
    c.candidates.push_back(std::string(typedFolder) + quoted(f.name, separates) + (f.folder ? "/" : ""));
  }
  std::sort(c.candidates.begin(), c.candidates.end());
  return c;
}

}  // namespace

Completion completeCommandLine(Editor& e, std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (blank(line[i]) || line[i] == ':')) ++i;
  i = pastRange(line, i);
  // The name of the command: its letters, or one symbol.
  const std::size_t nameAt = i;
  while (i < line.size() && isNameByte(static_cast<unsigned char>(line[i]))) ++i;
  const std::string_view run = line.substr(nameAt, i - nameAt);
  if (i == line.size()) {
    if (nameAt < line.size() && run.empty()) return {};
    std::vector<std::string> names;
    for (const exCommandDef& d : exCommands()) names.emplace_back(d.name);
    return {nameAt, starting(std::move(names), run)};
  }
  const exCommandDef* d = nullptr;
  if (run.empty()) {
    return {};  // a one-character command: nothing there to complete
  }
  d = lookupCommand(run);
  if (!d) return {};
  if (line[i] == '!') ++i;
  if (i >= line.size() || !blank(line[i])) return {};
  while (i < line.size() && blank(line[i])) ++i;
  const std::string_view arg = line.substr(i);
  // The last word, up to the cursor: blanks quoted by a backslash are in it.
  std::size_t from = i;
  for (std::size_t k = i; k < line.size(); ++k) {
    if (line[k] == '\\' && k + 1 < line.size() && !(e.files && e.files->BackslashSeparates() && !blank(line[k + 1]))) {
      ++k;
      continue;
    }
    if (blank(line[k])) from = k + 1;
  }
  const std::string_view word = line.substr(from);
  switch (d->arg) {
    case argKind::option: {
      if (word.find_first_of("=:") != std::string_view::npos) return {};
      std::vector<std::string> names;
      for (const optionDef& o : optionDefs(e)) {
        names.emplace_back(o.name);
        if (o.b) names.push_back("no" + std::string(o.name));
      }
      // "no" forms only once the word asks for them, so that "n" offers number.
      auto found = starting(std::move(names), word);
      if (!word.starts_with("no"))
        std::erase_if(found, [](const std::string& s) { return s.starts_with("no"); });
      return {from, std::move(found)};
    }
    case argKind::topic:
      return {i, starting(helpTopics(e), arg)};
    case argKind::fileName:
      if (arg.starts_with('!') || arg.starts_with(">>")) return {};
      [[fallthrough]];
    case argKind::fileNames:
      if (!e.files) return {};
      return files(e, line, from);
    default:
      return {};
  }
}

}  // namespace pembit

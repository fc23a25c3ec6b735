// The argument list: the files named when the editor started (or by «:n
// file…»), edited in turn, and the documents the session keeps so that
// coming back to a file finds its cursor, marks and undo history.
#include <algorithm>

#include "pembit/ex/ex.h"

namespace pembit {

namespace {

// What reading the file said, for a document that comes back unread.
std::string backMessage(const Document& d, std::int64_t lines) {
  if (!d.diskInfo) return quote(d.name) + " [New file]";
  return Editor::readMessage(d.name, d.notes, static_cast<std::size_t>(lines), d.diskInfo->Size);
}

// Edits argument `i`, as «:e» would, and makes it the current one.
Status argGo(Editor& e, std::size_t i, bool forced) {
  if (e.Modified() && !forced) return exError("E37: No write since last change (add ! to override)");
  const std::string name = e.ses.args[i];
  if (name != e.doc().name) e.ses.altName = e.doc().name;
  if (auto st = editFile(e, name, forced); !st) return st;
  e.ses.argIndex = i;
  e.ses.moreFilesTold = false;
  return {};
}

std::vector<std::string> words(std::string_view arg) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < arg.size();) {
    if (arg[i] == ' ' || arg[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(arg.find_first_of(" \t", i), arg.size());
    out.emplace_back(arg.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

Status editFile(Editor& e, const std::string& name, bool forced) {
  if (e.Modified() && !forced) return exError("E37: No write since last change (add ! to override)");
  if (name != e.doc().name) {
    if (std::shared_ptr<Document> kept = e.ses.kept(name)) {
      // The changes given up lose their copy, as when a file is read.
      if (forced) e.events.fire(e, EditEvent::fileClosed);
      e.show(std::move(kept));
      e.setMsg(backMessage(e.doc(), e.lineCount()), false, true);
      e.events.fire(e, EditEvent::fileOpened);
      return {};
    }
  }
  return e.Open(name, forced ? Editor::OldCopy::remove : Editor::OldCopy::keep);
}

Status nextFile(Editor& e, std::string_view arg, bool forced) {
  if (!arg.empty()) {
    std::vector<std::string> list = words(arg);
    if (e.Modified() && !forced)
      return exError("E37: No write since last change (add ! to override)");
    // A list whose first file can't be read is not taken.
    std::swap(e.ses.args, list);
    if (auto st = argGo(e, 0, forced); !st) {
      std::swap(e.ses.args, list);
      return st;
    }
    return {};
  }
  if (e.ses.argIndex + 1 >= e.ses.args.size()) return exError("E165: Cannot go beyond last file");
  return argGo(e, e.ses.argIndex + 1, forced);
}

Status previousFile(Editor& e, bool forced) {
  if (e.ses.argIndex == 0 || e.ses.args.empty()) return exError("E164: Cannot go before first file");
  return argGo(e, std::min(e.ses.argIndex, e.ses.args.size()) - 1, forced);
}

Status rewindFiles(Editor& e, bool forced) {
  if (e.ses.args.empty()) return exError("E32: No file name");
  return argGo(e, 0, forced);
}

std::string argsShown(const Editor& e) {
  std::string line;
  for (std::size_t i = 0; i < e.ses.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += i == e.ses.argIndex ? "[" + e.ses.args[i] + "]" : e.ses.args[i];
  }
  return line;
}

}  // namespace pembit

// The file commands: write, edit and read. Files are reached only through
// the editor's file store.
#include "pembit/ex/ex.h"
#include "pembit/text/fileformat.h"

namespace pembit {

namespace {

// Whether `target` is the buffer's own file: the same file after links, or
// the same name when the store cannot tell (or the file does not exist yet).
bool ownFile(Editor& e, const std::string& target, const Result<FileTarget>& there) {
  if (target == e.doc().name) return true;
  if (!there || e.doc().name.empty()) return false;
  auto mine = e.files->Identify(e.doc().name);
  return mine && mine->id == there->id;
}

// What the write expects to find, looked at again by the store while it
// keeps other writers out: the file as read, or none where none was (a new
// file, or another name that did not exist a moment ago). Forced, anything.
WriteCheck checkFor(Editor& e, const std::string& target, bool own, bool forced) {
  WriteCheck c;
  if (forced) {
    const auto& told = e.ses.unbackedTold;
    c.withoutBackup = told.target == target && told.line + 1 == e.ses.exLines && told.gen == e.doc().buf.gen();
    return c;
  }
  if (own && e.doc().diskInfo) {
    c.expect = WriteCheck::Expect::asRead;
    c.read = *e.doc().diskInfo;
  } else {
    c.expect = WriteCheck::Expect::absent;
  }
  return c;
}

// The command's error for a write the store did not make.
Status writeRefused(Editor& e, const std::string& target, bool own, bool forced, const Error& err) {
  if (refused(err, WriteRefusal::changed))
    return exError("WARNING: The file has been changed since reading it (add ! to override)");
  if (refused(err, WriteRefusal::appeared))
    return exError(own ? "WARNING: The file has appeared since it was found missing (add ! to override)"
                       : "E13: File exists (add ! to override)");
  if (refused(err, WriteRefusal::noBackup)) {
    if (!forced) return exError("E212: Can't open file for writing: " + target + ": " + err.message + " (add ! to override)");
    e.ses.unbackedTold = {target, e.ses.exLines, e.doc().buf.gen()};
    return exError("WARNING: " + quote(target) + " would be rewritten in place without a backup copy (:w! again does it)");
  }
  return exError("E212: Can't open file for writing: " + target + ": " + err.message);
}

}  // namespace

Status write(Editor& e, std::int64_t first, std::int64_t last, int count, std::string_view arg, bool forced) {
  const bool whole = count == 0 || (first == 1 && last == e.lineCount());
  const std::string target = arg.empty() ? e.doc().name : std::string(arg);
  if (target.empty()) return exError("E32: No file name");
  const auto there = e.files->Identify(target);
  const bool own = ownFile(e, target, there);
  if (!forced && own && e.doc().opt.readOnly)
    return exError("E45: 'readonly' option is set (add ! to override)");
  if (!forced && own && e.doc().diskInfo) {
    // A file that has gone may be written again; one that changed may not.
    if (auto now = e.files->Stat(target);
        now && (now->ModTime != e.doc().diskInfo->ModTime || now->Size != e.doc().diskInfo->Size))
      return exError("WARNING: The file has been changed since reading it (add ! to override)");
  }
  if (!forced && own && !whole) return exError("E140: Use ! to write partial buffer");
  if (!forced && there && !there->writable)
    return exError("E505: \"" + target + "\" is read-only (add ! to override)");
  if (!forced && there && !own) return exError("E13: File exists (add ! to override)");
  const bool dos = e.doc().opt.fileFormat == "dos";
  FileEncoder bytes(whole ? e.lines()
                          : e.lines().slice(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last)),
                    dos);
  const WriteCheck check = checkFor(e, target, own, forced);
  WriteResult wr = e.files->WriteChecked(target, bytes, check);
  if (!wr.status) return writeRefused(e, target, own, forced, wr.status.error());
  const bool named = e.doc().name.empty();
  if (named) e.doc().name = target;
  if ((own || named) && whole) {
    e.doc().buf.markSaved();
    e.statFile();
    e.events.fire(e, EditEvent::fileWritten);
  } else if (own || named) {
    // The file now holds only part of the text.
    e.doc().buf.markUnsaved();
  }
  const std::int64_t lines = whole ? e.lineCount() : last - first + 1;
  e.setMsg(quote(wr.name) + (dos ? " [dos]" : "") + " " + std::to_string(lines) + "L, " +
               std::to_string(bytes.made()) + "B written",
           false, true);
  return {};
}

Status edit(Editor& e, std::string_view arg, bool forced) {
  std::string next(arg);
  if (next == "#") {
    if (e.ses.altName.empty()) return exError("E23: No alternate file");
    next = e.ses.altName;
  }
  if (e.Modified() && !forced)
    return exError("E37: No write since last change (add ! to override)");
  if (next.empty()) next = e.doc().name;
  if (next.empty()) return exError("E32: No file name");
  if (next != e.doc().name) e.ses.altName = e.doc().name;
  return editFile(e, next, forced);
}

Status readFile(Editor& e, std::int64_t /*first*/, std::int64_t last, int /*count*/, std::string_view arg) {
  const std::string file = arg.empty() ? e.doc().name : std::string(arg);
  if (file.empty()) return exError("E32: No file name");
  auto data = e.files->ReadFile(file);
  if (!data && e.stopping()) return stopped();
  // A pipe or a device that gives more than the store takes says so, as a
  // command's output does.
  if (!data && data.error().code == std::errc::file_too_large) return std::unexpected(data.error());
  if (!data) return exError("E484: Can't open file " + file);
  Decoding d = decodeFile(data->view());
  std::vector<Line> lines(d.lines.begin(), d.lines.end());
  if (lines.empty()) lines.emplace_back();
  putLines(e, last, lines);
  return {};
}

}  // namespace pembit

// The argument list: the files named when the editor started (or by «:n
// file…»), edited in turn, and the documents the session keeps so that
// coming back to a file finds its cursor, marks and undo history.
#include <algorithm>

#include "pembit/core/load.h"
#include "pembit/ex/ex.h"

namespace pembit {

namespace {

// What reading the file said, for a document that comes back unread.
std::string backMessage(const Document& d, std::int64_t lines) {
  if (!d.diskInfo) return quote(d.name) + " [New file]";
  return Editor::readMessage(d.name, d.notes, static_cast<std::size_t>(lines), d.diskInfo->Size);
}

// Whether the file is as the document last read or wrote it: the same size
// and time, or still not there.
bool sameOnDisk(Editor& e, const Document& d) {
  auto now = e.files->Stat(d.name);
  if (!now) return !d.diskInfo && now.error().notFound();
  return d.diskInfo && *now == *d.diskInfo;
}

// Reads a kept document's file again, which changed on disk, into its text
// as one change (so undo gives back the text it had): the lines still at the
// start and the end of the file keep their identities, and with them the
// marks, and the cursor follows the change. A read that fails changes nothing. Answers the read's
// message.
Result<std::string> readAgain(Editor& e, Document& d) {
  LoadOptions opts;
  opts.firstId = d.buf.nextID() + 1;
  auto loaded = loadFile(*e.files, d.name, opts);
  if (!loaded && !loaded.error().notFound())
    return std::unexpected(Error("open " + d.name + ": " + loaded.error().message, loaded.error().code));
  Lines fresh;
  std::size_t bytes = 0;
  if (loaded) {
    fresh = std::move(loaded->decoding.lines);
    bytes = loaded->bytes;
  }
  d.buf.continueCounts(0, d.buf.nextID() + fresh.size());
  const Lines& old = d.buf.lines();
  std::size_t head = 0;
  for (auto a = old.begin(), b = fresh.begin(); head < old.size() && head < fresh.size() && a->text == b->text;
       ++a, ++b)
    ++head;
  std::size_t tail = 0;
  while (tail < old.size() - head && tail < fresh.size() - head &&
         old[old.size() - 1 - tail].text == fresh[fresh.size() - 1 - tail].text)
    ++tail;
  // The change is a command of its own, on a text that no command has open.
  d.buf.beginCommand();
  d.buf.replaceStretch(static_cast<std::int64_t>(head), static_cast<std::int64_t>(old.size() - tail),
                       fresh.slice(head, fresh.size() - tail), d.lastCur);
  d.buf.markSaved();
  if (!loaded) {
    d.diskInfo.reset();
    d.notes.clear();
    return quote(d.name) + " [New file]";
  }
  d.opt.fileFormat = loaded->decoding.format.dos ? "dos" : "unix";
  d.notes = loaded->decoding.format.notes();
  if (auto info = e.files->Stat(d.name))
    d.diskInfo = *info;
  else
    d.diskInfo.reset();
  return Editor::readMessage(d.name, d.notes, fresh.size(), static_cast<std::int64_t>(bytes));
}

// Edits argument `i`, as «:e» would, and makes it the current one. A file
// that can't be edited doesn't block the list: the buffer stays, but the
// position moves onto the file, so that the next «:n» goes past it.
Status argGo(Editor& e, std::size_t i, bool forced) {
  if (e.Modified() && !forced) return exError("E37: No write since last change (add ! to override)");
  const std::string name = e.ses.args[i];
  const std::string was = e.doc().name;
  const Status st = editFile(e, name, forced);
  e.ses.argIndex = i;
  e.ses.moreFilesTold = false;
  if (!st) return st;
  if (name != was) e.ses.altName = was;
  return {};
}

}  // namespace

Status editFile(Editor& e, const std::string& name, bool forced) {
  if (e.Modified() && !forced) return exError("E37: No write since last change (add ! to override)");
  if (name != e.doc().name) {
    if (std::shared_ptr<Document> kept = e.ses.kept(name)) {
      // The file is looked at again: one changed on disk is read again, or,
      // under changes not written, said to have changed at once.
      std::string msg;
      bool warn = false;
      if (sameOnDisk(e, *kept)) {
        msg = backMessage(*kept, kept->buf.lineCount());
      } else if (kept->buf.Modified()) {
        msg = "WARNING: The file has been changed since reading it";
        warn = true;
      } else {
        auto read = readAgain(e, *kept);
        if (!read) return std::unexpected(read.error());
        msg = std::move(*read);
      }
      // The changes given up lose their copy, as when a file is read.
      if (forced) e.events.fire(e, EditEvent::fileClosed);
      e.show(std::move(kept));
      e.setMsg(std::move(msg), warn, !warn);
      e.events.fire(e, EditEvent::fileOpened);
      return {};
    }
  }
  return e.Open(name, forced ? Editor::OldCopy::remove : Editor::OldCopy::keep);
}

Status nextFile(Editor& e, std::string_view arg, bool forced) {
  auto list = fileNames(e, arg, kMostFileNames);
  if (!list) return std::unexpected(list.error());
  if (!list->empty()) {
    if (e.Modified() && !forced)
      return exError("E37: No write since last change (add ! to override)");
    e.ses.args = std::move(*list);
    return argGo(e, 0, forced);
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

// Loading a file into the editor.
#include <algorithm>
#include <limits>

#include "pembit/core/editor.h"
#include "pembit/core/load.h"
#include "pembit/text/fileformat.h"

namespace pembit {

Status Editor::Open(const std::string& fileName, OldCopy old) {
  // The file is read into a document of its own, shown only once it is
  // whole: a load that fails changes nothing, since the old text under the
  // new name would be written over the file that could not be read.
  auto next = std::make_shared<Document>();
  carryCounts(next->buf);
  // What the file does not say stays as it was: a read-only session edits
  // the next file read-only too, and a new file takes the last line ends.
  next->opt = doc().opt;
  LoadOptions opts;
  opts.firstId = next->buf.nextID() + 1;
  auto loaded = loadFile(*files, fileName, opts);
  if (!loaded && !loaded.error().notFound())
    return std::unexpected(
        Error("open " + fileName + ": " + loaded.error().message, loaded.error().code));
  // Under the old name, before the new file's copies are looked for.
  if (old == OldCopy::remove) events.fire(*this, EditEvent::fileClosed);
  next->name = fileName;
  std::string msg = quote(fileName) + " [New file]";
  if (!loaded) {
    next->buf.load({});  // a line of its own, not the first ever made
  } else {
    Decoding& d = loaded->decoding;
    // Every piece of the file is one line, so the count the messages use is the line count.
    const std::size_t count = d.lines.size();
    next->buf.loadNumbered(std::move(d.lines));
    next->opt.fileFormat = d.format.dos ? "dos" : "unix";
    next->notes = d.format.notes();
    msg = readMessage(fileName, next->notes, count, static_cast<std::int64_t>(loaded->bytes));
  }
  show(std::move(next));
  setMsg(std::move(msg), false, true);
  if (loaded) statFile();
  events.fire(*this, EditEvent::fileOpened);
  return {};
}

Status Editor::OpenBytes(Bytes bytes, std::string_view what) {
  auto next = std::make_shared<Document>();
  carryCounts(next->buf);
  next->opt = doc().opt;
  LoadOptions opts;
  opts.firstId = next->buf.nextID() + 1;
  BytesReader in(std::move(bytes));
  auto loaded = load(in, opts);
  if (!loaded) return std::unexpected(loaded.error());
  Decoding& d = loaded->decoding;
  const std::size_t count = d.lines.size();
  next->buf.loadNumbered(std::move(d.lines));
  next->opt.fileFormat = d.format.dos ? "dos" : "unix";
  next->notes = d.format.notes();
  const std::size_t size = loaded->bytes;
  show(std::move(next));
  setMsg(std::string(what) + doc().notes + " " + std::to_string(size == 0 ? 0 : count) + "L, " + std::to_string(size) +
             "B",
         false, true);
  return {};
}

void Editor::show(std::shared_ptr<Document> d) {
  Document& was = doc();
  // The session keeps the document left, to come back to, unless it holds
  // changes given up or has no name to be found by; the one shown now
  // replaces any kept under its name.
  std::erase_if(ses.documents, [&](const std::shared_ptr<Document>& k) {
    return k == view.doc || k == d || k->name == was.name || k->name == d->name;
  });
  if (!was.name.empty() && was.name != d->name && !was.buf.Modified())
    ses.documents.push_back(view.doc);
  keepWithinBudget();
  was.leave(view.cur, view.top);
  carryCounts(d->buf);
  d->comeBack();
  view.doc = std::move(d);
  view.cur = doc().lastCur;
  view.top = doc().lastTop;
  view.tallLine = -1;
  clampCursor();
}

// Unchanged documents kept past the budget are let go, the one left longest
// ago first; one let go is read again when it is visited. A document with
// changes is never let go.
void Editor::keepWithinBudget() {
  constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;
  const std::int64_t budget =
      ses.opt.keptSize >= std::numeric_limits<std::int64_t>::max() / kMegabyte ? std::numeric_limits<std::int64_t>::max()
                                                                              : std::max<std::int64_t>(ses.opt.keptSize, 0) * kMegabyte;
  const auto size = [](const Document& k) { return k.buf.Modified() || !k.diskInfo ? 0 : k.diskInfo->Size; };
  std::int64_t total = 0;
  for (const auto& k : ses.documents) total += size(*k);
  for (auto it = ses.documents.begin(); it != ses.documents.end() && total > budget;) {
    if ((*it)->buf.Modified()) {
      ++it;
      continue;
    }
    total -= size(**it);
    it = ses.documents.erase(it);
  }
}

// Generations and line identities count on across the documents, so that
// one names one text, or one line, for whatever keeps track of them (the
// recovery copies).
void Editor::carryCounts(Buffer& b) {
  ses.nextGen = std::max(ses.nextGen, doc().buf.nextGen());
  ses.nextId = std::max(ses.nextId, doc().buf.nextID());
  b.continueCounts(ses.nextGen, ses.nextId);
}

std::string Editor::readMessage(std::string_view name, std::string_view notes, std::size_t lines,
                                std::int64_t bytes) {
  return quote(name) + std::string(notes) + " " + std::to_string(bytes == 0 ? 0 : lines) + "L, " +
         std::to_string(bytes) + "B";
}

void Editor::statFile() {
  auto info = files->Stat(doc().name);
  if (info)
    doc().diskInfo = *info;
  else
    doc().diskInfo.reset();
}

}  // namespace pembit

// Loading a file into the editor.
#include "pembit/editor.h"
#include "pembit/fileformat.h"
#include "pembit/load.h"

namespace pembit {

Status Editor::Open(const std::string& fileName, OldCopy old) {
  LoadOptions opts;
  opts.firstId = doc().buf.nextID() + 1;
  auto loaded = loadFile(*files, fileName, opts);
  // A load that fails changes nothing: the old text under the new name would
  // be written over the file that could not be read.
  if (!loaded && !loaded.error().notFound())
    return std::unexpected(
        Error("open " + fileName + ": " + loaded.error().message, loaded.error().code));
  if (old == OldCopy::remove) removeRecovery();  // under the old name, before checkRecovery looks
  doc().name = fileName;
  doc().diskInfo.reset();
  if (!loaded) {
    loadReset(std::span<const Line>{});
    setMsg(quote(doc().name) + " [New file]", false, true);
    checkRecovery();
    return {};
  }
  const std::size_t size = loaded->bytes;
  Decoding& d = loaded->decoding;
  // Every piece of the file is one line, so the count the messages use is the line count.
  const std::size_t count = size == 0 ? 0 : d.lines.size();
  loadNumbered(std::move(d.lines));
  doc().opt.fileFormat = d.format.dos ? "dos" : "unix";
  setMsg(quote(doc().name) + d.format.notes() + " " + std::to_string(count) + "L, " + std::to_string(size) + "B", false,
         true);
  statFile();
  checkRecovery();
  return {};
}

void Editor::statFile() {
  auto info = files->Stat(doc().name);
  if (info)
    doc().diskInfo = *info;
  else
    doc().diskInfo.reset();
}

}  // namespace pembit

// Loading a file into the editor.
#include "pembit/editor.h"
#include "pembit/fileformat.h"
#include "pembit/load.h"

namespace pembit {

Status Editor::Open(const std::string& fileName) {
  name = fileName;
  LoadOptions opts;
  opts.firstId = buf.nextID() + 1;
  auto loaded = loadFile(*files, name, opts);
  diskInfo.reset();
  if (!loaded) {
    if (!loaded.error().notFound())
      return std::unexpected(Error("open " + name + ": " + loaded.error().message, loaded.error().code));
    loadReset(std::span<const Line>{});
    setMsg(quote(name) + " [New file]", false, true);
    checkRecovery();
    return {};
  }
  const std::size_t size = loaded->bytes;
  Decoding& d = loaded->decoding;
  // Every piece of the file is one line, so the count the messages use is the line count.
  const std::size_t count = size == 0 ? 0 : d.lines.size();
  loadNumbered(std::move(d.lines));
  opt.fileFormat = d.format.dos ? "dos" : "unix";
  setMsg(quote(name) + d.format.notes() + " " + std::to_string(count) + "L, " + std::to_string(size) + "B", false,
         true);
  statFile();
  checkRecovery();
  return {};
}

void Editor::statFile() {
  auto info = files->Stat(name);
  if (info)
    diskInfo = *info;
  else
    diskInfo.reset();
}

}  // namespace pembit

// Loading a file into the editor.
#include <algorithm>

#include "pembit/editor.h"
#include "pembit/fileformat.h"

namespace pembit {

namespace {
constexpr std::size_t kMaxLineLength = 0xFFFFFFFF;

// Only files that could hold such a line are scanned.
std::size_t longestLine(std::string_view data) {
  if (data.size() <= kMaxLineLength) return 0;
  std::size_t longest = 0;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t nl = data.find('\n', at);
    if (nl == std::string_view::npos) nl = data.size();
    longest = std::max(longest, nl - at);
    at = nl + 1;
  }
  return longest;
}
}  // namespace

Status Editor::Open(const std::string& fileName) {
  name = fileName;
  auto data = files->ReadFile(name);
  diskInfo.reset();
  if (!data) {
    if (!data.error().notFound())
      return std::unexpected(Error("open " + name + ": " + data.error().message, data.error().code));
    loadReset(std::span<const Line>{});
    setMsg(quote(name) + " [New file]", false, true);
    checkRecovery();
    return {};
  }
  const std::string_view bytes = data->view();
  if (auto longest = longestLine(bytes); longest > kMaxLineLength) {
    // A line is limited to 2^32-1 characters; refuse rather than cut it.
    return std::unexpected(Error("open " + name + ": a line is too long to edit (" + std::to_string(longest) + " bytes)"));
  }
  const std::size_t size = bytes.size();
  // The bytes already decoded can be given back while the rest is decoded.
  Decoding d = decodeFile(bytes, [&](std::size_t upTo) { data->discard(upTo); }, buf.nextID() + 1);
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

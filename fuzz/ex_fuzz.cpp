// Any ex command lines on a small buffer: a message or a change, never a
// crash, and a failing command of a line changes nothing (but for a global's
// earlier lines, which one undo takes back). Files live in memory and
// there is no shell.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pembit/ex/command_split.h"
#include "pembit/ex/ex.h"

namespace {

class MemFiles : public pembit::Files {
 public:
  std::map<std::string, std::string> files{{"a.txt", "alpha\n\tbeta\r\n"}, {"b.txt", ""}};
  pembit::Result<pembit::Bytes> ReadFile(const std::string& name) override {
    auto it = files.find(name);
    if (it == files.end())
      return std::unexpected(pembit::Error(
          "no such file", std::make_error_code(std::errc::no_such_file_or_directory)));
    return pembit::Bytes(it->second);
  }
  pembit::Result<pembit::FileInfo> Stat(const std::string& name) override {
    auto it = files.find(name);
    if (it == files.end()) return std::unexpected(pembit::Error("no such file"));
    return pembit::FileInfo{static_cast<std::int64_t>(it->second.size()), {}};
  }
  using pembit::Files::WriteFile;
  pembit::WriteResult WriteFile(const std::string& name, pembit::ByteSource& data) override {
    if (files.size() > 16) return {name, std::unexpected(pembit::Error("disk full"))};
    files[name] = pembit::gather(data);
    return {name, {}};
  }
};

// Whether the line runs global or vglobal: a failure there keeps what the
// command did on the lines before the failing one (as one undo step).
bool runsGlobal(pembit::Editor& e, std::string_view line) {
  const std::size_t lead = line.find_first_not_of(" \t:");
  if (lead == std::string_view::npos) return false;
  const auto range = pembit::parseRange(e, line.substr(lead));
  if (!range) return false;
  std::string_view s = range->rest;
  s.remove_prefix(std::min(s.find_first_not_of(" \t"), s.size()));
  std::size_t n = 0;
  while (n < s.size() && pembit::isNameByte(static_cast<unsigned char>(s[n]))) ++n;
  const pembit::exCommandDef* def = pembit::lookupCommand(s.substr(0, n));
  return def && (def->name == "global" || def->name == "vglobal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFiles files;
  pembit::Editor e;
  pembit::ExCommands cmds(nullptr);
  e.files = &files;
  e.cmds = &cmds;
  const std::vector<pembit::Line> start = {pembit::Line(U"one"), pembit::Line(U"  two"),
                                           pembit::Line(U"three"), pembit::Line(U"\tfour"),
                                           pembit::Line(U"five")};
  e.loadReset(start);
  e.doc().name = "a.txt";
  e.statFile();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (int n = 0; n < 32 && at <= in.size(); ++n) {
    std::size_t nl = in.find('\n', at);
    if (nl == std::string_view::npos) nl = in.size();
    const std::string_view line = in.substr(at, nl - at);
    at = nl + 1;
    // The commands of a line one at a time, each its own undo step, so that
    // each failing one is seen to change nothing.
    for (const std::string& command : pembit::splitCommands(line)) {
      const pembit::Lines before = e.lines();
      const pembit::Document* doc = &e.doc();
      pembit::Output out;
      e.doc().buf.beginCommand();
      const bool global = runsGlobal(e, command);
      const pembit::Status st = pembit::exOne(e, command, out, false);
      // A global whose earlier lines went to another file («:g/x/e f|bad»)
      // left that text as it was, with its history: only the current
      // document's text is looked at.
      if (!st && &e.doc() == doc && !before.sameAs(e.lines())) {
        if (!global) std::abort();
        e.undoChange(1);
        if (!before.sameAs(e.lines())) std::abort();
      }
      if (!st) break;
    }
    if (e.lineCount() < 1) std::abort();
    e.clampCursor();
    if (e.view.cur.line < 0 || e.view.cur.line >= e.lineCount()) std::abort();
    if (e.lineCount() > 4096) break;  // copies double the text; keep runs short
  }
  return 0;
}

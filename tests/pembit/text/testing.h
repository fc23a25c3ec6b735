// Small helpers shared by the editor's tests.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "pembit/text/text.h"

namespace pembit {

inline Lines linesOf(std::initializer_list<const char*> texts) {
  Lines::Builder b;
  for (const char* t : texts) b.push_back(LineEntry{Line(fromUTF8(t)), 0});
  return std::move(b).finish();
}

inline std::vector<std::string> textOf(const Lines& lines) {
  std::vector<std::string> out;
  for (const LineEntry& l : lines) out.push_back(toUTF8(l.text));
  return out;
}

// Sanitizers keep freed memory aside and reserve address space of their own,
// so figures of this process's memory mean nothing under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PEMBIT_SANITIZED 1
#endif

// This process's resident memory, as the system counts it.
inline double residentBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  return 0;
}

}  // namespace pembit

#include <map>
#include <optional>
#include <set>

#include "pembit/core/editor.h"

namespace pembit {

// A file store in memory.
class FakeFiles : public Files {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, Error> readErrors, writeErrors;
  std::map<std::string, FileInfo> infos;
  std::map<std::string, std::string> sameAs;  // another name of a file, like a link
  std::set<std::string> readOnly;

  Result<Bytes> ReadFile(const std::string& name) override {
    if (auto it = readErrors.find(name); it != readErrors.end()) return std::unexpected(it->second);
    auto it = files.find(name);
    if (it == files.end())
      return std::unexpected(Error("no such file or directory",
                                   std::make_error_code(std::errc::no_such_file_or_directory)));
    return it->second;
  }
  Result<FileInfo> Stat(const std::string& name) override {
    if (auto it = infos.find(name); it != infos.end()) return it->second;
    if (auto it = files.find(name); it != files.end()) return FileInfo{static_cast<std::int64_t>(it->second.size()), {}};
    return std::unexpected(Error("no such file or directory"));
  }
  Result<FileTarget> Identify(const std::string& name) override {
    const auto it = sameAs.find(name);
    const std::string& real = it == sameAs.end() ? name : it->second;
    if (!files.contains(real))
      return std::unexpected(Error("no such file or directory",
                                   std::make_error_code(std::errc::no_such_file_or_directory)));
    return FileTarget{{0, std::hash<std::string>{}(real)}, !readOnly.contains(real)};
  }
  using Files::WriteFile;
  WriteResult WriteFile(const std::string& name, ByteSource& data) override {
    if (auto it = writeErrors.find(name); it != writeErrors.end()) return {name, std::unexpected(it->second)};
    const auto it = sameAs.find(name);
    files[it == sameAs.end() ? name : it->second] = gather(data);
    return {name, {}};
  }
  WriteResult AppendFile(const std::string& name, ByteSource& data, bool create) override {
    if (auto it = writeErrors.find(name); it != writeErrors.end()) return {name, std::unexpected(it->second)};
    const auto link = sameAs.find(name);
    const std::string& real = link == sameAs.end() ? name : link->second;
    if (!create && !files.contains(real))
      return {name, std::unexpected(Error("no such file or directory",
                                          std::make_error_code(std::errc::no_such_file_or_directory)))};
    files[real] += gather(data);
    return {name, {}};
  }

  // Start-up files that the store would not read, with why (another owner,
  // a group that may write them), and the environment.
  std::map<std::string, std::string> notOwn;
  std::map<std::string, std::string> vars;
  Result<Bytes> ReadOwnFile(const std::string& name) override {
    if (auto it = notOwn.find(name); it != notOwn.end()) return fail(it->second);
    return ReadFile(name);
  }
  std::optional<std::string> Variable(const std::string& name) override {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  }

  // Home folders by user ("" the editor's own), and names matched by a
  // small wildcard matcher over the files held.
  std::map<std::string, std::string> homes;
  Result<std::string> HomeFolder(const std::string& user) override {
    if (auto it = homes.find(user); it != homes.end()) return it->second;
    return std::unexpected(Error("no such user"));
  }
  Result<std::vector<std::string>> Glob(const std::string& pattern) override {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files)
      if (globMatch(pattern, name)) out.push_back(name);
    return out;
  }
  static bool globMatch(std::string_view p, std::string_view s) {
    if (p.empty()) return s.empty();
    if (p[0] == '*') return globMatch(p.substr(1), s) || (!s.empty() && s[0] != '/' && globMatch(p, s.substr(1)));
    if (s.empty()) return false;
    if (p[0] == '?') return s[0] != '/' && globMatch(p.substr(1), s.substr(1));
    if (p[0] == '[') {
      const std::size_t close = p.find(']', 2);
      if (close != std::string_view::npos) {
        const std::string_view set = p.substr(1, close - 1);
        return set.find(s[0]) != std::string_view::npos && globMatch(p.substr(close + 1), s.substr(1));
      }
    }
    if (p[0] == '\\' && p.size() > 1) p.remove_prefix(1);
    return p[0] == s[0] && globMatch(p.substr(1), s.substr(1));
  }
};

// A clipboard in memory that can be made to fail, or only written (as the
// terminal's is).
class FakeClipboard : public Clipboard {
 public:
  std::string text;
  std::optional<std::string> failGet, failSet;
  bool writeOnly = false;
  int sets = 0;
  Result<std::string> Get() override {
    if (failGet) return std::unexpected(Error(*failGet));
    if (writeOnly) return std::string();
    return text;
  }
  Status Set(const std::string& t) override {
    ++sets;
    if (failSet) return std::unexpected(Error(*failSet));
    text = t;
    return {};
  }
};

// Runs `change` as one command (one undo step), as the command loop does.
template <class F>
void command(Editor& e, F&& change) {
  e.doc().buf.beginCommand();
  change();
  e.clampCursor();
  e.ses.registers.flushClipboard();
}

}  // namespace pembit

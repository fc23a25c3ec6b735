// The editor's view of the file system: whole-file reads, file status and
// whole-file writes. The editor never touches files any other way.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pembit/bytes.h"
#include "pembit/error.h"

namespace pembit {

struct FileInfo {
  std::int64_t Size = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> ModTime{};
  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// What a write reports: the name to show, and the error if it failed.
struct [[nodiscard]] WriteResult {
  std::string name;
  Status status;
};

class Files {
 public:
  virtual ~Files() = default;
  // The whole file. An error for a missing file answers notFound().
  virtual Result<Bytes> ReadFile(const std::string& name) = 0;
  virtual Result<FileInfo> Stat(const std::string& name) = 0;
  virtual WriteResult WriteFile(const std::string& name, std::string_view data) = 0;
};

}  // namespace pembit

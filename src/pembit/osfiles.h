// The file store over the operating system's files. A write never changes a
// file in place: the new contents go to a temporary file beside the target,
// which is flushed and renamed over it, so a failure never leaves a
// truncated file.
#pragma once

#include <string>

#include "pembit/files.h"
#include "pembit/stop.h"

namespace pembit {

class OSFiles : public Files {
 public:
  std::string RecoveryDir;  // empty: the default recovery directory
  // A read of a pipe or a device, which may wait for its writer for ever,
  // gives up when this is requested.
  const StopRequest* stop = nullptr;

  Result<Bytes> ReadFile(const std::string& name) override;
  // Reads into the caller's buffers: the file is never mapped, so another
  // program truncating it cannot harm the reader.
  Result<std::unique_ptr<FileReader>> OpenRead(const std::string& name) override;
  Result<FileInfo> Stat(const std::string& name) override;
  WriteResult WriteFile(const std::string& name, std::string_view data) override;
};

// Makes the line storage of loaded files come from huge pages where the
// system offers them: a large file then loads with far fewer page faults.
void useHugePagesForLines();

// Writes `data` as a new file at `path` with the given permission bits,
// through a temporary file in the same directory and a rename.
Status writeNew(const std::string& path, std::string_view data, unsigned perm);

}  // namespace pembit

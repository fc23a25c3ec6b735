// The file store over the operating system's files with the recovery copies:
// per edited file a copy (".kqr") and its absolute path (".path"), named by
// the SHA-256 digest of that path, in a directory of the user's own.
#pragma once

#include <string>
#include <vector>

#include "pembit/osfiles.h"
#include "pembit/storage/recovery.h"

namespace pembit {

class OSStore : public OSFiles, public RecoveryStore {
 public:
  struct recoveryPaths {
    std::string copy;      // base + ".kqr"
    std::string pathFile;  // base + ".path"
    std::string absName;
  };
  // RecoveryDir, else "pembit/recovery" in the per-user cache directory.
  Result<std::string> recoveryDir() const;
  Result<recoveryPaths> recoveryPath(const std::string& name) const;

  Result<Bytes> LoadRecovery(const std::string& name) override;
  Status RemoveRecovery(const std::string& name) override;
  Status SaveRecovery(const std::string& name, std::string_view data) override;
  // The absolute paths of the files that have a copy, in the order of their
  // copies' names.
  Result<std::vector<std::string>> RecoveryFiles();

 protected:
  // The recovery directory, made if missing.
  Result<std::string> backupDir() override;
};

// The copies' base name for an absolute path: the first 16 bytes of its
// SHA-256 digest in lower-case hexadecimal.
std::string recoveryBase(std::string_view absName);

}  // namespace pembit

// The file store over the operating system's files with the recovery copies:
// per edited file a copy (".kqr") and its absolute path (".path"), named by
// the SHA-256 digest of that path, in a directory of the user's own. A
// directory that others may reach, and any entry in it that is not a plain
// file, are refused: another user must not plant, read or break a copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pembit/platform/file_store.h"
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
  // The second copy's files end in "-2" before their extension.
  Result<recoveryPaths> recoveryPath(const std::string& name,
                                     CopySlot slot = CopySlot::first) const;

  Result<Bytes> LoadRecovery(const std::string& name, CopySlot slot) override;
  Result<std::optional<CopyStamp>> StatRecovery(const std::string& name, CopySlot slot) override;
  Status RemoveRecovery(const std::string& name, CopySlot slot,
                        std::optional<CopyStamp> only) override;
  using RecoveryStore::SaveRecovery;
  Result<CopyStamp> SaveRecovery(const std::string& name, ByteSource& data, CopySlot slot) override;
  struct RecoveryFile {
    std::string path;  // the edited file's absolute path
    CopySlot slot = CopySlot::first;
    friend bool operator==(const RecoveryFile&, const RecoveryFile&) = default;
  };
  // The files that have a copy, in the order of their copies' names.
  Result<std::vector<RecoveryFile>> RecoveryFiles();

 protected:
  // The recovery directory, made if missing.
  Result<std::string> backupDir() override;
};

// The copies' base name for an absolute path: the first 16 bytes of its
// SHA-256 digest in lower-case hexadecimal.
std::string recoveryBase(std::string_view absName);

}  // namespace pembit

// The file store over the operating system's files. A write puts the new
// contents in a temporary file beside the target, flushed and renamed over it
// with the old file's owner, group, mode and extended attributes, so a
// failure never leaves a truncated file. Where a rename would lose something
// (other links to the file, an owner the user cannot give, a directory that
// takes no new files, a bind mount), the file is rewritten in place after a
// backup copy is flushed.
#pragma once

#include <string>
#include <vector>

#include "pembit/core/files.h"
#include "pembit/core/stop.h"

namespace pembit {

class OSFiles : public Files {
 public:
  std::string RecoveryDir;  // empty: the default recovery directory
  // A read of a pipe or a device, which may wait for its writer for ever,
  // gives up when this is requested, and a write between its blocks; a
  // backup left by a write cut short is noted in it.
  StopRequest* stop = nullptr;

  Result<Bytes> ReadFile(const std::string& name) override;
  // Reads into the caller's buffers: the file is never mapped, so another
  // program truncating it cannot harm the reader.
  Result<std::unique_ptr<FileReader>> OpenRead(const std::string& name) override;
  Result<FileInfo> Stat(const std::string& name) override;
  Result<FileTarget> Identify(const std::string& name) override;
  using Files::WriteFile;
  WriteResult WriteFile(const std::string& name, ByteSource& data) override;
  // Appends in place, flushed; cut back to the old length when it fails.
  WriteResult AppendFile(const std::string& name, ByteSource& data, bool create) override;

  // File-name words: the home folder ($HOME or the password database; on
  // Windows the user's profile folder) and wildcard matches (glob(3); on
  // Windows FindFirstFileW, whose wildcards are * and ? in the last part).
  Result<std::string> HomeFolder(const std::string& user) override;
  Result<std::vector<std::string>> Glob(const std::string& pattern) override;
  Result<std::vector<FolderEntry>> ListFolder(const std::string& folder) override;
#ifdef _WIN32
  bool BackslashSeparates() const override { return true; }
#endif
  // The prompts' history: $XDG_STATE_HOME/pembit/history (when the variable
  // is an absolute path), else ~/.local/state/pembit/history; on Windows
  // %LOCALAPPDATA%\pembit\history. Read only when it is the user's own
  // regular file; written to a file beside it, mode 0600, and renamed over
  // it, in folders made with mode 0700.
  std::optional<std::string> HistoryPath() override;
  Result<Bytes> ReadPrivateFile(const std::string& name) override;
  Status WritePrivateFile(const std::string& name, std::string_view data) override;
  // Start-up files: on POSIX the file opened is the one looked at (its
  // owner, its mode, a regular file), so it cannot be swapped in between;
  // links are followed. On Windows only a regular file is asked for.
  Result<Bytes> ReadOwnFile(const std::string& name) override;
  // The environment (on Windows as UTF-16, given as UTF-8).
  std::optional<std::string> Variable(const std::string& name) override;
  // Other editors of this kind are kept out while the file is looked at and
  // replaced: each holds the file's lock, waited for up to two seconds.
  WriteResult WriteChecked(const std::string& name, ByteSource& data, const WriteCheck& check) override;

 protected:
  // Where the backup of an in-place rewrite goes when the file's directory
  // takes no new files: RecoveryDir here.
  virtual Result<std::string> backupDir();

 private:
  Status writeChecked(const std::string& name, ByteSource& data, const WriteCheck& check);
};

// Makes the line storage of loaded files come from huge pages where the
// system offers them: a large file then loads with far fewer page faults.
void useHugePagesForLines();

// Writes `data` as a new file at `path` with the given permission bits,
// through a temporary file in the same directory and a rename.
Status writeNew(const std::string& path, std::string_view data, unsigned perm);
// The same with every block of `data`.
Status writeNew(const std::string& path, ByteSource& data, unsigned perm);

}  // namespace pembit

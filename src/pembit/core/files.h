// The editor's view of the file system: reads (whole, or from start to end a
// piece at a time), file status and whole-file writes (from bytes made a block
// at a time). The editor never
// touches files any other way.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/core/bytes.h"
#include "pembit/core/error.h"
#include "pembit/text/fileformat.h"  // ByteSource

namespace pembit {

// Which file a name leads to, after links: two names of one file answer the
// same identity. All zero where the store cannot tell.
struct FileId {
  std::uint64_t device = 0, node = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileInfo {
  std::int64_t Size = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> ModTime{};
  FileId Id{};
  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// Why a store refused a write before it changed anything, for the caller to
// say in its own words. The message of such an error says it too.
enum class WriteRefusal {
  changed = 1,  // the file is not the one read
  appeared,     // a file is there where none was
  busy,         // another editor is writing it
  noBackup,     // an in-place rewrite would have no backup copy
};
const std::error_category& writeRefusals();
inline std::error_code refusalCode(WriteRefusal r) { return {static_cast<int>(r), writeRefusals()}; }
inline bool refused(const Error& e, WriteRefusal r) { return e.code == refusalCode(r); }
// The refusal as an error, with its message; `detail` is added after a colon.
std::unexpected<Error> refusal(WriteRefusal r, const std::string& detail = {});

// What a writer expects to find at the name it writes: a write that finds
// something else is refused, and the store looks while it keeps other
// writers out.
struct WriteCheck {
  enum class Expect {
    anything,  // forced: whatever is there is replaced
    absent,    // no file: none was there when the text was read
    asRead,    // the file `read` (gone is allowed: it is written again)
  };
  Expect expect = Expect::anything;
  FileInfo read;
  // A rewrite in place with nowhere for a backup copy goes ahead all the same.
  bool withoutBackup = false;

  // Whether `now` (the file at the name, or the error that says it is not
  // there) is what was expected.
  Status against(const Result<FileInfo>& now) const;
};
struct FileTarget {
  FileId id;
  bool writable = true;
};

// What a write reports: the name to show, and the error if it failed.
struct [[nodiscard]] WriteResult {
  std::string name;
  Status status;
};

// A file read from its start to its end, a piece at a time.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Up to `n` bytes into `buf`; 0 at the end of the file.
  virtual Result<std::size_t> Read(char* buf, std::size_t n) = 0;
  // The size the file is expected to have: a hint only, 0 when not known.
  virtual std::size_t SizeHint() const = 0;
};

// Serves bytes already in memory, giving them back as they are read.
class BytesReader : public FileReader {
 public:
  explicit BytesReader(Bytes b) : bytes_(std::move(b)) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    const std::string_view rest = bytes_.view().substr(at_);
    n = std::min(n, rest.size());
    if (n > 0) std::memcpy(buf, rest.data(), n);
    at_ += n;
    bytes_.discard(at_);
    return n;
  }
  std::size_t SizeHint() const override { return bytes_.size(); }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // The whole file. An error for a missing file answers notFound().
  virtual Result<Bytes> ReadFile(const std::string& name) = 0;
  // The file opened for reading a piece at a time; errors as ReadFile's.
  // Unless a store has a better way, the whole file is read first.
  virtual Result<std::unique_ptr<FileReader>> OpenRead(const std::string& name) {
    auto b = ReadFile(name);
    if (!b) return std::unexpected(b.error());
    return std::make_unique<BytesReader>(std::move(*b));
  }
  virtual Result<FileInfo> Stat(const std::string& name) = 0;
  // The identity of an existing file and whether it may be written; errors as
  // Stat's. A store that cannot tell files apart answers an error, and names
  // are then compared as text.
  virtual Result<FileTarget> Identify(const std::string& /*name*/) {
    return std::unexpected(Error("files have no identity here"));
  }
  // Replaces the file's contents with every block of `data`. A store that
  // overrides it says `using Files::WriteFile;` to keep the one below.
  virtual WriteResult WriteFile(const std::string& name, ByteSource& data) = 0;
  // As WriteFile, when the file is what `check` expects. Unless a store has
  // a better way, it looks first and writes after.
  virtual WriteResult WriteChecked(const std::string& name, ByteSource& data, const WriteCheck& check) {
    if (check.expect != WriteCheck::Expect::anything)
      if (auto st = check.against(Stat(name)); !st) return {name, std::unexpected(st.error())};
    return WriteFile(name, data);
  }
  WriteResult WriteFile(const std::string& name, std::string_view data) {
    ViewSource s(data);
    return WriteFile(name, s);
  }
  // Adds every block of `data` at the end of the file, never replacing it: a
  // failed append cuts the file back to its old length. A file that is not
  // there is made only when `create` says so; otherwise the error answers
  // notFound().
  virtual WriteResult AppendFile(const std::string& name, ByteSource& /*data*/, bool /*create*/) {
    return {name, fail("files cannot be appended to here")};
  }

  // What file-name words need of the system. The home folder of `user`, or
  // of the user running the editor when `user` is empty.
  virtual Result<std::string> HomeFolder(const std::string& /*user*/) { return fail("no home folders here"); }
  // The existing names a wildcard pattern matches (*, ? and, where the system
  // has them, [...]), sorted; none when nothing matches. A backslash in the
  // pattern makes the next character literal.
  virtual Result<std::vector<std::string>> Glob(const std::string& /*pattern*/) {
    return std::vector<std::string>{};
  }
  // What the start-up commands need of the system. A file of start-up
  // commands is read only when it is a regular file that the user owns and
  // that neither its group nor others may write (where files have no such
  // owners, only when it is a regular file); otherwise the error says why in
  // a few words ("another user owns it"), and answers notFound() when there
  // is no such file. A store that cannot tell refuses every file.
  virtual Result<Bytes> ReadOwnFile(const std::string& /*name*/) { return fail("start-up files are not read here"); }
  // A variable of the editor's environment, when it is set.
  virtual std::optional<std::string> Variable(const std::string& /*name*/) { return std::nullopt; }

  // A folder's entries (not "." and ".."), for completing file names; a
  // link to a folder counts as a folder.
  struct FolderEntry {
    std::string name;
    bool folder = false;
  };
  virtual Result<std::vector<FolderEntry>> ListFolder(const std::string& /*folder*/) {
    return std::vector<FolderEntry>{};
  }

  // What the prompts' history needs: where its file is (none when the
  // system gives no place for it); the file read only when it is the
  // user's own regular file (the error answers notFound() when there is
  // none); and written whole through a file of its own that is renamed
  // over it, readable by the user only, in a folder made for the user only.
  virtual std::optional<std::string> HistoryPath() { return std::nullopt; }
  virtual Result<Bytes> ReadPrivateFile(const std::string& /*name*/) { return fail("no private files here"); }
  virtual Status WritePrivateFile(const std::string& /*name*/, std::string_view /*data*/) {
    return fail("no private files here");
  }

  // Whether a backslash separates folders in a name, as on Windows: a
  // backslash typed in a file-name word then quotes only a blank, % or #.
  virtual bool BackslashSeparates() const { return false; }
};

}  // namespace pembit

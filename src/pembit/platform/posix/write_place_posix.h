// Where a write lands, found without trusting the path: its directories
// walked one at a time and its links followed one by one, with the rule for
// links in shared sticky directories applied to each; the lock that keeps
// other editors out while a file is replaced; and the file systems whose
// files are kernel settings, not text.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

#include "pembit/core/error.h"
#include "pembit/core/stop.h"

namespace pembit::posix {

// Closes a descriptor on every way out.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// The directory a write lands in, held open, and the name in it.
struct WritePlace {
  OwnedFd dir;       // opened for path operations only: reading it needs no permission
  std::string base;  // one path element, never empty, ".", ".." or with a slash
  std::string path;  // the directory's path as walked, then base: for messages
  std::string dirPath() const { return path.substr(0, path.size() - base.size()); }
};

// Walks `name` (relative to the current directory) from the root. Links are
// followed, in every element; in a sticky directory that others may write,
// only a link of the user's own or of the directory's owner: anyone else could
// have planted it there to have the write land in a file of their choosing.
// `shown` names the file in errors.
Result<WritePlace> walkTo(const std::string& name, const std::string& shown);

// The text of the link open at `fd` (opened with O_PATH | O_NOFOLLOW).
Result<std::string> readLinkAt(int fd);

// Refuses a file (or, for a new file, the directory) on a file system whose
// files are the kernel's settings: proc, sysfs, cgroup, debugfs, efivarfs,
// securityfs, configfs, tracefs. Their writes take effect at once and cannot
// be undone, nor truncated.
Status ordinaryFileSystem(int fd, const std::string& shown);

// Takes the write lock of the file open at `fd`: exclusive when it is open
// for writing, shared when only for reading (a replacement by rename, which
// still keeps out a rewrite in place). Waits up to two seconds, looking at
// `stop` between tries. The lock lasts as long as the open file description,
// and keeps out only programs that take it too.
Status lockForWrite(int fd, bool forWriting, const StopRequest* stop);

// An error of the system, with its message.
std::unexpected<Error> sysFail(int e);

}  // namespace pembit::posix

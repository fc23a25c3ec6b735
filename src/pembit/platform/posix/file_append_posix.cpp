// Appending to a file («:w >> name»): the bytes go at the end of the file in
// place, and are flushed; a failure part-way cuts the file back to the
// length it had, so the file holds either all of them or none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pembit/platform/file_store.h"

namespace pembit {

namespace {

std::unexpected<Error> appendFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

// A link in a sticky directory that others may write is followed only when
// it belongs to the user or to the directory's owner: anyone else could
// have planted it to have the text land in a file of their choosing.
Status linkAllowed(const std::string& name) {
  struct stat lst{};
  if (::lstat(name.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return {};
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct stat dst{};
  if (::stat(dir.c_str(), &dst) != 0) return appendFail(errno);
  if ((dst.st_mode & S_ISVTX) && (dst.st_mode & S_IWOTH) && lst.st_uid != ::geteuid() &&
      lst.st_uid != dst.st_uid)
    return fail(name + " is a link that another user owns in a shared directory: not followed");
  return {};
}

// What making a block throws, and a request to stop between blocks, fail
// the append as an error does: the caller cuts the file back.
Status appendAll(int fd, ByteSource& src, const StopRequest* stop) {
  try {
    src.Restart();
    for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) {
      if (stop && stop->requested()) return stopped();
      while (!b.empty()) {
        const ssize_t n = ::write(fd, b.data(), b.size());
        if (n < 0) {
          if (errno == EINTR) continue;
          return appendFail(errno);
        }
        b.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  } catch (...) {
    return std::unexpected(thrownError());
  }
  if (::fsync(fd) != 0) return appendFail(errno);
  return {};
}

}  // namespace

WriteResult OSFiles::AppendFile(const std::string& name, ByteSource& data, bool create) {
  WriteResult res{name, {}};
  if (auto st = linkAllowed(name); !st) {
    res.status = st;
    return res;
  }
  // O_NONBLOCK: a named pipe is refused below, not waited on.
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    const int err = errno;
    res.status = err == ENXIO ? Status(fail(name + " is not a regular file")) : Status(appendFail(err));
    return res;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    res.status = appendFail(errno);
    return res;
  }
  if (!S_ISREG(st.st_mode)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a regular file never blocks anyway
  if (auto st2 = appendAll(fd, data, stop); !st2) {
    // Nothing of a failed append stays: the file is cut back.
    if (::ftruncate(fd, st.st_size) == 0) (void)::fsync(fd);  // best effort: the error below is what counts
    res.status = st2;
  }
  return res;
}

}  // namespace pembit

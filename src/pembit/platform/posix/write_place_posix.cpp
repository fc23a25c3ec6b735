/*
 * Turns a path into an open directory and a last name by keeping the elements still to walk in a
 * queue and opening each one relative to the directory reached so far. A link's text goes to the
 * front of that queue, so its elements pass the same checks as typed ones. The directory
 * descriptor and the printable path move together at each step. The file system check and the lock
 * work on a descriptor the caller already has, apart from the walk.
 */
#include "pembit/platform/posix/write_place_posix.h"

#include "pembit/core/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace pembit::posix {

void OwnedFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // With -1 stored, a second reset or the destructor cannot close a number the system has since
  // given to another file.
  fd_ = -1;
}

std::unexpected<Error> sysFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

namespace {

// The path elements of `p`, in order; "" where two slashes meet or at a
// final slash, which the walk takes as "a directory here".
std::deque<std::string> elements(const std::string& p) {
  std::deque<std::string> out;
  std::size_t at = p.starts_with('/') ? 1 : 0;
  // "<=" rather than "<" keeps the final slash visible: "/a//b/" gives "a", "", "b", "", and the
  // loop below leaves "a", "b", "". A bare "/" gives one empty element.
  while (at <= p.size()) {
    const std::size_t slash = p.find('/', at);
    const std::size_t end = slash == std::string::npos ? p.size() : slash;
    out.emplace_back(p.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  // Only the final empty element matters: the others are doubled slashes.
  for (std::size_t i = 0; i + 1 < out.size();)
    if (out[i].empty())
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  return out;
}

std::string joined(const std::string& dir, const std::string& base) {
  return dir == "/" ? "/" + base : dir + "/" + base;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/". Cutting the text is enough because the walk adds
// no link names to it.
std::string parentOf(const std::string& dir) {
  const std::size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// O_PATH yields a descriptor that serves as a starting point for openat and for fstat, but not for
// reading. With O_NOFOLLOW in `flags` a link itself is opened, not its target.
Result<OwnedFd> openPath(int at, const char* name, int flags) {
  int fd;
  do fd = ::openat(at, name, O_PATH | O_CLOEXEC | flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return sysFail(errno);
  return OwnedFd(fd);
}

Result<std::string> currentDir() {
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return sysFail(errno);
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Whether a link owned by `owner` in the directory `dir` may be followed.
Result<bool> mayFollow(int dir, uid_t owner) {
  struct stat dst {};
  if (::fstat(dir, &dst) != 0) return sysFail(errno);
  // Both bits are needed: without the sticky bit, or where others cannot write, links are followed
  // whoever owns them.
  const bool shared = (dst.st_mode & S_ISVTX) && (dst.st_mode & S_IWOTH);
  return !shared || owner == ::geteuid() || owner == dst.st_uid;
}

}  // namespace

Result<std::string> readLinkAt(int fd) {
  // A link's size as stat tells it may be wrong (some file systems say 0),
  // and the link may be another by the time it is read: a result that fills
  // the buffer may have been cut, so it is read again into more room.
  std::string to(256, '\0');
  for (;;) {
    // The empty name reads the very link `fd` holds, the one whose owner was checked, even if its
    // name now leads elsewhere.
    const ssize_t n = ::readlinkat(fd, "", to.data(), to.size());
    if (n < 0) return sysFail(errno);
    if (static_cast<std::size_t>(n) < to.size()) {
      to.resize(static_cast<std::size_t>(n));
      return to;
    }
    // With a PATH_MAX of 4096 the bound is 65536: the buffer doubles from 256 up to 131072, and a
    // link that fills even that is refused.
    if (to.size() > PATH_MAX * 16) return sysFail(ENAMETOOLONG);
    to.resize(to.size() * 2);
  }
}

Result<WritePlace> walkTo(const std::string& name, const std::string& shown) {
  if (name.empty()) return sysFail(ENOENT);
  std::string at = "/";
  std::deque<std::string> rest;
  if (name.starts_with('/')) {
    rest = elements(name);
  } else {
    auto cwd = currentDir();
    if (!cwd) return std::unexpected(cwd.error());
    // The current directory is walked from the root too, so a relative name gets the same link
    // checks and an absolute path for messages.
    rest = elements(*cwd);
    for (std::string& e : elements(name)) rest.push_back(std::move(e));
  }
  auto dir = openPath(AT_FDCWD, "/", O_DIRECTORY);
  if (!dir) return std::unexpected(dir.error());
  int links = 0;
  while (!rest.empty()) {
    std::string e = std::move(rest.front());
    rest.pop_front();
    // Taken after the pop. A link in last place refills the queue, so the last element of its
    // target becomes the last one instead.
    const bool last = rest.empty();
    if (e.empty() || e == "." || e == "..") {
      // "dir/", "dir/." and "dir/.." can only name a directory.
      if (last) return fail(shown + " is not a regular file");
      if (e == "..") {
        // Asked of the open directory, so after a link this is the parent of the link's target,
        // not of the place the link stood in. At the root it stays at the root.
        auto up = openPath(dir->get(), "..", O_DIRECTORY);
        if (!up) return std::unexpected(up.error());
        *dir = std::move(*up);
        at = parentOf(at);
      }
      continue;
    }
    auto f = openPath(dir->get(), e.c_str(), O_NOFOLLOW);
    if (!f) {
      // Only the last element may be missing: that is a new file. For a dangling link this is the
      // target's name, so the write creates the target and the link stays.
      if (last && f.error().notFound()) return WritePlace{std::move(*dir), e, joined(at, e)};
      return std::unexpected(f.error());
    }
    struct stat st {};
    if (::fstat(f->get(), &st) != 0) return sysFail(errno);
    if (S_ISLNK(st.st_mode)) {
      // Counted over the whole walk, not per element: the 41st link fails, which ends a loop of
      // links.
      if (++links > 40) return sysFail(ELOOP);
      auto may = mayFollow(dir->get(), st.st_uid);
      if (!may) return std::unexpected(may.error());
      if (!*may)
        return fail(last ? shown + " is a link that another user owns in a shared directory: not followed"
                         : shown + " leads through " + joined(at, e) +
                               ", a link that another user owns in a shared directory: not followed");
      auto to = readLinkAt(f->get());
      if (!to) return std::unexpected(to.error());
      if (to->empty()) return sysFail(ENOENT);
      auto more = elements(*to);
      // With "f" still to come, a link to "x/y" makes the queue "x", "y", "f".
      rest.insert(rest.begin(), more.begin(), more.end());
      // A relative target goes on from the directory that holds the link, which `dir` still is; an
      // absolute one starts again at the root.
      if (to->starts_with('/')) {
        auto root = openPath(AT_FDCWD, "/", O_DIRECTORY);
        if (!root) return std::unexpected(root.error());
        *dir = std::move(*root);
        at = "/";
      }
      continue;
    }
    // Returned whatever its type, a directory or a device included; only links have been resolved
    // by now.
    if (last) return WritePlace{std::move(*dir), e, joined(at, e)};
    if (!S_ISDIR(st.st_mode)) return sysFail(ENOTDIR);
    *dir = std::move(*f);
    at = joined(at, e);
  }
  return fail(shown + " is not a regular file");
}

Status ordinaryFileSystem(int fd, const std::string& shown) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return {};  // nothing known: as any file
  const char* kind = nullptr;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC: kind = "proc"; break;
    case SYSFS_MAGIC: kind = "sysfs"; break;
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC: kind = "cgroup"; break;
    case DEBUGFS_MAGIC: kind = "debugfs"; break;
    case EFIVARFS_MAGIC: kind = "efivarfs"; break;
    case SECURITYFS_MAGIC: kind = "securityfs"; break;
    case 0x62656570: kind = "configfs"; break;  // CONFIGFS_MAGIC, not in every header
    case TRACEFS_MAGIC: kind = "tracefs"; break;
    default: return {};
  }
  return fail(shown + " is on " + kind + ", where files are the kernel's settings: not a regular file");
}

Status lockForWrite(int fd, bool forWriting, const StopRequest* stop) {
  using namespace std::chrono_literals;
  // Zero start and length cover the whole file, however far it grows, and F_OFD_SETLK demands a
  // zero l_pid.
  struct flock lk {};
  // The system refuses an exclusive lock on a descriptor not open for writing.
  lk.l_type = forWriting ? F_WRLCK : F_RDLCK;
  lk.l_whence = SEEK_SET;
  const auto until = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    // Tried before `stop` and the deadline are looked at, so a free lock is taken at once.
    if (::fcntl(fd, F_OFD_SETLK, &lk) == 0) return {};
    // A file system without such locks has no writer to wait for.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return {};
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return sysFail(errno);
    if (stop && stop->requested()) return stopped();
    if (std::chrono::steady_clock::now() >= until) return refusal(WriteRefusal::busy, "try again when it has finished");
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace pembit::posix

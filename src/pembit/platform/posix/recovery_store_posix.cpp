#include "pembit/platform/recovery_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "pembit/text/text.h"

namespace pembit {

namespace {

std::unexpected<Error> osFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int closeNow() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string octal(mode_t m) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m & 07777));
  return buf;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the missing folders of `dir`, each with mode 0700, but never one
// inside a folder of another user (root with another user's HOME would
// leave that user a cache that is not theirs).
Status makeDirs(const std::string& dir) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      if (errno != ENOENT) return osFail(errno);
      const std::string parent = parentOf(part);
      struct stat up {};
      if (::stat(parent.c_str(), &up) != 0) return osFail(errno);
      if (up.st_uid != ::geteuid())
        return fail(quote(parent) + " belongs to another user, so no folder for recovery copies is made in it");
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return osFail(errno);
    }
    if (at == std::string::npos) break;
  }
  return {};
}

// The recovery directory, opened without following a link, when it is the
// user's own and closed to everyone else; a missing one answers notFound().
Result<Fd> openDir(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return fail("the recovery directory " + quote(dir) + " is not a directory");
    return osFail(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return osFail(errno);
  if (st.st_uid != ::geteuid())
    return fail("the recovery directory " + quote(dir) +
                " belongs to another user: no recovery copies are kept there");
  if ((st.st_mode & 077) != 0)
    return fail("the recovery directory " + quote(dir) + " is open to other users (mode " +
                octal(st.st_mode) + "): recovery copies are kept only with mode 0700");
  return fd;
}

CopyStamp stampOf(const struct stat& st) {
  return CopyStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   std::chrono::sys_time<std::chrono::nanoseconds>(
                       std::chrono::seconds(st.st_mtim.tv_sec) +
                       std::chrono::nanoseconds(st.st_mtim.tv_nsec))};
}

// An entry the user's own store may have made: a plain file of the user's.
Status plainFile(const struct stat& st, const std::string& base) {
  if (!S_ISREG(st.st_mode)) return fail(quote(base) + " in the recovery directory is not a regular file");
  if (st.st_uid != ::geteuid()) return fail(quote(base) + " in the recovery directory belongs to another user");
  return {};
}

// Reads the plain file `base` of the directory, at most `limit` bytes: a
// link is not followed, and a pipe or a device is neither waited for nor read.
Result<std::string> readPlain(int dir, const std::string& base, std::size_t limit) {
  Fd fd(::openat(dir, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return fail(quote(base) + " in the recovery directory is not a regular file");
    return osFail(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return osFail(errno);
  if (auto ok = plainFile(st, base); !ok) return std::unexpected(ok.error());
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > limit) return fail(quote(base) + " in the recovery directory is too large");
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.get(), out.data() + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osFail(errno);
    }
    if (n == 0) break;  // shortened meanwhile: what is there
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// Writes every block of `data` as the plain file `base` of the directory,
// replaced whole through a temporary file and a rename; the stamp of the file
// written. What making a block throws goes on, after the temporary file.
Result<CopyStamp> writePlain(int dir, const std::string& base, ByteSource& data) {
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int raw = -1;
  for (int tries = 0; raw < 0 && tries < 100; ++tries) {
    tmp = "." + base + ".pembit-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    raw = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) return osFail(errno);
  }
  if (raw < 0) return osFail(EEXIST);
  Fd fd(raw);
  bool keep = false;
  struct Cleanup {
    int dir;
    const std::string& name;
    const bool& keep;
    ~Cleanup() {
      if (!keep) ::unlinkat(dir, name.c_str(), 0);
    }
  } cleanup{dir, tmp, keep};
  data.Restart();
  for (std::string_view block = data.Next(); !block.empty(); block = data.Next()) {
    for (std::string_view rest = block; !rest.empty();) {
      const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return osFail(errno);
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::fsync(fd.get()) != 0) return osFail(errno);
  if (::fchmod(fd.get(), 0600) != 0) return osFail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return osFail(errno);
  if (fd.closeNow() != 0) return osFail(errno);
  if (::renameat(dir, tmp.c_str(), dir, base.c_str()) != 0) return osFail(errno);
  keep = true;
  (void)::fsync(dir);  // best effort: the file itself is already safe and renamed
  return stampOf(st);
}

// Writes the path file again when another editor, removing its own copy,
// took it away while this copy was written: it looks for a copy only after
// the path is gone, and this one looks for the path only after its copy is
// there, so one of the two sees the other.
void keepPath(int dir, const std::string& pathFile, const std::string& absName) {
  struct stat st {};
  if (::fstatat(dir, pathFile.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
  ViewSource path(absName);
  (void)writePlain(dir, pathFile, path);  // the next copy tries again
}

// A name of this editor's own in the directory, which listings skip.
std::string asideName(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return "." + base + ".pembit-gone-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Removes the entry `base`, when it is the copy of stamp `only` (any, without
// one) and, with `unless`, while no entry of that name is there. The entry is
// first renamed to a name of this editor's own and looked at through its
// descriptor, so that another editor's entry renamed there meanwhile is never
// the one removed: it is put back. Answers whether it went (or was not there).
Result<bool> takeAway(int dir, const std::string& base, std::optional<CopyStamp> only,
                      const std::string& unless = {}) {
  const std::string aside = asideName(base);
  if (::renameat(dir, base.c_str(), dir, aside.c_str()) != 0) {
    if (errno == ENOENT) return true;
    return osFail(errno);
  }
  bool ours = true;
  if (only) {
    Fd f(::openat(dir, aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    ours = f.get() >= 0 && ::fstat(f.get(), &st) == 0 && plainFile(st, base) && stampOf(st) == *only;
  }
  if (ours && !unless.empty()) {
    struct stat st {};
    ours = ::fstatat(dir, unless.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
  }
  if (!ours) {
    // Put back, unless a newer one took the name meanwhile: that one stays.
    if (::renameat2(dir, aside.c_str(), dir, base.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno == EINVAL || errno == ENOSYS))
      (void)::linkat(dir, aside.c_str(), dir, base.c_str(), 0);  // fails only where a newer one is
    (void)::unlinkat(dir, aside.c_str(), 0);  // gone when put back; else older than the one there now
    return false;
  }
  if (::unlinkat(dir, aside.c_str(), 0) != 0) return osFail(errno);
  return true;
}

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The paths file's size is far below this; more is not a path.
constexpr std::size_t kPathLimit = 64 * 1024;

}  // namespace

std::string recoveryBase(std::string_view absName) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(absName.data(), absName.size(), digest, &len, EVP_sha256(), nullptr))
    std::abort();
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<std::string> OSStore::recoveryDir() const {
  if (!RecoveryDir.empty()) return RecoveryDir;
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    cache = std::string(home) + "/.cache";
  else
    return fail("neither $XDG_CACHE_HOME nor $HOME is an absolute directory");
  return cache + "/pembit/recovery";
}

Result<OSStore::recoveryPaths> OSStore::recoveryPath(const std::string& name,
                                                     CopySlot slot) const {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // Only lexical: links are not resolved, so the name is the one the user edits.
  const std::filesystem::path abs = std::filesystem::absolute(name, ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
  recoveryPaths p;
  p.absName = abs.lexically_normal().string();
  const std::string base =
      *dir + "/" + recoveryBase(p.absName) + (slot == CopySlot::second ? "-2" : "");
  p.copy = base + ".kqr";
  p.pathFile = base + ".path";
  return p;
}

Result<CopyStamp> OSStore::SaveRecovery(const std::string& name, ByteSource& data, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  const std::string dir = *recoveryDir();
  if (auto st = makeDirs(dir); !st) return std::unexpected(st.error());
  auto fd = openDir(dir);
  if (!fd) return std::unexpected(fd.error());
  ViewSource path(p->absName);
  if (auto st = writePlain(fd->get(), baseName(p->pathFile), path); !st) return std::unexpected(st.error());
  auto stamp = writePlain(fd->get(), baseName(p->copy), data);
  if (stamp) keepPath(fd->get(), baseName(p->pathFile), p->absName);
  return stamp;
}

Result<std::string> OSStore::backupDir() {
  auto dir = recoveryDir();
  if (!dir) return dir;
  if (auto st = makeDirs(*dir); !st) return std::unexpected(st.error());
  return dir;
}

Result<Bytes> OSStore::LoadRecovery(const std::string& name, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  auto fd = openDir(*recoveryDir());
  if (!fd) return std::unexpected(fd.error());
  auto text = readPlain(fd->get(), baseName(p->copy), static_cast<std::size_t>(PTRDIFF_MAX));
  if (!text) return std::unexpected(text.error());
  return Bytes(std::move(*text));
}

Result<std::optional<CopyStamp>> OSStore::StatRecovery(const std::string& name, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  auto fd = openDir(*recoveryDir());
  if (!fd) {
    if (fd.error().notFound()) return std::optional<CopyStamp>();
    return std::unexpected(fd.error());
  }
  const std::string base = baseName(p->copy);
  struct stat st {};
  if (::fstatat(fd->get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<CopyStamp>();
    return osFail(errno);
  }
  if (auto ok = plainFile(st, base); !ok) return std::unexpected(ok.error());
  return std::optional(stampOf(st));
}

Status OSStore::RemoveRecovery(const std::string& name, CopySlot slot,
                               std::optional<CopyStamp> only) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  auto fd = openDir(*recoveryDir());
  if (!fd) return fd.error().notFound() ? Status{} : Status(std::unexpected(fd.error()));
  const std::string copy = baseName(p->copy);
  if (auto st = takeAway(fd->get(), copy, only); !st || !*st)
    return st ? Status{} : Status(std::unexpected(st.error()));
  // Without its copy the path is never listed; but another editor's copy may
  // have come meanwhile, and its path stays with it.
  (void)takeAway(fd->get(), baseName(p->pathFile), std::nullopt, copy);  // a path left over is never listed
  return {};
}

Result<std::vector<OSStore::RecoveryFile>> OSStore::RecoveryFiles() {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  auto fd = openDir(*dir);
  if (!fd) {
    if (fd.error().notFound()) return std::vector<RecoveryFile>{};
    return std::unexpected(fd.error());
  }
  const int listed = ::dup(fd->get());
  if (listed < 0) return osFail(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(listed), ::closedir);
  if (!d) {
    ::close(listed);
    return osFail(errno);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* ent = ::readdir(d.get())) names.emplace_back(ent->d_name);
  if (errno != 0) return osFail(errno);
  std::ranges::sort(names);
  std::vector<RecoveryFile> out;
  for (const std::string& n : names) {
    if (!n.ends_with(".path") || n.starts_with(".")) continue;
    const std::string base = n.substr(0, n.size() - 5);
    struct stat st {};
    if (::fstatat(fd->get(), (base + ".kqr").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !plainFile(st, base + ".kqr"))
      continue;
    auto path = readPlain(fd->get(), n, kPathLimit);
    if (!path) continue;
    out.push_back(RecoveryFile{std::move(*path),
                               base.ends_with("-2") ? CopySlot::second : CopySlot::first});
  }
  return out;
}

}  // namespace pembit

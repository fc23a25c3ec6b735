#include "pembit/platform/file_store.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "pembit/platform/sidename.h"
#include "pembit/text/line.h"

namespace pembit {

namespace {

Error osError(int e) { return Error(std::strerror(e), std::error_code(e, std::generic_category())); }
std::unexpected<Error> osFail(int e) { return std::unexpected(osError(e)); }

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int closeNow() {
    const int r = ::close(fd);
    fd = -1;
    return r;
  }
};

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return osFail(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Has the system start writing `n` bytes at `at` to the disk, without waiting:
// the disk then works while the next block is made, and the flush at the end
// has less left to wait for.
void startWriteback([[maybe_unused]] int fd, [[maybe_unused]] std::size_t at, [[maybe_unused]] std::size_t n) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);  // advice only
#endif
}

// Writes every block of `src` from its start; answers the bytes written.
Result<std::size_t> writeAll(int fd, ByteSource& src) {
  src.Restart();
  std::size_t total = 0;
  for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) {
    if (auto st = writeAll(fd, b); !st) return std::unexpected(st.error());
    startWriteback(fd, total, b.size());
    total += b.size();
  }
  return total;
}

constexpr std::size_t kHuge = std::size_t{2} << 20;

// Large buffers are filled much faster in huge pages: far fewer page faults.
void adviseHugePages(char* p, std::size_t n) {
  if (n < kHuge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
}

std::string absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Anonymous memory aligned to a huge page and advised to use huge pages, so a
// large buffer is filled with far fewer page faults.
void* mapHuge(std::size_t bytes) {
  void* raw = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + bytes + kHuge;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  adviseHugePages(reinterpret_cast<char*>(aligned), bytes);
  return reinterpret_cast<void*>(aligned);
}

// Line blocks: a block of n bytes is aligned to n.
void* hugeBlock(std::size_t bytes) {
  if (bytes < kHuge) return ::operator new(bytes, std::align_val_t(bytes));
  void* p = mapHuge(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void releaseHugeBlock(void* p, std::size_t bytes) {
  if (bytes < kHuge)
    ::operator delete(p, std::align_val_t(bytes));
  else
    ::munmap(p, bytes);
}

// A huge page is resident whole: the end of the last block a load fills would
// otherwise take memory no line uses.
void trimHugeBlock(void* p, std::size_t bytes, std::size_t used) {
  constexpr std::size_t kWorthIt = std::size_t{64} << 10;
  if (bytes < kHuge || bytes - used < kWorthIt) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t from = (used + page - 1) / page * page;
  auto* base = static_cast<char*>(p);
  // Advice only. Without the first, the system could make it one huge page again.
  (void)::madvise(base, bytes, MADV_NOHUGEPAGE);
  (void)::madvise(base + from, bytes - from, MADV_DONTNEED);
}

// A large file's bytes in mapped memory, given back a piece at a time as the
// decoder reports its progress.
class MappedBytes : public Bytes::Storage {
 public:
  MappedBytes(char* base, std::size_t len) : base_(base), len_(len) {}
  ~MappedBytes() override { ::munmap(base_, len_); }
  void discard(std::size_t upTo) override {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t to = std::min(upTo, len_) / page * page;
    if (to > done_) (void)::madvise(base_ + done_, to - done_, MADV_DONTNEED);  // advice only
    done_ = std::max(done_, to);
  }

 private:
  char* base_;
  std::size_t len_;
  std::size_t done_ = 0;
};

// A pipe or a device (`special`, opened without blocking) is read only once
// poll says it has bytes or has ended: a named pipe that no program has
// opened yet reads as ended, and one nobody writes to would wait for ever.
// The wait goes in short steps, so that a request to end is seen.
Status awaitBytes(int fd, const StopRequest* stop) {
  for (;;) {
    if (stop && stop->requested()) return stopped();
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r > 0) return {};
    if (r < 0 && errno != EINTR) return osFail(errno);
  }
}

// Reads until the buffer is full or the file ends; returns the bytes read.
Result<std::size_t> readInto(int fd, char* buf, std::size_t n, bool special = false,
                             const StopRequest* stop = nullptr) {
  std::size_t got = 0;
  while (got < n) {
    if (special)
      if (auto st = awaitBytes(fd, stop); !st) return std::unexpected(st.error());
    const ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0) {
      if (errno == EINTR || (special && errno == EAGAIN)) continue;
      return osFail(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// Reads the rest of a file into a string that already holds its start;
// `hint` is the size the file is expected to have.
Result<Bytes> readRest(int fd, std::string out, std::size_t hint, bool special = false,
                       const StopRequest* stop = nullptr) {
  std::size_t got = out.size();
  std::size_t cap = std::max({got * 2, hint + 1, std::size_t{65536}});
  for (;;) {
    std::optional<Error> failure;
    bool done = false;
    // Read straight into the string's storage, without filling it first.
    out.resize_and_overwrite(cap, [&](char* buf, std::size_t n) {
      if (got == 0) adviseHugePages(buf, n);
      auto r = readInto(fd, buf + got, n - got, special, stop);
      if (!r) {
        failure = r.error();
        return got;
      }
      got += *r;
      done = got < n;
      return got;
    });
    if (failure) return std::unexpected(*failure);
    if (done) return Bytes(std::move(out));
    cap *= 2;
  }
}
}  // namespace

void useHugePagesForLines() {
  LineArena::setBlockSource({hugeBlock, releaseHugeBlock, trimHugeBlock});
}

Result<Bytes> OSFiles::ReadFile(const std::string& name) {
  int raw;
  // Without O_NONBLOCK, opening a named pipe waits for a writer, out of
  // reach of any request to end.
  do raw = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return osFail(errno);
  Fd fd(raw);
  struct stat st{};
  if (::fstat(fd.fd, &st) != 0) return osFail(errno);
  if (S_ISDIR(st.st_mode)) return osFail(EISDIR);
  if (!S_ISREG(st.st_mode)) return readRest(fd.fd, {}, 0, true, stop);
  // A file's reads never wait: back to ordinary reads.
  (void)::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
  // A large file goes to memory that can be given back while it is decoded.
  constexpr std::size_t kMapFrom = std::size_t{8} << 20;
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) >= kMapFrom) {
    // One byte of room tells whether the file grew since fstat.
    const std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    if (auto* base = static_cast<char*>(mapHuge(room))) {
      auto storage = std::make_unique<MappedBytes>(base, room);
      auto got = readInto(fd.fd, base, room);
      if (!got) return std::unexpected(got.error());
      if (*got < room) return Bytes(base, *got, std::move(storage));
      // It grew: go on in a string, which can grow with it.
      std::string out(base, *got);
      storage.reset();
      return readRest(fd.fd, std::move(out), 0);
    }
  }
  // The size is a hint only: files can grow.
  return readRest(fd.fd, {}, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
}

namespace {
// A pipe or a device (`special`) is read as readInto reads it.
class FdReader : public FileReader {
 public:
  FdReader(int fd, std::size_t hint, bool special, const StopRequest* stop)
      : fd_(fd), hint_(hint), special_(special), stop_(stop) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    for (;;) {
      if (special_)
        if (auto st = awaitBytes(fd_.fd, stop_); !st) return std::unexpected(st.error());
      const ssize_t r = ::read(fd_.fd, buf, n);
      if (r >= 0) return static_cast<std::size_t>(r);
      if (errno != EINTR && !(special_ && errno == EAGAIN)) return osFail(errno);
    }
  }
  std::size_t SizeHint() const override { return hint_; }

 private:
  Fd fd_;
  std::size_t hint_;
  bool special_;
  const StopRequest* stop_;
};
}  // namespace

Result<std::unique_ptr<FileReader>> OSFiles::OpenRead(const std::string& name) {
  int raw;
  // As in ReadFile: a named pipe's open must not wait for a writer.
  do raw = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return osFail(errno);
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return osFail(errno);
  if (S_ISDIR(st.st_mode)) return osFail(EISDIR);
  const bool special = !S_ISREG(st.st_mode);
  std::size_t hint = 0;
  if (!special) {
    (void)::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    hint = static_cast<std::size_t>(st.st_size);
    (void)::posix_fadvise(fd.fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only: a longer read-ahead
  }
  return std::make_unique<FdReader>(std::exchange(fd.fd, -1), hint, special, stop);
}

Result<FileInfo> OSFiles::Stat(const std::string& name) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return osFail(errno);
  FileInfo fi;
  fi.Size = st.st_size;
  fi.ModTime = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return fi;
}

Result<FileTarget> OSFiles::Identify(const std::string& name) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return osFail(errno);
  FileTarget t;
  t.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  t.writable = ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
  return t;
}

Result<std::string> OSFiles::backupDir() {
  if (RecoveryDir.empty()) return fail("no directory for a backup copy");
  return RecoveryDir;
}

namespace {

// A path's directory (with its final slash, or "" for the current one) and
// its last element.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string dirOf(const std::string& dir) { return dir.empty() ? "." : dir; }

// Letters and digits from the system's random source: 12 of them carry about
// 71 bits, which nobody guesses in advance.
std::string randomPart() {
  static constexpr char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[12];
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's random source never fails once it is ready
    }
    got += static_cast<std::size_t>(n);
  }
  std::string s;
  for (unsigned char c : raw) s += chars[c % 62];
  return s;
}

// A file of ours beside `base` in `dir`, named by sideName to fit the
// directory's name limit, created with O_EXCL so that nothing planted there
// is opened.
struct SideFile {
  std::string path;
  int fd = -1;
};
Result<SideFile> createBeside(const std::string& dir, const std::string& base, std::string_view kind,
                              mode_t mode) {
  std::int64_t max = ::pathconf(dirOf(dir).c_str(), _PC_NAME_MAX);
  if (max <= 0) max = NAME_MAX;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string p =
        dir + sideName(base, kind, randomPart(), static_cast<std::size_t>(max), NameUnits::bytes);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return SideFile{p, fd};
    if (errno != EEXIST) return osFail(errno);
  }
  return osFail(EEXIST);
}

void syncDir(const std::string& dir) {
  if (int dfd = ::open(dirOf(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    (void)::fsync(dfd);  // best effort: the file itself is already safe
    ::close(dfd);
  }
}

// Follows the links at `abs` to the file a write should change, creating
// nothing. In a sticky directory that others may write, a link is followed
// only when it belongs to the user or to the directory's owner: anyone else
// could have planted it there to have the write land in a file of their
// choosing. Links in the directories above are resolved too.
Result<std::string> writeTarget(const std::string& abs, const std::string& shown) {
  std::string p = abs;
  for (int hops = 0;; ++hops) {
    struct stat lst{};
    if (::lstat(p.c_str(), &lst) != 0) {
      if (errno == ENOENT) break;
      return osFail(errno);
    }
    if (!S_ISLNK(lst.st_mode)) break;
    if (hops >= 40) return osFail(ELOOP);
    const auto [dir, base] = splitPath(p);
    struct stat dst{};
    if (::stat(dirOf(dir).c_str(), &dst) != 0) return osFail(errno);
    if ((dst.st_mode & S_ISVTX) && (dst.st_mode & S_IWOTH) && lst.st_uid != ::geteuid() &&
        lst.st_uid != dst.st_uid)
      return fail(shown + " is a link that another user owns in a shared directory: not followed");
    std::string to(static_cast<std::size_t>(lst.st_size > 0 ? lst.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
    if (n < 0) return osFail(errno);
    to.resize(static_cast<std::size_t>(n));
    p = !to.empty() && to[0] == '/' ? to : dir + to;
  }
  auto [dir, base] = splitPath(p);
  if (char* real = ::realpath(dirOf(dir).c_str(), nullptr)) {
    const std::string d = real;
    std::free(real);
    return (d == "/" ? d : d + "/") + base;
  }
  return p;
}

bool inGroup(gid_t g) {
  if (g == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> gs(static_cast<std::size_t>(n));
  const int m = ::getgroups(n, gs.data());
  return m > 0 && std::find(gs.begin(), gs.begin() + m, g) != gs.begin() + m;
}

// Whether a new file of ours can be given the old one's owner and group.
bool mayKeepOwner(const struct stat& st) {
  if (::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && inGroup(st.st_gid);
}

// Gives `fd` the extended attributes of `from` (ACLs are among them).
// Answers false when one cannot be given.
bool copyXattrs(const std::string& from, int fd) {
  ssize_t n = ::llistxattr(from.c_str(), nullptr, 0);
  if (n < 0) return errno == ENOTSUP;  // a file system without them has none to lose
  if (n == 0) return true;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = ::llistxattr(from.c_str(), names.data(), names.size());
  if (n < 0) return false;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t at = 0; at < names.size();) {
    const char* key = names.c_str() + at;
    at += std::strlen(key) + 1;
    const ssize_t len = ::lgetxattr(from.c_str(), key, nullptr, 0);
    if (len < 0) return false;
    std::string value(static_cast<std::size_t>(len), '\0');
    const ssize_t got = ::lgetxattr(from.c_str(), key, value.data(), value.size());
    if (got < 0) return false;
    if (::fsetxattr(fd, key, value.data(), static_cast<std::size_t>(got), 0) != 0) return false;
  }
  return true;
}

// What a replacement keeps of the file it replaces.
enum class Loss {
  refuse,  // answer `lossy` instead of replacing when something would be lost
  accept,  // replace all the same (the file itself cannot be written)
};
enum class Renamed { done, lossy };

// Writes `data` to a new file beside `path` and renames it over `path`. With
// `old`, the new file takes its owner, group, whole mode and extended
// attributes; without, it is a new file of mode `perm`, or of 0666 less the
// umask when `perm` is absent.
Result<Renamed> renameOver(const std::string& path, ByteSource& data, const struct stat* old,
                           std::optional<mode_t> perm, Loss loss) {
  const auto [dir, base] = splitPath(path);
  // A replacement is private until it has the old file's mode: its contents
  // are no one else's business while it is written.
  auto side = createBeside(dir, base, "pembit", old || perm ? 0600 : 0666);
  if (!side) return std::unexpected(side.error());
  Fd fd(side->fd);
  bool keep = false;
  struct Cleanup {
    const std::string& name;
    bool& keep;
    ~Cleanup() {
      if (!keep) ::unlink(name.c_str());
    }
  } cleanup{side->path, keep};

  if (auto n = writeAll(fd.fd, data); !n) return std::unexpected(n.error());
  if (old) {
    bool kept = true;
    struct stat now{};
    if (::fstat(fd.fd, &now) != 0) return osFail(errno);
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        ::fchown(fd.fd, old->st_uid, old->st_gid) != 0)
      kept = false;
    if (!copyXattrs(path, fd.fd)) kept = false;
    // After the owner: a change of owner clears setuid and setgid.
    const mode_t want = old->st_mode & 07777;
    if (::fchmod(fd.fd, kept ? want : want & 0777) != 0) return osFail(errno);
    // The system drops setgid quietly for a group the user is not in.
    if (kept && (::fstat(fd.fd, &now) != 0 || (now.st_mode & 07777) != want)) kept = false;
    if (!kept && loss == Loss::refuse) return Renamed::lossy;
  } else if (perm && ::fchmod(fd.fd, *perm) != 0) {
    return osFail(errno);
  }
  if (::fsync(fd.fd) != 0) return osFail(errno);
  if (fd.closeNow() != 0) return osFail(errno);
  if (::rename(side->path.c_str(), path.c_str()) != 0) {
    // A bind-mounted file or one on another file system can only be rewritten.
    if (old && loss == Loss::refuse && (errno == EBUSY || errno == EXDEV)) return Renamed::lossy;
    return osFail(errno);
  }
  keep = true;
  // Flush the directory too, so that the rename survives a power cut.
  syncDir(dir);
  return Renamed::done;
}

Status pwriteAll(int fd, std::string_view data, off_t at = 0) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osFail(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return {};
}

// Writes every block of `src` from the file's start; answers the bytes written.
Result<std::size_t> pwriteAll(int fd, ByteSource& src) {
  src.Restart();
  std::size_t total = 0;
  for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) {
    if (auto st = pwriteAll(fd, b, static_cast<off_t>(total)); !st) return std::unexpected(st.error());
    startWriteback(fd, total, b.size());
    total += b.size();
  }
  return total;
}

// Writes `data` over the file itself, when a rename would lose its links, its
// owner or its place. A backup copy is flushed first, beside the file or in
// `spare` when the file's directory takes no new files; it is removed once
// the new contents are safe, and named in the error when they are not.
Status rewriteInPlace(const std::string& path, const struct stat& st, ByteSource& data,
                      const std::function<Result<std::string>()>& spare) {
  int raw;
  do raw = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return osFail(errno);
  Fd fd(raw);
  struct stat now{};
  if (::fstat(fd.fd, &now) != 0) return osFail(errno);
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return osFail(EAGAIN);  // swapped under us
  auto old = readRest(fd.fd, {}, static_cast<std::size_t>(now.st_size));
  if (!old) return std::unexpected(old.error());

  auto [dir, base] = splitPath(path);
  if (::faccessat(AT_FDCWD, dirOf(dir).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    auto d = spare();
    if (!d) return std::unexpected(d.error());
    dir = *d + "/";
  }
  auto side = createBeside(dir, base, "pembit-backup", 0600);
  if (!side) return std::unexpected(side.error());
  {
    Fd bfd(side->fd);
    Status st2 = writeAll(bfd.fd, old->view());
    if (st2 && ::fsync(bfd.fd) != 0) st2 = osFail(errno);
    if (st2 && bfd.closeNow() != 0) st2 = osFail(errno);
    if (!st2) {
      ::unlink(side->path.c_str());
      return st2;
    }
    syncDir(dir);
  }

  // Over the old bytes first, then cut to length: a new text no longer than
  // the old one needs no new room on the disk.
  const Result<std::size_t> wrote = pwriteAll(fd.fd, data);
  Status done = wrote ? Status{} : Status(std::unexpected(wrote.error()));
  if (done && ::ftruncate(fd.fd, static_cast<off_t>(*wrote)) != 0) done = osFail(errno);
  if (done && ::fsync(fd.fd) != 0) done = osFail(errno);
  if (!done) {
    // Put the old text back if the system lets us; the backup stays either way.
    if (pwriteAll(fd.fd, old->view()) && ::ftruncate(fd.fd, static_cast<off_t>(old->size())) == 0)
      (void)::fsync(fd.fd);  // best effort: the backup holds the old text
    const Error& e = done.error();
    return std::unexpected(Error(e.message + " (the old contents are kept in " + side->path + ")", e.code));
  }
  ::unlink(side->path.c_str());
  return {};
}

}  // namespace

WriteResult OSFiles::WriteFile(const std::string& name, ByteSource& data) {
  WriteResult res{name, {}};
  const std::string abs = absolute(name);
  if (abs.empty()) {
    res.status = osFail(errno);
    return res;
  }
  // Through a link, the file it points to is written and the link stays.
  auto path = writeTarget(abs, name);
  if (!path) {
    res.status = std::unexpected(path.error());
    return res;
  }
  struct stat st{};
  if (::stat(path->c_str(), &st) != 0) {
    if (errno != ENOENT) {
      res.status = osFail(errno);
      return res;
    }
    // A new file is made as the user's umask (and the directory's default
    // ACL) says.
    auto r = renameOver(*path, data, nullptr, std::nullopt, Loss::accept);
    if (!r) res.status = std::unexpected(r.error());
    return res;
  }
  if (!S_ISREG(st.st_mode)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  const auto spare = [this] { return backupDir(); };
  const auto [dir, base] = splitPath(*path);
  const bool fileWritable = ::faccessat(AT_FDCWD, path->c_str(), W_OK, AT_EACCESS) == 0;
  const bool dirWritable = ::faccessat(AT_FDCWD, dirOf(dir).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // A file the user may not write can only be replaced, losing what must go.
  if (fileWritable && (st.st_nlink > 1 || !dirWritable || !mayKeepOwner(st))) {
    res.status = rewriteInPlace(*path, st, data, spare);
    return res;
  }
  auto r = renameOver(*path, data, &st, std::nullopt, fileWritable ? Loss::refuse : Loss::accept);
  if (!r)
    res.status = std::unexpected(r.error());
  else if (*r == Renamed::lossy)
    res.status = rewriteInPlace(*path, st, data, spare);
  return res;
}

Status writeNew(const std::string& path, std::string_view data, unsigned perm) {
  ViewSource src(data);
  auto r = renameOver(path, src, nullptr, static_cast<mode_t>(perm), Loss::accept);
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace pembit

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
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "pembit/core/over_limit.h"
#include "pembit/platform/posix/write_place_posix.h"
#include "pembit/platform/shell_runner.h"
#include "pembit/platform/sidename.h"
#include "pembit/text/line.h"
#include "pembit/text/text.h"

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

// A writer's pass over a source, with what the source throws as an error.
Status restartBlocks(ByteSource& src) noexcept {
  try {
    src.Restart();
    return {};
  } catch (...) {
    return std::unexpected(thrownError());
  }
}
Result<std::string_view> nextBlock(ByteSource& src) noexcept {
  try {
    return src.Next();
  } catch (...) {
    return std::unexpected(thrownError());
  }
}

// Writes every block of `src` from its start; answers the bytes written. A
// block that cannot be made stops it, and so does a request to stop, looked
// at between blocks.
Result<std::size_t> writeAll(int fd, ByteSource& src, const StopRequest* stop = nullptr) {
  if (auto st = restartBlocks(src); !st) return std::unexpected(st.error());
  std::size_t total = 0;
  for (;;) {
    if (stop && stop->requested()) return stopped();
    auto b = nextBlock(src);
    if (!b) return std::unexpected(b.error());
    if (b->empty()) return total;
    if (auto st = writeAll(fd, *b); !st) return std::unexpected(st.error());
    startWriteback(fd, total, b->size());
    total += b->size();
  }
}

constexpr std::size_t kHuge = std::size_t{2} << 20;

// Large buffers are filled much faster in huge pages: far fewer page faults.
void adviseHugePages(char* p, std::size_t n) {
  if (n < kHuge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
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

// A pipe or a device is read as far as a command's output is taken, and no
// further: /dev/zero would otherwise take memory until there is none.
std::size_t specialLimit() {
  return std::min(OSShell().outputLimit(), SIZE_MAX / 4);
}

// What a read of a pipe or a device past its limit fails with.
Error overLimitError(const std::string& name, std::size_t limit) {
  return Error(overLimit(quote(name), limit), std::make_error_code(std::errc::file_too_large));
}

// Reads the rest of a file into a string that already holds its start;
// `hint` is the size the file is expected to have. A pipe or a device
// (`special`) is read up to specialLimit; a byte more fails.
Result<Bytes> readRest(int fd, std::string out, std::size_t hint, bool special = false,
                       const StopRequest* stop = nullptr, const std::string& name = {}) {
  const std::size_t limit = special ? specialLimit() : SIZE_MAX;
  std::size_t got = out.size();
  std::size_t cap = std::max({got * 2, hint + 1, std::size_t{65536}});
  if (special) cap = std::min(cap, limit + 1);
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
    if (special && got > limit) return std::unexpected(overLimitError(name, limit));
    cap = special ? std::min(cap * 2, limit + 1) : cap * 2;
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
  if (!S_ISREG(st.st_mode)) return readRest(fd.fd, {}, 0, true, stop, name);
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
// A pipe or a device (`special`) is read as readInto reads it, up to
// specialLimit; a byte more fails.
class FdReader : public FileReader {
 public:
  FdReader(int fd, std::size_t hint, bool special, const StopRequest* stop, std::string name)
      : fd_(fd), hint_(hint), special_(special), stop_(stop), limit_(special ? specialLimit() : SIZE_MAX / 4),
        name_(std::move(name)) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    for (;;) {
      if (special_)
        if (auto st = awaitBytes(fd_.fd, stop_); !st) return std::unexpected(st.error());
      const ssize_t r = ::read(fd_.fd, buf, std::min(n, limit_ + 1 - std::min(read_, limit_)));
      if (r >= 0) {
        read_ += static_cast<std::size_t>(r);
        if (read_ > limit_) return std::unexpected(overLimitError(name_, limit_));
        return static_cast<std::size_t>(r);
      }
      if (errno != EINTR && !(special_ && errno == EAGAIN)) return osFail(errno);
    }
  }
  std::size_t SizeHint() const override { return hint_; }

 private:
  Fd fd_;
  std::size_t hint_;
  bool special_;
  const StopRequest* stop_;
  std::size_t limit_, read_ = 0;
  std::string name_;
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
  return std::make_unique<FdReader>(std::exchange(fd.fd, -1), hint, special, stop, name);
}

namespace {

FileInfo infoOf(const struct stat& st) {
  FileInfo fi;
  fi.Size = st.st_size;
  fi.ModTime = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  fi.Id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return fi;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Result<FileInfo> OSFiles::Stat(const std::string& name) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return osFail(errno);
  return infoOf(st);
}

Result<FileTarget> OSFiles::Identify(const std::string& name) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return osFail(errno);
  FileTarget t;
  t.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // A file with no write bit for anyone was made so on purpose: root too is
  // asked for «!», though the system would let it write.
  t.writable = ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 && (st.st_mode & 0222) != 0;
  return t;
}

Result<std::string> OSFiles::backupDir() {
  if (RecoveryDir.empty()) return fail("no directory for a backup copy");
  return RecoveryDir;
}

namespace {

using posix::OwnedFd;
using posix::WritePlace;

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

// A file of ours beside `base` in the directory `dir` (whose path, ending in
// a slash, is `dirPath`), named by sideName to fit the directory's name
// limit, created with O_EXCL so that nothing planted there is opened.
struct SideFile {
  int dir = -1;
  std::string name;  // in dir
  std::string path;  // for messages
  int fd = -1;
};
Result<SideFile> createBeside(int dir, const std::string& dirPath, const std::string& base, std::string_view kind,
                              mode_t mode) {
  std::int64_t max = ::fpathconf(dir, _PC_NAME_MAX);
  if (max <= 0) max = NAME_MAX;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string n = sideName(base, kind, randomPart(), static_cast<std::size_t>(max), NameUnits::bytes);
    const int fd = ::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return SideFile{dir, n, dirPath + n, fd};
    if (errno != EEXIST) return osFail(errno);
  }
  return osFail(EEXIST);
}

// Removes a side file of ours unless it is kept.
struct SideRemoval {
  const SideFile& side;
  bool keep = false;
  ~SideRemoval() {
    if (!keep) ::unlinkat(side.dir, side.name.c_str(), 0);
  }
};

void syncDir(int dir) {
  // The walk holds the directory for path operations only; a flush needs it
  // opened for reading, which a directory the user may only pass through refuses.
  if (int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    (void)::fsync(dfd);  // best effort: the file itself is already safe
    ::close(dfd);
  }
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

// Gives `to` the extended attributes of the file open at `from` (ACLs are
// among them). Answers false when one cannot be given.
bool copyXattrs(int from, int to) {
  ssize_t n = ::flistxattr(from, nullptr, 0);
  if (n < 0) return errno == ENOTSUP;  // a file system without them has none to lose
  if (n == 0) return true;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = ::flistxattr(from, names.data(), names.size());
  if (n < 0) return false;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t at = 0; at < names.size();) {
    const char* key = names.c_str() + at;
    at += std::strlen(key) + 1;
    const ssize_t len = ::fgetxattr(from, key, nullptr, 0);
    if (len < 0) return false;
    std::string value(static_cast<std::size_t>(len), '\0');
    const ssize_t got = ::fgetxattr(from, key, value.data(), value.size());
    if (got < 0) return false;
    if (::fsetxattr(to, key, value.data(), static_cast<std::size_t>(got), 0) != 0) return false;
  }
  return true;
}

// Puts the side file at the place's name when nothing is there: a file that
// appeared since the name was found free is never replaced.
Status putNew(const SideFile& side, const WritePlace& at) {
  if (::renameat2(side.dir, side.name.c_str(), at.dir.get(), at.base.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return refusal(WriteRefusal::appeared);
  if (errno != EINVAL && errno != ENOSYS) return osFail(errno);
  // A file system without it: a second name made only where none is, then
  // the temporary one taken away.
  if (::linkat(side.dir, side.name.c_str(), at.dir.get(), at.base.c_str(), 0) != 0)
    return errno == EEXIST ? Status(refusal(WriteRefusal::appeared)) : Status(osFail(errno));
  (void)::unlinkat(side.dir, side.name.c_str(), 0);  // the file is in place; a stray name at worst
  return {};
}

// Puts the side file over the file open at `old`, when the name still leads
// to it: the two are exchanged in one step and the one taken out is looked
// at, so that a file put there meanwhile by a program that takes no lock is
// neither lost nor overwritten unasked.
Status putOver(const SideFile& side, const WritePlace& at, const struct stat& old, const WriteCheck& check) {
  if (::renameat2(side.dir, side.name.c_str(), at.dir.get(), at.base.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return osFail(errno);
    if (::renameat(side.dir, side.name.c_str(), at.dir.get(), at.base.c_str()) != 0) return osFail(errno);
    return {};
  }
  struct stat out{};
  const bool same = ::fstatat(side.dir, side.name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(out, old);
  if (!same && check.expect != WriteCheck::Expect::anything) {
    if (::renameat2(side.dir, side.name.c_str(), at.dir.get(), at.base.c_str(), RENAME_EXCHANGE) == 0)
      return refusal(WriteRefusal::changed);
    return osFail(errno);  // both are there, ours under the name: nothing lost
  }
  (void)::unlinkat(side.dir, side.name.c_str(), 0);  // a stray name at worst
  return {};
}

// What a replacement keeps of the file it replaces.
enum class Loss {
  refuse,  // answer `lossy` instead of replacing when something would be lost
  accept,  // replace all the same (the file itself cannot be written)
};
enum class Renamed { done, lossy };

// The file a replacement replaces: open (and locked) at `fd`, its status `st`.
struct OldFile {
  int fd;
  const struct stat& st;
};

// Writes `data` to a new file beside the place and renames it there. With
// `old`, the new file takes its owner, group, whole mode and extended
// attributes and replaces it; without, it is a new file of mode `perm`, or of
// 0666 less the umask when `perm` is absent, put only where no file is.
Result<Renamed> renameOver(const WritePlace& at, ByteSource& data, const OldFile* old, std::optional<mode_t> perm,
                           Loss loss, const WriteCheck& check, const StopRequest* stop) {
  // A replacement is private until it has the old file's mode: its contents
  // are no one else's business while it is written.
  auto side = createBeside(at.dir.get(), at.dirPath(), at.base, "pembit", old || perm ? 0600 : 0666);
  if (!side) return std::unexpected(side.error());
  Fd fd(side->fd);
  SideRemoval cleanup{*side};

  // A stop leaves the old file as it is, and the temporary one goes.
  if (auto n = writeAll(fd.fd, data, stop); !n) return std::unexpected(n.error());
  if (old) {
    bool kept = true;
    struct stat now{};
    if (::fstat(fd.fd, &now) != 0) return osFail(errno);
    if ((now.st_uid != old->st.st_uid || now.st_gid != old->st.st_gid) &&
        ::fchown(fd.fd, old->st.st_uid, old->st.st_gid) != 0)
      kept = false;
    if (!copyXattrs(old->fd, fd.fd)) kept = false;
    // After the owner: a change of owner clears setuid and setgid.
    const mode_t want = old->st.st_mode & 07777;
    if (::fchmod(fd.fd, kept ? want : want & 0777) != 0) return osFail(errno);
    // The system drops setgid quietly for a group the user is not in.
    if (kept && (::fstat(fd.fd, &now) != 0 || (now.st_mode & 07777) != want)) kept = false;
    if (!kept && loss == Loss::refuse) return Renamed::lossy;
  } else if (perm && ::fchmod(fd.fd, *perm) != 0) {
    return osFail(errno);
  }
  if (::fsync(fd.fd) != 0) return osFail(errno);
  if (fd.closeNow() != 0) return osFail(errno);
  Status put = old ? putOver(*side, at, old->st, check) : putNew(*side, at);
  if (!put) {
    // A bind-mounted file or one on another file system can only be rewritten.
    const int e = put.error().code.category() == std::generic_category() ? put.error().code.value() : 0;
    if (old && loss == Loss::refuse && (e == EBUSY || e == EXDEV)) return Renamed::lossy;
    return std::unexpected(put.error());
  }
  cleanup.keep = true;
  // Flush the directory too, so that the rename survives a power cut.
  syncDir(at.dir.get());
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

// Writes every block of `src` from the file's start; answers the bytes
// written. A block that cannot be made stops it, and so does a request to
// stop, looked at between blocks.
Result<std::size_t> pwriteAll(int fd, ByteSource& src, const StopRequest* stop) {
  if (auto st = restartBlocks(src); !st) return std::unexpected(st.error());
  std::size_t total = 0;
  for (;;) {
    if (stop && stop->requested()) return stopped();
    auto b = nextBlock(src);
    if (!b) return std::unexpected(b.error());
    if (b->empty()) return total;
    if (auto st = pwriteAll(fd, *b, static_cast<off_t>(total)); !st) return std::unexpected(st.error());
    startWriteback(fd, total, b->size());
    total += b->size();
  }
}

// A file's bytes are copied a block of this size at a time: the backup of a
// large file never passes through memory whole.
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// Copies `from` (read from its start) to the start of `to`; the bytes copied.
// With `ending`, it gives up between blocks once the editor's time is up.
Result<std::size_t> copyBytes(int from, int to, char* buf, const StopRequest* ending = nullptr) {
  std::size_t at = 0;
  for (;;) {
    if (ending && ending->outOfTime()) return fail("no time left to put the old contents back");
    const ssize_t n = ::pread(from, buf, kCopyBlock, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return osFail(errno);
    }
    if (n == 0) return at;
    if (auto st = pwriteAll(to, std::string_view(buf, static_cast<std::size_t>(n)), static_cast<off_t>(at)); !st)
      return std::unexpected(st.error());
    at += static_cast<std::size_t>(n);
  }
}

// The directory for files of the user's alone when neither the file's
// directory nor the recovery folder takes a backup.
std::string privateTempDir() {
  if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') return t;
  return "/tmp";
}

// A flushed backup copy of the file open at `old`: beside the file, else in
// `spare` (the recovery folder), else a private file in the temporary
// directory. When none can be made, the reasons.
struct Backup {
  SideFile side;
  OwnedFd dir;  // when not the file's own
};
Result<Backup> makeBackup(const WritePlace& at, int old, char* buf,
                          const std::function<Result<std::string>()>& spare) {
  std::vector<std::string> why;
  auto tryIn = [&](int dir, const std::string& dirPath) -> std::optional<SideFile> {
    auto side = createBeside(dir, dirPath, at.base, "pembit-backup", 0600);
    if (!side) {
      why.push_back(dirPath + ": " + side.error().message);
      return std::nullopt;
    }
    Fd bfd(side->fd);
    auto copied = copyBytes(old, bfd.fd, buf);
    Status st = copied ? Status{} : Status(std::unexpected(copied.error()));
    if (st && ::fsync(bfd.fd) != 0) st = osFail(errno);
    if (st && bfd.closeNow() != 0) st = osFail(errno);
    if (!st) {
      ::unlinkat(dir, side->name.c_str(), 0);
      why.push_back(dirPath + ": " + st.error().message);
      return std::nullopt;
    }
    syncDir(dir);
    side->fd = -1;
    return *side;
  };
  if (::faccessat(at.dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0) {
    if (auto s = tryIn(at.dir.get(), at.dirPath())) return Backup{std::move(*s), OwnedFd()};
  } else {
    why.push_back(at.dirPath() + " takes no new files");
  }
  std::vector<std::string> elsewhere;
  if (auto d = spare())
    elsewhere.push_back(*d);
  else
    why.push_back(d.error().message);
  elsewhere.push_back(privateTempDir());
  for (const std::string& d : elsewhere) {
    OwnedFd dfd(::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dfd) {
      why.push_back(d + ": " + std::strerror(errno));
      continue;
    }
    if (auto s = tryIn(dfd.get(), d.ends_with('/') ? d : d + "/")) {
      s->dir = dfd.get();
      return Backup{std::move(*s), std::move(dfd)};
    }
  }
  std::string all;
  for (const std::string& w : why) all += (all.empty() ? "" : "; ") + w;
  return refusal(WriteRefusal::noBackup, all);
}

// The security.capability attribute of the file open at `fd`, which the
// system takes away at the first write.
std::optional<std::string> capabilityOf(int fd) {
  char buf[256];
  const ssize_t n = ::fgetxattr(fd, "security.capability", buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// Puts back what the system takes from a file written in place: setuid and
// setgid (cleared on a write by anyone but root) where the user may set them,
// and the file's capabilities.
void restoreBits(int fd, const struct stat& was, const std::optional<std::string>& caps) {
  if (caps) (void)::fsetxattr(fd, "security.capability", caps->data(), caps->size(), 0);  // only root may
  struct stat now{};
  if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) == (was.st_mode & 07777)) return;
  if (was.st_uid == ::geteuid() || ::geteuid() == 0)
    (void)::fchmod(fd, was.st_mode & 07777);  // the system keeps back what the user may not set
}

// A file being rewritten in place, its old contents in a flushed backup (or,
// where the user had it written without one, in memory). Unless the write
// is done, the file gets its old bytes back on every way out (an error, an
// exception, a stop): then the backup goes, and the file takes back its bits
// and its old modification time, so the editor finds it as it left it. When
// the editor is to end, the old bytes are put back only while its time lasts;
// past it the backup stays. While the backup may be the file's only whole
// copy, the stop request holds a note naming it, told as the editor ends.
class InPlaceRewrite {
 public:
  InPlaceRewrite(int fd, const struct stat& old, std::optional<std::string> caps, std::optional<Backup> backup,
                 std::string oldBytes, std::unique_ptr<char[]> buf, StopRequest* stop,
                 const std::string& name)
      : fd_(fd), old_(old), caps_(std::move(caps)), backup_(std::move(backup)), oldBytes_(std::move(oldBytes)),
        buf_(std::move(buf)), stop_(stop) {
    if (stop_ && backup_) {
      try {
        note_ = stop_->leave("the write of " + quote(name) + " was cut short: its old contents are kept in " +
                             backup_->side.path);
      } catch (const std::bad_alloc&) {
        // No room for the note: the command's message names the backup alone.
      }
    }
  }
  InPlaceRewrite(const InPlaceRewrite&) = delete;
  InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;
  ~InPlaceRewrite() {
    if (!settled_) (void)restore(Error("the write was cut short"));
  }

  // The new contents are safe: the backup goes.
  void done() {
    settled_ = true;
    forget();
  }

  // Puts the old bytes back after `why`; the error to report, which names
  // the backup when it stays.
  Error restore(const Error& why) noexcept {
    settled_ = true;
    if (putBack()) {
      forget();
      return why;
    }
    if (!backup_) return why;
    return Error(why.message + " (the old contents are kept in " + backup_->side.path + ")", why.code);
  }

 private:
  void forget() noexcept {
    if (backup_) ::unlinkat(backup_->side.dir, backup_->side.name.c_str(), 0);
    if (note_) stop_->settle(note_);
  }

  bool putBack() noexcept {
    if (backup_) {
      const int b = ::openat(backup_->side.dir, backup_->side.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (b < 0) return false;
      const Fd bfd(b);
      auto copied = copyBytes(bfd.fd, fd_, buf_.get(), stop_);
      if (!copied || *copied != static_cast<std::size_t>(old_.st_size)) return false;
    } else if (!pwriteAll(fd_, oldBytes_)) {
      return false;
    }
    if (::ftruncate(fd_, old_.st_size) != 0) return false;
    restoreBits(fd_, old_, caps_);
    if (::fsync(fd_) != 0) return false;
    const timespec times[2] = {old_.st_atim, old_.st_mtim};
    (void)::futimens(fd_, times);  // the bytes are back; the time only spares the editor a warning
    return true;
  }

  int fd_;
  struct stat old_;
  std::optional<std::string> caps_;
  std::optional<Backup> backup_;
  std::string oldBytes_;
  std::unique_ptr<char[]> buf_;
  StopRequest* stop_;
  std::uint64_t note_ = 0;
  bool settled_ = false;
};

// Writes `data` over the file itself (open for writing and locked at `fd`),
// when a rename would lose its links, its owner or its place. A backup copy
// is flushed first; see InPlaceRewrite for what becomes of it.
Status rewriteInPlace(const WritePlace& at, int fd, const struct stat& st, ByteSource& data,
                      const std::function<Result<std::string>()>& spare, const WriteCheck& check,
                      StopRequest* stop, const std::string& name) {
  // The buffer the restore needs is taken first: a write that runs out of
  // memory must still be able to put the old bytes back.
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kCopyBlock]);
  if (!buf) return fail("out of memory");
  std::optional<Backup> backup;
  std::string oldBytes;
  if (auto b = makeBackup(at, fd, buf.get(), spare)) {
    backup = std::move(*b);
  } else if (!check.withoutBackup) {
    return std::unexpected(b.error());
  } else {
    // Without a backup the old text is kept in memory, to be put back.
    oldBytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < oldBytes.size()) {
      const ssize_t n = ::pread(fd, oldBytes.data() + got, oldBytes.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return osFail(errno);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    oldBytes.resize(got);
  }
  const auto caps = capabilityOf(fd);
  InPlaceRewrite rewrite(fd, st, caps, std::move(backup), std::move(oldBytes), std::move(buf), stop, name);

  // Over the old bytes first, then cut to length: a new text no longer than
  // the old one needs no new room on the disk.
  const Result<std::size_t> wrote = pwriteAll(fd, data, stop);
  Status done = wrote ? Status{} : Status(std::unexpected(wrote.error()));
  if (done && ::ftruncate(fd, static_cast<off_t>(*wrote)) != 0) done = osFail(errno);
  if (done) restoreBits(fd, st, caps);
  if (done && ::fsync(fd) != 0) done = osFail(errno);
  if (!done) return std::unexpected(rewrite.restore(done.error()));
  rewrite.done();
  return {};
}

// The file at the place, opened for writing where the user may, else for
// reading: never a link, and never waiting on a pipe.
Result<std::pair<OwnedFd, bool>> openOld(const WritePlace& at) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd;
  do fd = ::openat(at.dir.get(), at.base.c_str(), O_RDWR | kFlags);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return std::pair{OwnedFd(fd), true};
  if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY) return osFail(errno);
  do fd = ::openat(at.dir.get(), at.base.c_str(), O_RDONLY | kFlags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return osFail(errno);
  return std::pair{OwnedFd(fd), false};
}

}  // namespace

WriteResult OSFiles::WriteFile(const std::string& name, ByteSource& data) {
  return WriteChecked(name, data, WriteCheck{});
}

WriteResult OSFiles::WriteChecked(const std::string& name, ByteSource& data, const WriteCheck& check) {
  WriteResult res{name, {}};
  res.status = writeChecked(name, data, check);
  return res;
}

Status OSFiles::writeChecked(const std::string& name, ByteSource& data, const WriteCheck& check) {
  // The name is looked at again whenever it is found to lead elsewhere than
  // a moment before: another program renamed a file there meanwhile.
  for (int round = 0;; ++round) {
    if (round == 10) return refusal(WriteRefusal::busy, "its name keeps changing");
    // Through a link, the file it points to is written and the link stays.
    auto at = posix::walkTo(name, name);
    if (!at) return std::unexpected(at.error());
    struct stat st{};
    if (::fstatat(at->dir.get(), at->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return osFail(errno);
      if (auto ok = check.against(osFail(ENOENT)); !ok) return ok;
      if (auto ok = posix::ordinaryFileSystem(at->dir.get(), name); !ok) return ok;
      // A new file is made as the user's umask (and the directory's default
      // ACL) says.
      auto r = renameOver(*at, data, nullptr, std::nullopt, Loss::accept, check, stop);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    if (S_ISLNK(st.st_mode)) continue;  // made a link since the walk
    if (!S_ISREG(st.st_mode)) return fail(name + " is not a regular file");
    auto opened = openOld(*at);
    if (!opened) {
      if (opened.error().notFound() || opened.error().code == std::errc::too_many_symbolic_link_levels) continue;
      return std::unexpected(opened.error());
    }
    auto& [fd, writable] = *opened;
    if (::fstat(fd.get(), &st) != 0) return osFail(errno);
    if (!S_ISREG(st.st_mode)) return fail(name + " is not a regular file");
    if (auto ok = posix::ordinaryFileSystem(fd.get(), name); !ok) return ok;
    if (auto ok = posix::lockForWrite(fd.get(), writable, stop); !ok) return ok;
    // Under the lock: the name still leads to the file locked, and it is the
    // file the text was read from.
    struct stat named{};
    if (::fstatat(at->dir.get(), at->base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, st)) continue;
    if (::fstat(fd.get(), &st) != 0) return osFail(errno);
    if (auto ok = check.against(infoOf(st)); !ok) return ok;

    const auto spare = [this] { return backupDir(); };
    const bool dirWritable = ::faccessat(at->dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
    // A file the user may not write can only be replaced, losing what must go.
    if (writable && (st.st_nlink > 1 || !dirWritable || !mayKeepOwner(st)))
      return rewriteInPlace(*at, fd.get(), st, data, spare, check, stop, name);
    const OldFile old{fd.get(), st};
    auto r = renameOver(*at, data, &old, std::nullopt, writable ? Loss::refuse : Loss::accept, check, stop);
    if (!r) return std::unexpected(r.error());
    if (*r == Renamed::lossy) return rewriteInPlace(*at, fd.get(), st, data, spare, check, stop, name);
    return {};
  }
}

Status writeNew(const std::string& path, std::string_view data, unsigned perm) {
  ViewSource src(data);
  return writeNew(path, src, perm);
}

Status writeNew(const std::string& path, ByteSource& data, unsigned perm) {
  auto at = posix::walkTo(path, path);
  if (!at) return std::unexpected(at.error());
  auto side = createBeside(at->dir.get(), at->dirPath(), at->base, "pembit", 0600);
  if (!side) return std::unexpected(side.error());
  Fd fd(side->fd);
  SideRemoval cleanup{*side};
  if (auto n = writeAll(fd.fd, data); !n) return std::unexpected(n.error());
  if (::fchmod(fd.fd, static_cast<mode_t>(perm)) != 0) return osFail(errno);
  if (::fsync(fd.fd) != 0) return osFail(errno);
  if (fd.closeNow() != 0) return osFail(errno);
  // What is there is replaced whole: these are the caller's own files.
  if (::renameat(side->dir, side->name.c_str(), at->dir.get(), at->base.c_str()) != 0) return osFail(errno);
  cleanup.keep = true;
  syncDir(at->dir.get());
  return {};
}

}  // namespace pembit

#include "pembit/osfiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "pembit/line.h"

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

WriteResult OSFiles::WriteFile(const std::string& name, std::string_view data) {
  WriteResult res{name, {}};
  std::string path = absolute(name);
  if (path.empty()) {
    res.status = osFail(errno);
    return res;
  }
  // Through a link, the file it points to is replaced and the link stays.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      res.status = writeNew(path, data, 0644);
    else
      res.status = osFail(errno);
    return res;
  }
  if (!S_ISREG(st.st_mode)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  res.status = writeNew(path, data, st.st_mode & 0777);
  return res;
}

Status writeNew(const std::string& path, std::string_view data, unsigned perm) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = dir + "." + base + ".pembit-XXXXXX";
  const int raw = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (raw < 0) return osFail(errno);
  Fd fd(raw);
  bool keep = false;
  struct Cleanup {
    const std::string& name;
    bool& keep;
    ~Cleanup() {
      if (!keep) ::unlink(name.c_str());
    }
  } cleanup{tmpl, keep};

  if (auto st = writeAll(fd.fd, data); !st) return st;
  if (::fsync(fd.fd) != 0) return osFail(errno);
  if (::fchmod(fd.fd, perm) != 0) return osFail(errno);
  if (fd.closeNow() != 0) return osFail(errno);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return osFail(errno);
  keep = true;
  // Flush the directory too, so that the rename survives a power cut.
  const std::string d = dir.empty() ? "." : dir;
  if (int dfd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    (void)::fsync(dfd);  // best effort: the file itself is already safe and renamed
    ::close(dfd);
  }
  return {};
}

}  // namespace pembit

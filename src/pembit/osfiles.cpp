#include "pembit/osfiles.h"

#include "pembit/line.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

// Large buffers are filled much faster in huge pages: far fewer page faults.
void adviseHugePages(char* p, std::size_t n) {
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  if (n < 2 * huge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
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

constexpr std::size_t kHuge = std::size_t{2} << 20;

void* hugeBlock(std::size_t bytes) {
  if (bytes < kHuge) return ::operator new(bytes);
  // Map twice the size and keep an aligned stretch, so the whole block can be one huge page.
  void* raw = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + bytes + kHuge;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  (void)::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // advice only
  return reinterpret_cast<void*>(aligned);
}

void releaseHugeBlock(void* p, std::size_t bytes) {
  if (bytes < kHuge)
    ::operator delete(p);
  else
    ::munmap(p, bytes);
}

}  // namespace

void useHugePagesForLines() { LineArena::setBlockSource({hugeBlock, releaseHugeBlock}); }

Result<std::string> OSFiles::ReadFile(const std::string& name) {
  int raw;
  do raw = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return osFail(errno);
  Fd fd(raw);
  struct stat st{};
  if (::fstat(fd.fd, &st) != 0) return osFail(errno);
  if (S_ISDIR(st.st_mode)) return osFail(EISDIR);
  // The size is a hint only: special files report 0 and files can grow.
  std::size_t cap = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  std::string out;
  std::size_t got = 0;
  int error = 0;
  // Read straight into the string's storage, without filling it first.
  for (bool done = false; !done && !error;) {
    out.resize_and_overwrite(cap, [&](char* buf, std::size_t n) {
      adviseHugePages(buf + got, n - got);
      while (got < n) {
        const ssize_t r = ::read(fd.fd, buf + got, n - got);
        if (r < 0) {
          if (errno == EINTR) continue;
          error = errno;
          break;
        }
        if (r == 0) {
          done = true;
          break;
        }
        got += static_cast<std::size_t>(r);
      }
      return got;
    });
    cap *= 2;
  }
  if (error) return osFail(error);
  return out;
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

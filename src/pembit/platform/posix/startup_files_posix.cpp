// What the start-up commands need of a POSIX system: the environment, and a
// file of commands read only when it is the user's own and nobody else may
// change it, since whoever can write it can run commands as the user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pembit/platform/file_store.h"

namespace pembit {

namespace {

std::unexpected<Error> startupFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

// A start-up file has a few lines: anything larger is not one.
constexpr std::size_t kMostStartupBytes = std::size_t{1} << 20;

}  // namespace

Result<Bytes> OSFiles::ReadOwnFile(const std::string& name) {
  int raw;
  // Not waiting for a writer should the name be a named pipe.
  do raw = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return startupFail(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{raw};
  // The checks look at the file opened, which is the one read.
  struct stat st {};
  if (::fstat(raw, &st) != 0) return startupFail(errno);
  if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
  if (st.st_uid != ::geteuid()) return fail("another user owns it");
  if (st.st_mode & S_IWOTH) return fail("others may write it");
  if (st.st_mode & S_IWGRP) return fail("its group may write it");
  (void)::fcntl(raw, F_SETFL,
                ::fcntl(raw, F_GETFL) & ~O_NONBLOCK);  // a file's reads never wait anyway
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(raw, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return startupFail(errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMostStartupBytes) return fail("it is larger than a megabyte");
  }
  return Bytes(std::move(out));
}

std::optional<std::string> OSFiles::Variable(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

}  // namespace pembit

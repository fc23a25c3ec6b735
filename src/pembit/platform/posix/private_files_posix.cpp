// The prompts' history file on POSIX: the user's own, readable by the user
// only, written whole and renamed into place so that a reader never sees
// half of it and two editors saving at once leave one whole file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pembit/platform/file_store.h"

namespace pembit {

namespace {

std::unexpected<Error> sysFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

// A history has a few hundred lines: anything larger is not one.
constexpr std::size_t kMostHistoryBytes = std::size_t{1} << 22;

// The folders of `path` up to its last part, made for the user only where
// they are missing.
Status makeFolders(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return sysFail(errno);
  }
  return {};
}

}  // namespace

std::optional<std::string> OSFiles::HistoryPath() {
  // A relative XDG_STATE_HOME is ignored, as the base-directory rules say.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    return std::string(state) + "/pembit/history";
  auto home = HomeFolder("");
  if (!home || home->empty()) return std::nullopt;
  return *home + "/.local/state/pembit/history";
}

Result<Bytes> OSFiles::ReadPrivateFile(const std::string& name) {
  int raw;
  do raw = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return sysFail(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{raw};
  struct stat st {};
  if (::fstat(raw, &st) != 0) return sysFail(errno);
  if (!S_ISREG(st.st_mode)) return fail(name + ": not a regular file");
  if (st.st_uid != ::geteuid()) return fail(name + ": another user owns it");
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(raw, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysFail(errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMostHistoryBytes) return fail(name + ": too large");
  }
  return Bytes(std::move(out));
}

Status OSFiles::WritePrivateFile(const std::string& name, std::string_view data) {
  if (auto st = makeFolders(name); !st) return st;
  // Not over a file of another user's, nor through a link.
  struct stat old {};
  if (::lstat(name.c_str(), &old) == 0 && (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid()))
    return fail(name + ": not the user's own file");
  std::string temp = name + ".XXXXXX";
  const int raw = ::mkstemp(temp.data());
  if (raw < 0) return sysFail(errno);
  // Removed on every way out unless it was renamed into place.
  struct Temp {
    int fd;
    const std::string& path;
    bool kept = false;
    ~Temp() {
      if (fd >= 0) ::close(fd);
      if (!kept) ::unlink(path.c_str());
    }
  } guard{raw, temp};
  (void)::fchmod(raw, 0600);  // mkstemp's mode already; said again for any umask
  for (std::size_t at = 0; at < data.size();) {
    const ssize_t n = ::write(raw, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysFail(errno);
    at += static_cast<std::size_t>(n);
  }
  if (::fsync(raw) != 0) return sysFail(errno);
  const int closed = ::close(raw);
  guard.fd = -1;
  if (closed != 0) return sysFail(errno);
  if (::rename(temp.c_str(), name.c_str()) != 0) return sysFail(errno);
  guard.kept = true;
  return {};
}

}  // namespace pembit

// What file-name words need of a POSIX system: home folders from $HOME and
// the password database, and wildcards through glob(3).
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pembit/platform/file_store.h"

namespace pembit {

// An empty `user` means the current one: a non-empty $HOME wins, else the effective user id is
// looked up. A named user is sought in the password database alone.
Result<std::string> OSFiles::HomeFolder(const std::string& user) {
  if (user.empty()) {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (;;) {
    struct passwd pw{};
    struct passwd* found = nullptr;
    const int err = user.empty() ? ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found)
                                 : ::getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found);
    // The entry did not fit: from 16384 bytes, six doublings reach 1 MiB, where a further ERANGE
    // becomes a failure.
    if (err == ERANGE && buf.size() < (std::size_t{1} << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // A missing entry is no error to these calls: they return 0 and leave `found` null.
    if (err != 0 || !found || !pw.pw_dir) return fail("no such user: " + user);
    // pw_dir points into `buf`, so the path is copied out before the buffer goes.
    return std::string(pw.pw_dir);
  }
}

Result<std::vector<std::string>> OSFiles::Glob(const std::string& pattern) {
  glob_t g{};
  const int r = ::glob(pattern.c_str(), 0, nullptr, &g);
  std::vector<std::string> names;
  // A pattern without a match gives an empty list, not an error.
  if (r == 0)
    for (std::size_t i = 0; i < g.gl_pathc; ++i) names.emplace_back(g.gl_pathv[i]);
  ::globfree(&g);
  if (r == GLOB_NOSPACE) return fail("out of memory");
  // A folder that cannot be read matches nothing, as in the shell.
  return names;
}

Result<std::vector<Files::FolderEntry>> OSFiles::ListFolder(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return fail(std::strerror(errno));
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{d};
  std::vector<FolderEntry> out;
  while (const dirent* ent = ::readdir(d)) {
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = ent->d_type == DT_DIR;
    if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
      // Where the link leads decides.
      struct stat st {};
      // Flags of 0 follow the link; one that leads nowhere fails here and is listed as no folder.
      isFolder = ::fstatat(::dirfd(d), ent->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // The name is copied because the next readdir may overwrite `ent`.
    out.push_back({std::string(name), isFolder});
  }
  return out;
}

}  // namespace pembit

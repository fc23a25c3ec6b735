/*
 * Works out where an edited file's recovery copy lives and stores, loads, removes and lists such
 * copies through POSIX calls. Saving, loading and removing all go through recoveryPath, which
 * joins recoveryDir with the digest from recoveryBase, so they meet at the same two files as long
 * as the name resolves to the same absolute path. A digest can't be turned back into a name, so
 * RecoveryFiles reads the names from the path files instead. Directories are made only when
 * something is about to be stored there.
 */
#include "pembit/storage/osstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace pembit {

namespace {

std::unexpected<Error> osFail(int e) {
  return std::unexpected(Error(std::strerror(e), std::error_code(e, std::generic_category())));
}

// Makes `dir` and its missing parents with the given bits.
Status makeDirs(const std::string& dir, mode_t perm) {
  // The search starts at 1 to pass over the root slash: "/a/b" makes "/a", then, when no slash is
  // left, the whole "/a/b".
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    if (!part.empty() && ::mkdir(part.c_str(), perm) != 0 && errno != EEXIST) return osFail(errno);
    if (at == std::string::npos) break;
  }
  // EEXIST also comes back for a plain file in the way, so the result is checked to be a
  // directory.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return osFail(errno);
  if (!S_ISDIR(st.st_mode)) return osFail(ENOTDIR);
  return {};
}

bool absoluteDir(const char* v) {
  return v && v[0] == '/';
}

}  // namespace

std::string recoveryBase(std::string_view absName) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(absName.data(), absName.size(), digest, &len, EVP_sha256(), nullptr))
    std::abort();
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // Half of the 32 digest bytes, two digits each, give a name of 32 characters.
  for (int i = 0; i < 16; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<std::string> OSStore::recoveryDir() const {
  if (!RecoveryDir.empty()) return RecoveryDir;
  std::string cache;
  // An unset, empty or relative value is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); absoluteDir(xdg))
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); absoluteDir(home))
    cache = std::string(home) + "/.cache";
  else
    return fail("neither $XDG_CACHE_HOME nor $HOME is an absolute directory");
  return cache + "/pembit/recovery";
}

Result<OSStore::recoveryPaths> OSStore::recoveryPath(const std::string& name) const {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // Only lexical: links are not resolved, so the name is the one the user edits.
  const std::filesystem::path abs = std::filesystem::absolute(name, ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
  recoveryPaths p;
  // "/a/./b/../c" becomes "/a/c", so different spellings of a path share one copy.
  p.absName = abs.lexically_normal().string();
  const std::string base = *dir + "/" + recoveryBase(p.absName);
  p.copy = base + ".kqr";
  p.pathFile = base + ".path";
  return p;
}

Status OSStore::SaveRecovery(const std::string& name, std::string_view data) {
  auto p = recoveryPath(name);
  if (!p) return std::unexpected(p.error());
  auto dir = recoveryDir();
  if (auto st = makeDirs(*dir, 0700); !st) return st;
  // The path goes first: if the copy then fails, RecoveryFiles skips the lone path, whereas a lone
  // copy would never be listed.
  if (auto st = writeNew(p->pathFile, p->absName, 0600); !st) return st;
  return writeNew(p->copy, data, 0600);
}

Result<std::string> OSStore::backupDir() {
  auto dir = recoveryDir();
  if (!dir) return dir;
  if (auto st = makeDirs(*dir, 0700); !st) return std::unexpected(st.error());
  return dir;
}

Result<Bytes> OSStore::LoadRecovery(const std::string& name) {
  auto p = recoveryPath(name);
  if (!p) return std::unexpected(p.error());
  return ReadFile(p->copy);
}

Status OSStore::RemoveRecovery(const std::string& name) {
  auto p = recoveryPath(name);
  if (!p) return std::unexpected(p.error());
  (void)::unlink(p->pathFile.c_str());  // without its copy the path is never listed
  // A copy already gone counts as removed.
  if (::unlink(p->copy.c_str()) != 0 && errno != ENOENT) return osFail(errno);
  return {};
}

Result<std::vector<std::string>> OSStore::RecoveryFiles() {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir->c_str()), ::closedir);
  if (!d) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return osFail(errno);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart.
  errno = 0;
  while (const dirent* ent = ::readdir(d.get())) names.emplace_back(ent->d_name);
  if (errno != 0) return osFail(errno);
  std::ranges::sort(names);
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (!n.ends_with(".path")) continue;
    const std::string base = *dir + "/" + n.substr(0, n.size() - 5);
    struct stat st {};
    // A path whose copy is missing is skipped, and so is one that can't be read, without failing
    // the list.
    if (::stat((base + ".kqr").c_str(), &st) != 0) continue;
    auto path = ReadFile(base + ".path");
    if (!path) continue;
    out.emplace_back(path->view());
  }
  return out;
}

}  // namespace pembit

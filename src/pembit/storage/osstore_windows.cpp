// The recovery copies on Windows: the directory under LocalAppData, names
// from the SHA-256 digest of the system's CNG.
#include <windows.h>
// bcrypt.h builds on windows.h
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "pembit/storage/osstore.h"
#include "pembit/win32.h"

namespace pembit {

namespace {

bool absoluteDir(const char* v) {
  // A drive ("C:\") or a network share ("\\server").
  if (!v) return false;
  const std::string_view s(v);
  return (s.size() >= 3 && s[1] == ':' && (s[2] == '\\' || s[2] == '/')) || s.starts_with("\\\\");
}

}  // namespace

std::string recoveryBase(std::string_view absName) {
  // The algorithm provider is opened once and kept: opening it is the slow part.
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) std::abort();
    return h;
  }();
  unsigned char digest[32];
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) < 0 ||
      ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(absName.data())),
                       static_cast<ULONG>(absName.size()), 0) < 0 ||
      ::BCryptFinishHash(hash, digest, sizeof digest, 0) < 0)
    std::abort();  // SHA-256 is always there: a failure is a broken system
  ::BCryptDestroyHash(hash);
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
  const wchar_t* v = ::_wgetenv(L"LocalAppData");
  const std::string dir = v ? win::narrow(v) : std::string();
  if (!absoluteDir(dir.c_str())) return fail("%LocalAppData% is not an absolute directory");
  return dir + "\\pembit\\recovery";
}

Result<OSStore::recoveryPaths> OSStore::recoveryPath(const std::string& name) const {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  // Only lexical: links are not resolved, so the name is the one the user edits.
  const std::wstring w = win::wide(name);
  const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return win::lastFail();
  std::wstring abs(n, L'\0');
  const DWORD m = ::GetFullPathNameW(w.c_str(), n, abs.data(), nullptr);
  if (m == 0 || m >= n) return win::lastFail();
  abs.resize(m);
  recoveryPaths p;
  p.absName = win::narrow(abs);
  const std::string base = *dir + "\\" + recoveryBase(p.absName);
  p.copy = base + ".kqr";
  p.pathFile = base + ".path";
  return p;
}

Status OSStore::SaveRecovery(const std::string& name, std::string_view data) {
  auto p = recoveryPath(name);
  if (!p) return std::unexpected(p.error());
  auto dir = recoveryDir();
  // LocalAppData is the user's own: the directory needs no bits of its own.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(win::wide(*dir)), ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
  if (auto st = writeNew(p->pathFile, p->absName, 0600); !st) return st;
  return writeNew(p->copy, data, 0600);
}

Result<std::string> OSStore::backupDir() {
  auto dir = recoveryDir();
  if (!dir) return dir;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(win::wide(*dir)), ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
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
  (void)::DeleteFileW(win::wide(p->pathFile).c_str());  // without its copy the path is never listed
  if (!::DeleteFileW(win::wide(p->copy).c_str())) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND) return win::failWith(e);
  }
  return {};
}

Result<std::vector<std::string>> OSStore::RecoveryFiles() {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd{};
  HANDLE h = ::FindFirstFileW(win::wide(*dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::vector<std::string>{};
    return win::failWith(e);
  }
  do names.push_back(win::narrow(fd.cFileName));
  while (::FindNextFileW(h, &fd));
  const DWORD e = ::GetLastError();
  ::FindClose(h);
  if (e != ERROR_NO_MORE_FILES) return win::failWith(e);
  std::ranges::sort(names);
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (!n.ends_with(".path")) continue;
    const std::string base = *dir + "\\" + n.substr(0, n.size() - 5);
    if (::GetFileAttributesW(win::wide(base + ".kqr").c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    auto path = ReadFile(base + ".path");
    if (!path) continue;
    out.emplace_back(path->view());
  }
  return out;
}

}  // namespace pembit

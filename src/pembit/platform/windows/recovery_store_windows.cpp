// The recovery copies on Windows: the directory under LocalAppData, names
// from the SHA-256 digest of the system's CNG. As on POSIX, a link in place
// of the directory or of a copy, and anything but a plain file, are refused.
#include <windows.h>
// bcrypt.h builds on windows.h
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "pembit/platform/recovery_store.h"
#include "pembit/platform/windows/win32.h"
#include "pembit/text/text.h"

namespace pembit {

namespace {

bool absoluteDir(const char* v) {
  // A drive ("C:\") or a network share ("\\server").
  if (!v) return false;
  const std::string_view s(v);
  return (s.size() >= 3 && s[1] == ':' && (s[2] == '\\' || s[2] == '/')) || s.starts_with("\\\\");
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string baseName(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

// An entry of the recovery directory opened without following a link, when
// it is a plain file on a disk, with its stamp.
struct Opened {
  win::Handle h;
  CopyStamp stamp;
};
Result<Opened> openPlain(const std::string& path) {
  win::Handle h(::CreateFileW(win::wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return win::lastFail();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return win::lastFail();
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      ::GetFileType(h.get()) != FILE_TYPE_DISK)
    return fail(quote(baseName(path)) + " in the recovery directory is not a regular file");
  const std::uint64_t ticks =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts 100 ns from 1601; the system clock's epoch is 1970.
  constexpr std::uint64_t k1970 = 116444736000000000ULL;
  Opened o{std::move(h), {}};
  o.stamp.volume = info.dwVolumeSerialNumber;
  o.stamp.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  o.stamp.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  o.stamp.modTime = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(ticks - k1970) * 100));
  return o;
}

// The whole of a plain file, at most `limit` bytes.
Result<std::string> readPlain(const std::string& path, std::size_t limit) {
  auto o = openPlain(path);
  if (!o) return std::unexpected(o.error());
  const auto size = static_cast<std::size_t>(o->stamp.size);
  if (size > limit) return fail(quote(baseName(path)) + " in the recovery directory is too large");
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!::ReadFile(o->h.get(), out.data() + got, want, &n, nullptr)) return win::lastFail();
    if (n == 0) break;  // shortened meanwhile: what is there
    got += n;
  }
  out.resize(got);
  return out;
}

bool missing(const Error& e) {
  return e.notFound();
}

// The directory itself, not a link to somewhere else.
Status realDir(const std::string& dir) {
  const DWORD attrs = ::GetFileAttributesW(win::wide(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return win::lastFail();
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
    return fail("the recovery directory " + quote(dir) + " is not a directory");
  return {};
}

constexpr std::size_t kPathLimit = 64 * 1024;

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

Result<OSStore::recoveryPaths> OSStore::recoveryPath(const std::string& name,
                                                     CopySlot slot) const {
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
  const std::string base =
      *dir + "\\" + recoveryBase(p.absName) + (slot == CopySlot::second ? "-2" : "");
  p.copy = base + ".kqr";
  p.pathFile = base + ".path";
  return p;
}

Result<CopyStamp> OSStore::SaveRecovery(const std::string& name, ByteSource& data, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  auto dir = recoveryDir();
  // LocalAppData is the user's own: the directory needs no bits of its own.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(win::wide(*dir)), ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
  if (auto st = realDir(*dir); !st) return std::unexpected(st.error());
  if (auto st = writeNew(p->pathFile, p->absName, 0600); !st) return std::unexpected(st.error());
  if (auto st = writeNew(p->copy, data, 0600); !st) return std::unexpected(st.error());
  auto o = openPlain(p->copy);
  if (!o) return std::unexpected(o.error());
  return o->stamp;
}

Result<std::string> OSStore::backupDir() {
  auto dir = recoveryDir();
  if (!dir) return dir;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(win::wide(*dir)), ec);
  if (ec) return std::unexpected(Error(ec.message(), ec));
  return dir;
}

Result<Bytes> OSStore::LoadRecovery(const std::string& name, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  if (auto st = realDir(*recoveryDir()); !st) return std::unexpected(st.error());
  auto text = readPlain(p->copy, static_cast<std::size_t>(PTRDIFF_MAX));
  if (!text) return std::unexpected(text.error());
  return Bytes(std::move(*text));
}

Result<std::optional<CopyStamp>> OSStore::StatRecovery(const std::string& name, CopySlot slot) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  auto o = openPlain(p->copy);
  if (!o) {
    if (missing(o.error())) return std::optional<CopyStamp>();
    return std::unexpected(o.error());
  }
  return std::optional(o->stamp);
}

Status OSStore::RemoveRecovery(const std::string& name, CopySlot slot,
                               std::optional<CopyStamp> only) {
  auto p = recoveryPath(name, slot);
  if (!p) return std::unexpected(p.error());
  if (only) {
    auto o = openPlain(p->copy);
    if (o && o->stamp != *only) return {};  // another editor's since: it stays, with its path
  }
  (void)::DeleteFileW(win::wide(p->pathFile).c_str());  // without its copy the path is never listed
  if (!::DeleteFileW(win::wide(p->copy).c_str())) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return win::failWith(e);
  }
  return {};
}

Result<std::vector<OSStore::RecoveryFile>> OSStore::RecoveryFiles() {
  auto dir = recoveryDir();
  if (!dir) return std::unexpected(dir.error());
  if (auto st = realDir(*dir); !st) {
    if (missing(st.error())) return std::vector<RecoveryFile>{};
    return std::unexpected(st.error());
  }
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd{};
  HANDLE h = ::FindFirstFileW(win::wide(*dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::vector<RecoveryFile>{};
    return win::failWith(e);
  }
  do names.push_back(win::narrow(fd.cFileName));
  while (::FindNextFileW(h, &fd));
  const DWORD e = ::GetLastError();
  ::FindClose(h);
  if (e != ERROR_NO_MORE_FILES) return win::failWith(e);
  std::ranges::sort(names);
  std::vector<RecoveryFile> out;
  for (const std::string& n : names) {
    if (!n.ends_with(".path") || n.starts_with(".")) continue;
    const std::string base = n.substr(0, n.size() - 5);
    if (!openPlain(*dir + "\\" + base + ".kqr")) continue;
    auto path = readPlain(*dir + "\\" + n, kPathLimit);
    if (!path) continue;
    out.push_back(RecoveryFile{std::move(*path),
                               base.ends_with("-2") ? CopySlot::second : CopySlot::first});
  }
  return out;
}

}  // namespace pembit

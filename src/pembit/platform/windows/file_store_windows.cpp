// The file store over Windows files: names are UTF-8 in the editor and
// UTF-16 at the system. A write goes through a temporary file beside the
// target, flushed and put in its place by ReplaceFileW, which keeps the old
// file's attributes, security and streams; a file with other hard links, or
// one that cannot be replaced while it can be written, is rewritten in place
// after a flushed backup copy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "pembit/core/over_limit.h"
#include "pembit/platform/file_store.h"
#include "pembit/platform/sidename.h"
#include "pembit/platform/shell_runner.h"
#include "pembit/platform/windows/win32.h"
#include "pembit/text/text.h"

namespace pembit {

namespace {

using win::Handle;

// Sharing everything lets the editor read a file that another program holds open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<std::wstring> fullPath(const std::wstring& name) {
  const DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return win::lastFail();
  std::wstring out(n, L'\0');
  const DWORD m = ::GetFullPathNameW(name.c_str(), n, out.data(), nullptr);
  if (m == 0 || m >= n) return win::lastFail();
  out.resize(m);
  return out;
}

// The file a path names after following links, or nothing when it cannot be
// opened (it does not exist yet, for one).
std::optional<std::wstring> finalPath(const std::wstring& path) {
  Handle h(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::nullopt;
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFinalPathNameByHandleW(h.get(), out.data(), static_cast<DWORD>(out.size()), 0);
    if (n == 0) return std::nullopt;
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n);
  }
  // The system answers in its long form; the editor shows the ordinary one.
  if (out.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + out.substr(8);
  if (out.starts_with(L"\\\\?\\")) return out.substr(4);
  return out;
}

Status writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, data.data(), chunk, &wrote, nullptr)) return win::lastFail();
    data.remove_prefix(wrote);
  }
  return {};
}

// Writes every block of `src` from its start. A block that cannot be made
// stops it, and so does a request to stop, looked at between blocks.
Status writeAll(HANDLE h, ByteSource& src, const StopRequest* stop = nullptr) {
  try {
    src.Restart();
    for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) {
      if (stop && stop->requested()) return stopped();
      if (auto st = writeAll(h, b); !st) return st;
    }
  } catch (...) {
    return std::unexpected(thrownError());
  }
  return {};
}

// What a read of a pipe or a device past its limit fails with.
Error overLimitError(const std::string& name, std::size_t limit) {
  return Error(overLimit(quote(name), limit), std::make_error_code(std::errc::file_too_large));
}

// A pipe or a device is read as far as a command's output is taken, and no
// further; a file of any size is read whole.
std::size_t readLimitOf(HANDLE h) {
  return ::GetFileType(h) == FILE_TYPE_DISK ? SIZE_MAX : OSShell().outputLimit();
}

// A file read a piece at a time, for the load pipeline; a pipe or a device
// up to its limit, a byte more fails.
class HandleReader : public FileReader {
 public:
  HandleReader(Handle h, std::size_t size, std::string name)
      : h_(std::move(h)), size_(size), limit_(readLimitOf(h_.get())), name_(std::move(name)) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::ReadFile(h_.get(), buf, want, &got, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
      return win::failWith(e);
    }
    read_ += got;
    if (read_ > limit_) return std::unexpected(overLimitError(name_, limit_));
    return static_cast<std::size_t>(got);
  }
  std::size_t SizeHint() const override { return size_; }

 private:
  Handle h_;
  std::size_t size_;
  std::size_t limit_;
  std::string name_;
  std::size_t read_ = 0;
};

// Letters and digits straight from the system's random source (rand_s behind
// random_device): 14 of 36, about 72 bits, never guessed in advance. Names
// are compared without case here, so no capitals.
std::string randomPart() {
  static constexpr char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 14; ++i) s += chars[rd() % 36];
  return s;
}

// The attributes a program may set, which a file keeps across a save.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;

// NTFS, exFAT and the long names of FAT all stop at 255 UTF-16 units.
constexpr std::size_t kNameMax = 255;

// A new file of ours beside `base` in `dir` (which ends with a separator),
// named to fit the name limit and never opening anything already there.
struct SideFile {
  std::wstring path;
  Handle h;
};
Result<SideFile> createBeside(const std::wstring& dir, const std::wstring& base, std::string_view kind) {
  for (int tries = 0; tries < 100; ++tries) {
    SideFile f;
    f.path = dir + win::wide(sideName(win::narrow(base), kind, randomPart(), kNameMax, NameUnits::utf16));
    f.h = Handle(::CreateFileW(f.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (f.h) return f;
    if (::GetLastError() != ERROR_FILE_EXISTS) return win::lastFail();
  }
  return win::failWith(ERROR_FILE_EXISTS);
}

std::pair<std::wstring, std::wstring> splitPath(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return {L"", path};
  return {path.substr(0, sep + 1), path.substr(sep + 1)};
}

// Removes a file of ours unless it is kept; a read-only one resists deletion.
struct Removal {
  const std::wstring& name;
  Handle& h;
  bool keep = false;
  ~Removal() {
    h.reset();
    if (keep) return;
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(name.c_str());
  }
};

Status rewind(HANDLE h) {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return win::lastFail();
  return {};
}

// A flushed backup copy of `old` (closed): beside the file, else in `spare`
// (the recovery folder), else in the user's temporary directory. When none
// can be made, the reasons.
Result<SideFile> makeBackup(const std::wstring& path, std::string_view old,
                            const std::function<Result<std::string>()>& spare) {
  std::vector<std::wstring> dirs;
  std::string why;
  auto [dir, base] = splitPath(path);
  dirs.push_back(dir);
  if (auto d = spare())
    dirs.push_back(win::wide(*d) + L"\\");
  else
    why = d.error().message;
  wchar_t tmp[MAX_PATH + 1];
  if (const DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp); n > 0 && n <= MAX_PATH) dirs.emplace_back(tmp, n);
  for (const std::wstring& d : dirs) {
    auto side = createBeside(d, base, "pembit-backup");
    if (side) {
      Removal removal{side->path, side->h};
      Status st = writeAll(side->h.get(), old);
      if (st && !::FlushFileBuffers(side->h.get())) st = win::lastFail();
      if (st) {
        removal.keep = true;
        side->h.reset();
        return side;
      }
      side = std::unexpected(st.error());
    }
    why += (why.empty() ? "" : "; ") + win::narrow(d) + ": " + side.error().message;
  }
  return refusal(WriteRefusal::noBackup, why);
}

// A file being rewritten in place, with its old text. Unless the write is
// done, the old text goes back on every way out (an error, an exception, a
// stop): then the backup goes, and the file takes back its old write time,
// so the editor finds it as it left it. While the backup may be the file's
// only whole copy, the stop request holds a note naming it, told as the
// editor ends.
class InPlaceRewrite {
 public:
  InPlaceRewrite(HANDLE h, std::string_view old, FILETIME written, std::optional<std::wstring> backup,
                 StopRequest* stop, const std::string& name)
      : h_(h), old_(old), written_(written), backup_(std::move(backup)), stop_(stop) {
    if (stop_ && backup_) {
      try {
        note_ = stop_->leave("the write of " + quote(name) + " was cut short: its old contents are kept in " +
                             win::narrow(*backup_));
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
  // Puts the old text back after `why`; the error to report, which names the
  // backup when it stays.
  Error restore(const Error& why) noexcept {
    settled_ = true;
    if (rewind(h_) && writeAll(h_, old_) && ::SetEndOfFile(h_) && ::FlushFileBuffers(h_)) {
      (void)::SetFileTime(h_, nullptr, nullptr, &written_);  // the text is back; the time spares a warning
      forget();
      return why;
    }
    if (!backup_) return why;
    return Error(why.message + " (the old contents are kept in " + win::narrow(*backup_) + ")", why.code);
  }

 private:
  void forget() noexcept {
    if (backup_) ::DeleteFileW(backup_->c_str());
    if (note_) stop_->settle(note_);
  }

  HANDLE h_;
  std::string_view old_;
  FILETIME written_;
  std::optional<std::wstring> backup_;
  StopRequest* stop_;
  std::uint64_t note_ = 0;
  bool settled_ = false;
};

// Writes `data` over the file itself: for a file with other hard links, or one
// that cannot be replaced (held open by a program that lets others write but
// not rename it, or in a directory that takes no new files). A backup copy is
// flushed first, beside the file or in `spare`; see InPlaceRewrite for what
// becomes of it.
Status rewriteInPlace(const std::wstring& path, ByteSource& data,
                      const std::function<Result<std::string>()>& spare, bool withoutBackup, StopRequest* stop,
                      const std::string& name) {
  Handle h(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return win::lastFail();
  FILETIME written{};
  if (!::GetFileTime(h.get(), nullptr, nullptr, &written)) return win::lastFail();
  std::string old;
  for (char buf[65536];;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return win::lastFail();
    if (n == 0) break;
    old.append(buf, n);
  }
  auto side = makeBackup(path, old, spare);
  if (!side && !withoutBackup) return std::unexpected(side.error());
  InPlaceRewrite rewrite(h.get(), old, written, side ? std::optional(side->path) : std::nullopt, stop, name);
  Status done = rewind(h.get());
  if (done) done = writeAll(h.get(), data, stop);
  if (done && !::SetEndOfFile(h.get())) done = win::lastFail();
  if (done && !::FlushFileBuffers(h.get())) done = win::lastFail();
  if (!done) return std::unexpected(rewrite.restore(done.error()));
  rewrite.done();
  return {};
}

// Writes `data` to a new file beside `path` and flushes it; the caller puts it
// in place.
Result<SideFile> writeBeside(const std::wstring& path, ByteSource& data, const StopRequest* stop = nullptr) {
  auto [dir, base] = splitPath(path);
  auto side = createBeside(dir, base, "pembit");
  if (!side) return side;
  Removal removal{side->path, side->h};
  if (auto st = writeAll(side->h.get(), data, stop); !st) return std::unexpected(st.error());
  if (!::FlushFileBuffers(side->h.get())) return win::lastFail();
  if (!::CloseHandle(side->h.release())) return win::lastFail();
  removal.keep = true;
  return side;
}

enum class Put { replacing, newOnly };

// A new file of `perm` (only its write bit counts) at `path`. New only: a
// file that appeared there since the name was found free is not replaced.
Status writeNewFrom(const std::wstring& path, ByteSource& data, unsigned perm, Put how,
                    const StopRequest* stop = nullptr) {
  auto side = writeBeside(path, data, stop);
  if (!side) return std::unexpected(side.error());
  Removal removal{side->path, side->h};
  if (!(perm & 0200) && !::SetFileAttributesW(side->path.c_str(), FILE_ATTRIBUTE_READONLY))
    return win::lastFail();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (how == Put::replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(side->path.c_str(), path.c_str(), flags)) {
    const DWORD e = ::GetLastError();
    if (how == Put::newOnly && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS))
      return refusal(WriteRefusal::appeared);
    return win::failWith(e);
  }
  removal.keep = true;
  return {};
}

// The file's status from an open handle, as Stat gives it.
FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& d) {
  FileInfo fi;
  fi.Size = static_cast<std::int64_t>((std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (std::uint64_t{d.ftLastWriteTime.dwHighDateTime} << 32) | d.ftLastWriteTime.dwLowDateTime);
  constexpr std::int64_t kUnixEpoch = 116444736000000000;
  fi.ModTime = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds((ticks - kUnixEpoch) * 100));
  fi.Id = {d.dwVolumeSerialNumber, (std::uint64_t{d.nFileIndexHigh} << 32) | d.nFileIndexLow};
  return fi;
}

// The write lock of a file: one byte far past any end a file has, so that it
// keeps out other editors of this kind that take it, and no program's reads
// or writes of the text. Waited for up to two seconds.
Status lockForWrite(HANDLE h, const StopRequest* stop) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {};
    const DWORD e = ::GetLastError();
    if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) return {};  // a file system without such locks
    if (stop && stop->requested()) return stopped();
    if (std::chrono::steady_clock::now() >= until) return refusal(WriteRefusal::busy, "try again when it has finished");
    ::Sleep(20);
  }
}

}  // namespace

void useHugePagesForLines() {}  // the default allocation serves on Windows

Result<Bytes> OSFiles::ReadFile(const std::string& name) {
  Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return win::lastFail();
  const std::size_t limit = readLimitOf(h.get());
  // The size is a hint only: the file may grow while it is read.
  LARGE_INTEGER size{};
  std::string out;
  if (::GetFileSizeEx(h.get(), &size) && size.QuadPart > 0)
    out.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t got = 0;
  for (;;) {
    if (out.size() - got < 65536) out.resize(std::max(out.capacity(), got + 65536));
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(h.get(), out.data() + got, want, &n, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
      return win::failWith(e);
    }
    if (n == 0) break;
    got += n;
    if (got > limit) return std::unexpected(overLimitError(name, limit));
  }
  out.resize(got);
  return Bytes(std::move(out));
}

Result<std::unique_ptr<FileReader>> OSFiles::OpenRead(const std::string& name) {
  Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return win::lastFail();
  LARGE_INTEGER size{};
  const std::size_t hint =
      ::GetFileSizeEx(h.get(), &size) && size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0;
  return std::make_unique<HandleReader>(std::move(h), hint, name);
}

Result<FileInfo> OSFiles::Stat(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!::GetFileAttributesExW(win::wide(name).c_str(), GetFileExInfoStandard, &d))
    return win::lastFail();
  FileInfo fi;
  fi.Size = static_cast<std::int64_t>((std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow);
  // Ticks of 100 ns since 1601, the system's epoch.
  const std::int64_t ticks = static_cast<std::int64_t>(
      (std::uint64_t{d.ftLastWriteTime.dwHighDateTime} << 32) | d.ftLastWriteTime.dwLowDateTime);
  constexpr std::int64_t kUnixEpoch = 116444736000000000;
  fi.ModTime = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::nanoseconds((ticks - kUnixEpoch) * 100));
  return fi;
}

Result<FileTarget> OSFiles::Identify(const std::string& name) {
  // No access asked for: the attributes and the identity only.
  Handle h(::CreateFileW(win::wide(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return win::lastFail();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return win::lastFail();
  FileTarget t;
  t.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  // The read-only attribute is the one the user sets and the editor asks about.
  t.writable = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  return t;
}

Result<std::string> OSFiles::backupDir() {
  if (RecoveryDir.empty()) return fail("no directory for a backup copy");
  return RecoveryDir;
}

WriteResult OSFiles::WriteFile(const std::string& name, ByteSource& data) {
  return WriteChecked(name, data, WriteCheck{});
}

WriteResult OSFiles::WriteChecked(const std::string& name, ByteSource& data, const WriteCheck& check) {
  WriteResult res{name, {}};
  auto abs = fullPath(win::wide(name));
  if (!abs) {
    res.status = std::unexpected(abs.error());
    return res;
  }
  // Through a link, the file it points to is replaced and the link stays.
  std::wstring path = finalPath(*abs).value_or(*abs);
  // Device names (CON, NUL, COM1...) come back in the device namespace.
  if (path.starts_with(L"\\\\.\\")) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = ::GetLastError();
    // A new file takes the security its directory passes on.
    if (e != ERROR_FILE_NOT_FOUND)
      res.status = win::failWith(e);
    else if (auto ok = check.against(win::failWith(e)); !ok)
      res.status = ok;
    else
      res.status = writeNewFrom(path, data, 0644, Put::newOnly, stop);
    return res;
  }
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  const auto spare = [this] { return backupDir(); };
  const bool writable = !(attrs & FILE_ATTRIBUTE_READONLY);
  // Held, and locked, until the file is replaced: other editors of this kind
  // wait, and the file is looked at again once they are done.
  Handle locked;
  BY_HANDLE_FILE_INFORMATION info{};
  for (int round = 0;; ++round) {
    if (round == 10) {
      res.status = refusal(WriteRefusal::busy, "its name keeps changing");
      return res;
    }
    locked = Handle(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!locked) {
      res.status = win::lastFail();
      return res;
    }
    if (auto ok = lockForWrite(locked.get(), stop); !ok) {
      res.status = ok;
      return res;
    }
    if (!::GetFileInformationByHandle(locked.get(), &info)) {
      res.status = win::lastFail();
      return res;
    }
    // Under the lock, the name still leads to the file locked: another
    // editor may have put a new file there while this one waited.
    Handle again(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION now{};
    if (again && ::GetFileInformationByHandle(again.get(), &now) && infoOf(now).Id == infoOf(info).Id) break;
  }
  if (auto ok = check.against(infoOf(info)); !ok) {
    res.status = ok;
    return res;
  }
  if (info.nNumberOfLinks > 1 && writable) {
    res.status = rewriteInPlace(path, data, spare, check.withoutBackup, stop, name);
    return res;
  }
  auto side = writeBeside(path, data, stop);
  if (!side) {
    // A directory that takes no new files, around a file that may be written.
    if (writable && side.error().code == std::error_code(ERROR_ACCESS_DENIED, std::system_category()))
      res.status = rewriteInPlace(path, data, spare, check.withoutBackup, stop, name);
    else
      res.status = std::unexpected(side.error());
    return res;
  }
  Removal removal{side->path, side->h};
  // A forced write over a read-only file: the attribute comes back below.
  if (!writable && !::SetFileAttributesW(path.c_str(), attrs & kSettable & ~FILE_ATTRIBUTE_READONLY)) {
    res.status = win::lastFail();
    return res;
  }
  // ReplaceFileW keeps the old file's attributes, security, streams and
  // creation time on the new contents.
  if (::ReplaceFileW(path.c_str(), side->path.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    removal.keep = true;
    // The call keeps them as a rule; put back where an implementation of it
    // did not (wine's drops a hidden attribute), and the read-only one taken
    // off above.
    const DWORD now = ::GetFileAttributesW(path.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || (now & kSettable) != (attrs & kSettable))
      (void)::SetFileAttributesW(path.c_str(), attrs & kSettable);  // best effort: the contents are safe
    return res;
  }
  const DWORD e = ::GetLastError();
  if (writable && (e == ERROR_SHARING_VIOLATION || e == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                   e == ERROR_UNABLE_TO_MOVE_REPLACEMENT)) {
    res.status = rewriteInPlace(path, data, spare, check.withoutBackup, stop, name);
    return res;
  }
  // Where ReplaceFileW is not to be had, a move over the old file, which
  // carries the attributes over by hand.
  (void)::SetFileAttributesW(side->path.c_str(), attrs & kSettable & ~FILE_ATTRIBUTE_READONLY);  // best effort
  if (!::MoveFileExW(side->path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    res.status = win::lastFail();
    if (!writable) (void)::SetFileAttributesW(path.c_str(), attrs & kSettable);  // as it was
    return res;
  }
  removal.keep = true;
  (void)::SetFileAttributesW(path.c_str(), attrs & kSettable);  // best effort: the contents are safe
  return res;
}

Status writeNew(const std::string& utf8Path, ByteSource& data, unsigned perm) {
  return writeNewFrom(win::wide(utf8Path), data, perm, Put::replacing);
}

Status writeNew(const std::string& utf8Path, std::string_view data, unsigned perm) {
  ViewSource src(data);
  return writeNew(utf8Path, src, perm);
}

}  // namespace pembit

// The file store over Windows files: names are UTF-8 in the editor and
// UTF-16 at the system; a write goes through a temporary file beside the
// target, flushed and moved over it with write-through.
#include <algorithm>
#include <optional>
#include <random>

#include "pembit/osfiles.h"
#include "pembit/win32.h"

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

// A file read a piece at a time, for the load pipeline.
class HandleReader : public FileReader {
 public:
  HandleReader(Handle h, std::size_t size) : h_(std::move(h)), size_(size) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::ReadFile(h_.get(), buf, want, &got, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
      return win::failWith(e);
    }
    return static_cast<std::size_t>(got);
  }
  std::size_t SizeHint() const override { return size_; }

 private:
  Handle h_;
  std::size_t size_;
};

std::wstring randomPart() {
  static constexpr wchar_t chars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen(std::random_device{}());
  std::uniform_int_distribution<int> pick(0, 35);
  std::wstring s;
  for (int i = 0; i < 8; ++i) s += chars[pick(gen)];
  return s;
}

}  // namespace

void useHugePagesForLines() {}  // the default allocation serves on Windows

Result<Bytes> OSFiles::ReadFile(const std::string& name) {
  Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return win::lastFail();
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
  return std::make_unique<HandleReader>(std::move(h), hint);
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

WriteResult OSFiles::WriteFile(const std::string& name, std::string_view data) {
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
    if (e == ERROR_FILE_NOT_FOUND)
      res.status = writeNew(win::narrow(path), data, 0644);
    else
      res.status = win::failWith(e);
    return res;
  }
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  // The read-only attribute is the one permission bit Windows keeps.
  res.status = writeNew(win::narrow(path), data, attrs & FILE_ATTRIBUTE_READONLY ? 0444 : 0644);
  return res;
}

Status writeNew(const std::string& utf8Path, std::string_view data, unsigned perm) {
  const std::wstring path = win::wide(utf8Path);
  const std::size_t sep = path.find_last_of(L"\\/");
  const std::wstring dir = sep == std::wstring::npos ? L"" : path.substr(0, sep + 1);
  const std::wstring base = sep == std::wstring::npos ? path : path.substr(sep + 1);
  std::wstring tmp;
  Handle h;
  for (int tries = 0; !h; ++tries) {
    tmp = dir + L"." + base + L".pembit-" + randomPart();
    h = Handle(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h && (::GetLastError() != ERROR_FILE_EXISTS || tries >= 100)) return win::lastFail();
  }
  bool keep = false;
  struct Cleanup {
    const std::wstring& name;
    Handle& h;
    bool& keep;
    ~Cleanup() {
      h.reset();
      if (keep) return;
      ::SetFileAttributesW(name.c_str(),
                           FILE_ATTRIBUTE_NORMAL);  // a read-only file resists deletion
      ::DeleteFileW(name.c_str());
    }
  } cleanup{tmp, h, keep};

  if (auto st = writeAll(h.get(), data); !st) return st;
  if (!::FlushFileBuffers(h.get())) return win::lastFail();
  if (!::CloseHandle(h.release())) return win::lastFail();
  if (!(perm & 0200) && !::SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_READONLY))
    return win::lastFail();
  if (!::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return win::lastFail();
  keep = true;
  return {};
}

}  // namespace pembit

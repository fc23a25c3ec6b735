// The prompts' history file on Windows, under the user's local application
// data (the user's own by its permissions): written whole beside itself and
// moved into place, so that a reader never sees half of it.
#include <algorithm>
#include <cstdlib>

#include "pembit/platform/file_store.h"
#include "pembit/platform/windows/win32.h"

namespace pembit {

namespace {

constexpr std::size_t kMostHistoryBytes = std::size_t{1} << 22;

}  // namespace

std::optional<std::string> OSFiles::HistoryPath() {
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) return std::nullopt;
  return win::narrow(local) + "\\pembit\\history";
}

Result<Bytes> OSFiles::ReadPrivateFile(const std::string& name) {
  win::Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return win::lastFail();
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)))
    return fail(name + ": not a regular file");
  bool over = false;
  auto got = win::readWhole(h.get(), kMostHistoryBytes, over);
  if (!got) return std::unexpected(got.error());
  if (over) return fail(name + ": too large");
  return Bytes(std::move(*got));
}

Status OSFiles::WritePrivateFile(const std::string& name, std::string_view data) {
  const std::wstring target = win::wide(name);
  // The folders up to the last part, where they are missing.
  for (std::size_t at = target.find_first_of(L"\\/", 3); at != std::wstring::npos;
       at = target.find_first_of(L"\\/", at + 1)) {
    const std::wstring folder = target.substr(0, at);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return win::lastFail();
  }
  const std::wstring temp = target + L".new" + std::to_wstring(::GetCurrentProcessId());
  struct Temp {
    const std::wstring& path;
    bool kept = false;
    ~Temp() {
      if (!kept) ::DeleteFileW(path.c_str());
    }
  } guard{temp};
  {
    win::Handle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return win::lastFail();
    for (std::size_t at = 0; at < data.size();) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - at, 1u << 20));
      if (!::WriteFile(h.get(), data.data() + at, want, &n, nullptr)) return win::lastFail();
      at += n;
    }
    if (!::FlushFileBuffers(h.get())) return win::lastFail();
  }
  if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return win::lastFail();
  guard.kept = true;
  return {};
}

}  // namespace pembit

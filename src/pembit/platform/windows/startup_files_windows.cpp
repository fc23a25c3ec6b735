// What the start-up commands need of Windows: the environment as UTF-16,
// and a file of commands. Files here have no owner in the POSIX sense that
// could be compared cheaply, and a profile's folders are the user's own by
// their permissions: only a regular file is asked for.
#include <cstdlib>

#include "pembit/platform/file_store.h"
#include "pembit/platform/windows/win32.h"

namespace pembit {

namespace {

// A start-up file has a few lines: anything larger is not one.
constexpr std::size_t kMostStartupBytes = std::size_t{1} << 20;

}  // namespace

Result<Bytes> OSFiles::ReadOwnFile(const std::string& name) {
  win::Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return win::lastFail();
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return fail("it is not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return win::lastFail();
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return fail("it is not a regular file");
  bool over = false;
  auto got = win::readWhole(h.get(), kMostStartupBytes, over);
  if (!got) return std::unexpected(got.error());
  if (over) return fail("it is larger than a megabyte");
  return Bytes(std::move(*got));
}

std::optional<std::string> OSFiles::Variable(const std::string& name) {
  if (const wchar_t* v = ::_wgetenv(win::wide(name).c_str())) return win::narrow(v);
  return std::nullopt;
}

}  // namespace pembit

#include "pembit/platform/windows/win32.h"

#include <cerrno>
#include <system_error>

namespace pembit::win {

std::wstring wide(std::string_view utf8) {
  // The system call treats a length of zero as a failure, so empty text never reaches it.
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

Error error(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // narrow() copies the text, so the buffer the system allocated can be freed right after.
  std::string msg = n ? narrow(std::wstring_view(buf, n)) : "error " + std::to_string(code);
  if (buf) ::LocalFree(buf);
  // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer message.
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' '))
    msg.pop_back();
  if (!msg.empty() && msg.back() == '.') msg.pop_back();
  // The editor asks the portable question (does it exist?) of the code.
  std::error_code ec(static_cast<int>(code), std::system_category());
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  return Error(std::move(msg), ec);
}

Result<std::string> readWhole(HANDLE h, std::size_t most, bool& over) {
  over = false;
  std::string out;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) return lastFail();
    if (n == 0) return out;
    out.append(buf, n);
    if (out.size() > most) {
      over = true;
      return std::string();
    }
  }
}

}  // namespace pembit::win

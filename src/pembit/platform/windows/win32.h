// What the Windows layers share: names are UTF-8 in the editor and UTF-16 at
// the system, and the system's errors become the editor's error values.
// Included only by the Windows twins of the platform files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "pembit/core/error.h"

namespace pembit::win {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code, without its trailing line end. A
// missing file or directory answers notFound().
Error error(DWORD code);
inline std::unexpected<Error> failWith(DWORD code) {
  return std::unexpected(error(code));
}
inline std::unexpected<Error> lastFail() {
  return failWith(::GetLastError());
}

// A small file's whole contents from `h`; `over` is set, and what was read
// dropped, once it holds more than `most` bytes.
Result<std::string> readWhole(HANDLE h, std::size_t most, bool& over);

// Closes a handle on every way out.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) {
    if (h_) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace pembit::win

// The Windows clipboard behind the editor's `Clipboard`. The steps (opening
// with retries, the order of the calls, giving back every block on every way
// out) are written against `clipboardAPI`, so they are tested on every
// platform; clipboard_windows.cpp gives the system's calls on Windows.
#pragma once

#include <cstddef>
#include <string>

#include "pembit/core/registers.h"

namespace pembit {

// The clipboard and global-memory calls of Windows, one for one. Blocks and
// the clipboard's data are the system's handles.
class clipboardAPI {
 public:
  virtual ~clipboardAPI() = default;
  virtual bool open() = 0;                     // OpenClipboard with no owner window
  virtual void close() = 0;                    // CloseClipboard
  virtual bool empty() = 0;                    // EmptyClipboard
  virtual void* text() = 0;                    // GetClipboardData(CF_UNICODETEXT); null: none
  virtual bool setText(void* block) = 0;       // SetClipboardData(CF_UNICODETEXT, block)
  virtual void* alloc(std::size_t bytes) = 0;  // GlobalAlloc(GMEM_MOVEABLE, bytes)
  virtual void free(void* block) = 0;          // GlobalFree
  virtual void* lock(void* block) = 0;         // GlobalLock; null: failed
  virtual void unlock(void* block) = 0;        // GlobalUnlock
  virtual std::size_t size(void* block) = 0;   // GlobalSize, in bytes
  virtual void sleep(int ms) = 0;
};

class winClipboard : public Clipboard {
 public:
  explicit winClipboard(clipboardAPI& api) : api_(api) {}

  static constexpr int kOpenTries = 10;
  static constexpr int kOpenPauseMs = 20;

  Result<std::string> Get() override;
  Status Set(const std::string& text) override;
  // The clipboard holds CR LF line ends and stops at a zero character.
  bool Echoes(std::string_view got, std::string_view set) const override;

 private:
  Status open();
  clipboardAPI& api_;
};

// The system's calls, for a winClipboard of the real clipboard; defined on
// Windows only (clipboard_windows.cpp).
clipboardAPI& win32ClipboardAPI();

}  // namespace pembit

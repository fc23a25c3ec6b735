// The Windows calls behind winClipboard. Built on Windows only.
#ifdef _WIN32

#include <windows.h>

#include "pembit/platform/windows/win_clipboard.h"

namespace pembit {

namespace {

// Passes each call straight to the system; the order of open, lock and close is the caller's to
// keep.
class win32Clipboard : public clipboardAPI {
 public:
  bool open() override { return OpenClipboard(nullptr) != 0; }
  void close() override { CloseClipboard(); }
  bool empty() override { return EmptyClipboard() != 0; }
  // The block stays the clipboard's: it must not be freed, nor used after close.
  void* text() override { return GetClipboardData(CF_UNICODETEXT); }
  // On success the system owns the block; on failure it is still the caller's to free.
  bool setText(void* block) override { return SetClipboardData(CF_UNICODETEXT, block) != nullptr; }
  // The clipboard wants movable memory, so this is a handle, and lock gives the address.
  void* alloc(std::size_t bytes) override { return GlobalAlloc(GMEM_MOVEABLE, bytes); }
  void free(void* block) override { GlobalFree(block); }
  void* lock(void* block) override { return GlobalLock(block); }
  void unlock(void* block) override { GlobalUnlock(block); }
  std::size_t size(void* block) override { return GlobalSize(block); }
  void sleep(int ms) override { Sleep(static_cast<DWORD>(ms)); }
};

}  // namespace

clipboardAPI& win32ClipboardAPI() {
  static win32Clipboard api;
  return api;
}

}  // namespace pembit

#endif

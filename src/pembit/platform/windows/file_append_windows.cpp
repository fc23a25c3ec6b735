// Appending to a file («:w >> name») on Windows: the bytes go at the end of
// the file in place and are flushed; a failure part-way cuts the file back
// to the length it had.
#include <algorithm>

#include "pembit/platform/file_store.h"
#include "pembit/platform/windows/win32.h"

namespace pembit {

namespace {

// What making a block throws, and a request to stop between blocks, fail
// the append as an error does: the caller cuts the file back.
Status appendAll(HANDLE h, ByteSource& src, const StopRequest* stop) {
  try {
    src.Restart();
    for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) {
      if (stop && stop->requested()) return stopped();
      while (!b.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(b.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(h, b.data(), chunk, &wrote, nullptr)) return win::lastFail();
        b.remove_prefix(wrote);
      }
    }
  } catch (...) {
    return std::unexpected(thrownError());
  }
  if (!::FlushFileBuffers(h)) return win::lastFail();
  return {};
}

}  // namespace

WriteResult OSFiles::AppendFile(const std::string& name, ByteSource& data, bool create) {
  WriteResult res{name, {}};
  win::Handle h(::CreateFileW(win::wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    res.status = win::lastFail();
    return res;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(h.get(), &size)) {
    res.status = fail(name + " is not a regular file");
    return res;
  }
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(h.get(), zero, nullptr, FILE_END)) {
    res.status = win::lastFail();
    return res;
  }
  if (auto st = appendAll(h.get(), data, stop); !st) {
    // Nothing of a failed append stays: the file is cut back.
    if (::SetFilePointerEx(h.get(), size, nullptr, FILE_BEGIN)) (void)::SetEndOfFile(h.get());  // best effort
    res.status = st;
  }
  return res;
}

}  // namespace pembit

#include "pembit/platform/windows/win_clipboard.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pembit/platform/windows/clipboard_text.h"

namespace pembit {

namespace {

// Runs `f` when the scope ends, on every way out.
template <class F>
class atExit {
 public:
  explicit atExit(F f) : f_(std::move(f)) {}
  ~atExit() { f_(); }
  atExit(const atExit&) = delete;
  atExit& operator=(const atExit&) = delete;

 private:
  F f_;
};

}  // namespace

Status winClipboard::open() {
  // Another program may hold the clipboard for a moment.
  for (int i = 0; i < kOpenTries; ++i) {
    if (api_.open()) return {};
    api_.sleep(kOpenPauseMs);
  }
  return fail("another program has the clipboard open");
}

Result<std::string> winClipboard::Get() {
  if (auto st = open(); !st) return std::unexpected(st.error());
  const atExit closing([this] { api_.close(); });
  void* data = api_.text();
  if (!data) return std::string();  // no text on the clipboard reads as empty
  const auto* units = static_cast<const char16_t*>(api_.lock(data));
  if (!units) return fail("can't read the clipboard");
  const atExit unlocking([this, data] { api_.unlock(data); });
  // A block whose text lacks its zero unit is read no further than its end.
  const std::size_t n = std::min(api_.size(data) / sizeof(char16_t), kClipboardUnitsMax);
  return clipboardText(std::u16string_view(units, n));
}

bool winClipboard::Echoes(std::string_view got, std::string_view set) const {
  // A read stops after kClipboardUnitsMax units, and no byte gives less than
  // a third of a unit: what lies further cannot be read back.
  return got ==
         clipboardText(clipboardUnits(set.substr(0, std::min(set.size(), 4 * kClipboardUnitsMax))));
}

Status winClipboard::Set(const std::string& text) {
  const std::u16string units = clipboardUnits(text);
  const std::size_t bytes = units.size() * sizeof(char16_t);
  void* block = api_.alloc(bytes);
  if (!block) return fail("no memory for the clipboard");
  void* to = api_.lock(block);
  if (!to) {
    api_.free(block);
    return fail("can't write the clipboard");
  }
  std::memcpy(to, units.data(), bytes);
  api_.unlock(block);
  // The old contents go only now that the new block is ready.
  if (auto st = open(); !st) {
    api_.free(block);
    return st;
  }
  const atExit closing([this] { api_.close(); });
  if (!api_.empty() || !api_.setText(block)) {
    api_.free(block);
    return fail("can't write the clipboard");
  }
  return {};  // the block is the system's now
}

}  // namespace pembit

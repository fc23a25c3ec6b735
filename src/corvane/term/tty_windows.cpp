/*
 * Opens the console for the editor, turns its input records into events and its errors into
 * readable messages, and puts the console back afterwards. Open builds the cell screen over the
 * device from openTTY, which notes the console's modes and code page as it changes them and hands
 * the old values to winTTY for Restore. Input flows from ReadKeys through mirror, which copies the
 * system's records into plain structs, to the converter that makes the events. Output goes out as
 * bytes through Write. The size last seen is shared state: the constructor seeds it, and ReadKeys
 * has it checked again.
 */
#include "corvane/term/tty_windows.h"

#include <windows.h>

#include <array>
#include <cstdlib>

#include "corvane/term/console_input.h"

namespace corvane::term {

namespace {

constexpr DWORD kWindowInput = 0x8, kMouseInput = 0x10, kExtendedFlags = 0x80;
constexpr DWORD kProcessedOutput = 0x1, kVTProcessing = 0x4, kNoAutoReturn = 0x8;
constexpr UINT kUTF8 = 65001;

// Converts in two passes: the first call has no output buffer and only measures, the second fills
// the string. As n is explicit, no terminator is counted: one "é" gives a len of 2.
std::string utf8(const wchar_t* s, int n) {
  const int len = ::WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), len, nullptr, nullptr);
  return out;
}

std::unexpected<DeviceError> sysError(const char* what, DWORD code) {
  wchar_t* buf = nullptr;
  // The system allocates the text and stores its address in buf, hence the cast of a pointer to a
  // pointer and the LocalFree below. Inserts are ignored because no arguments are passed for them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // A code without a system text still gives a message: 5 would read "error 5".
  std::string msg = n ? utf8(buf, static_cast<int>(n)) : "error " + std::to_string(code);
  if (buf) ::LocalFree(buf);
  // System messages end in a full stop and a line break, which would look wrong inside a longer
  // message.
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == '.'))
    msg.pop_back();
  return screen::failed(std::string(what) + ": " + msg);
}

// Call this straight after the failed call, since another system call may overwrite the thread's
// error code.
std::unexpected<DeviceError> lastError(const char* what) {
  return sysError(what, ::GetLastError());
}

HANDLE openConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The standard handle when it is a console, else the named console device.
// Handles opened here stay open until the process ends.
bool consoleHandle(DWORD std, const wchar_t* device, HANDLE& h, DWORD& mode) {
  h = ::GetStdHandle(std);
  // GetConsoleMode is the test for a console: it fails on a file or pipe, so redirected output
  // falls through to the named device. The mode it stores is the one Restore later sets.
  if (h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode)) return true;
  h = openConsole(device);
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

std::optional<SMALL_RECT> window(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out, &info)) return std::nullopt;
  return info.srWindow;
}

inputRecord mirror(const INPUT_RECORD& r) {
  inputRecord m;
  m.eventType = r.EventType;
  // The event is a union, so only the member that matches the type may be read. Records of other
  // kinds carry their type alone.
  if (r.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    m.key = keyRecord{k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
                      static_cast<char16_t>(k.uChar.UnicodeChar),
                      static_cast<std::uint32_t>(k.dwControlKeyState)};
  } else if (r.EventType == MOUSE_EVENT) {
    const MOUSE_EVENT_RECORD& e = r.Event.MouseEvent;
    m.mouse = mouseRecord{e.dwMousePosition.X, e.dwMousePosition.Y,
                          static_cast<std::uint32_t>(e.dwButtonState),
                          static_cast<std::uint32_t>(e.dwControlKeyState),
                          static_cast<std::uint32_t>(e.dwEventFlags)};
  }
  return m;
}

// Holds the console in raw mode for as long as it lives. The destructor restores it but drops
// errors; call Restore first to see them.
class winTTY : public tty, public keyTTY {
 public:
  winTTY(HANDLE in, HANDLE out, DWORD inMode, DWORD outMode, DWORD rawIn, DWORD rawOut, UINT outCP)
      : in_(in),
        out_(out),
        inMode_(inMode),
        outMode_(outMode),
        rawIn_(rawIn),
        rawOut_(rawOut),
        outCP_(outCP) {
    if (auto sz = windowSize()) {
      size_.lastCols = sz->first;
      size_.lastRow = sz->second;
    }
  }
  ~winTTY() override { (void)Restore(); }

  Result<std::size_t> ReadTimeout(std::span<char>, int) override {
    return screen::failed("the Windows console reads keys, not bytes");
  }

  ResizeSignal& Resized() override { return size_.resized; }

  Status Restore() override {
    // The exchange lets one call do the work, so the destructor does nothing after an explicit
    // Restore. A failed restore is not tried again either.
    if (restored_.exchange(true)) return {};
    (void)::SetConsoleOutputCP(outCP_);  // a code page that will not come back is no reason to stop
    const bool inOk = ::SetConsoleMode(in_, inMode_);
    // Saved now because the next SetConsoleMode may overwrite it. Output is restored even when
    // input failed, and the input error is reported first.
    const DWORD inErr = ::GetLastError();
    const bool outOk = ::SetConsoleMode(out_, outMode_);
    if (!inOk) return sysError("restore console input", inErr);
    if (!outOk) return lastError("restore console output");
    return {};
  }

  Result<std::pair<int, int>> Size() override {
    const std::optional<SMALL_RECT> w = window(out_);
    if (!w) return lastError("console size");
    // Both edges of the window are inclusive: Left 0 and Right 79 make 80 columns.
    return std::pair<int, int>{w->Right - w->Left + 1, w->Bottom - w->Top + 1};
  }

  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD wrote = 0;
      // At most 1 MiB goes out per call, which also keeps the count within a DWORD. The loop
      // advances by what was really written, so a short write resumes where it stopped.
      const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!::WriteFile(out_, bytes.data(), n, &wrote, nullptr)) return lastError("write");
      bytes.remove_prefix(wrote);
    }
    return {};
  }

  // The system's own sound for the bell, as other console programs give it;
  // the flash is the VT sequence the console and its terminals understand.
  Status Bell(screen::BellKind kind) override {
    if (kind == screen::BellKind::audible && ::MessageBeep(MB_OK)) return {};
    return tty::Bell(kind);
  }

  Result<std::vector<Event>> ReadKeys(int timeoutMs) override {
    // A negative timeout waits without end, so the size check after a quiet interval needs a
    // timeout of zero or more.
    const DWORD waited = ::WaitForSingleObject(in_, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs));
    if (waited == WAIT_FAILED) return lastError("wait for console input");
    if (waited != WAIT_OBJECT_0) {
      // The console does not always report a new size: look after every quiet interval.
      checkSize();
      return std::vector<Event>{};
    }
    // Up to 16 records are taken per call; further ones stay queued and end the next wait at once.
    std::array<INPUT_RECORD, 16> recs{};
    DWORD n = 0;
    if (!::ReadConsoleInputW(in_, recs.data(), static_cast<DWORD>(recs.size()), &n))
      return lastError("read console input");
    std::vector<inputRecord> mirrored;
    mirrored.reserve(n);
    for (DWORD i = 0; i < n; ++i) mirrored.push_back(mirror(recs[i]));
    return input_.convert(
        mirrored,
        [this]() -> std::optional<std::pair<int, int>> {
          // Mouse positions count from the corner of the screen buffer, not of the window, so the
          // converter is given a way to ask for the window's origin.
          if (auto w = window(out_)) return std::pair<int, int>{w->Left, w->Top};
          return std::nullopt;
        },
        [this] { checkSize(); });
  }

 private:
  std::optional<std::pair<int, int>> windowSize() {
    auto r = Size();
    if (!r) return std::nullopt;
    return *r;
  }
  void checkSize() { size_.check(windowSize()); }

  HANDLE in_, out_;
  DWORD inMode_, outMode_;
  [[maybe_unused]] DWORD rawIn_, rawOut_;  // the modes set at open, for a debugger's eyes
  UINT outCP_;
  sizeWatch size_;
  consoleInput input_;
  std::atomic<bool> restored_{false};
};

}  // namespace

Result<std::unique_ptr<tty>> openTTY(bool mouse) {
  HANDLE in, out;
  DWORD inMode = 0, outMode = 0;
  if (!consoleHandle(STD_INPUT_HANDLE, L"CONIN$", in, inMode))
    return screen::failed("standard input is not a console, and there is none");
  if (!consoleHandle(STD_OUTPUT_HANDLE, L"CONOUT$", out, outMode))
    return screen::failed("standard output is not a console, and there is none");
  // No line input, no echo, no processed input (Ctrl-C arrives as a key), no
  // quick-edit selection, no VT input: keys come as records.
  const DWORD rawIn = kWindowInput | kExtendedFlags | (mouse ? kMouseInput : 0);
  // The mode is built from nothing, so flags not named are switched off: 0x98 with the mouse, 0x88
  // without.
  if (!::SetConsoleMode(in, rawIn)) return lastError("console input mode");
  // Output flags are added to those already set: 0x3 becomes 0xF.
  const DWORD rawOut = outMode | kProcessedOutput | kVTProcessing | kNoAutoReturn;
  // No winTTY exists yet to undo the input mode, so a failure here must put it back by hand.
  if (!::SetConsoleMode(out, rawOut)) {
    (void)::SetConsoleMode(in, inMode);
    return screen::failed("this console has no VT mode: the editors need Windows 10 or later");
  }
  // Read before the change below, or the old code page would be lost to Restore.
  const UINT outCP = ::GetConsoleOutputCP();
  (void)::SetConsoleOutputCP(kUTF8);
  return std::make_unique<winTTY>(in, out, inMode, outMode, rawIn, rawOut, outCP);
}

Result<std::unique_ptr<Terminal>> Open() {
  Result<std::unique_ptr<tty>> t = openTTY(true);
  if (!t) return std::unexpected(t.error());
  Caps caps;
  // Only the presence of the variable counts, so NO_COLOR=0 turns colours off too.
  caps.Colors = std::getenv("NO_COLOR") ? 0 : 16;
  caps.AltTap = true;
  caps.OptionChars = false;
  Result<std::unique_ptr<CellScreen>> s = newScreen(std::move(*t), ANSI(), caps, true, false);
  if (!s) return std::unexpected(s.error());
  return std::move(*s);
}

}  // namespace corvane::term

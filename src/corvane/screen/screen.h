// The abstract terminal the editor draws on, and the results of terminal
// operations: success converts to true, a failure holds a DeviceError.
#pragma once

#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
#else
#include "corvane/screen/expected_compat.h"
#endif
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/screen/vocabulary.h"

namespace corvane::screen {

// A device failure, or the end of input (which ends the editor normally).
struct DeviceError {
  std::string message;
  bool endOfInput = false;
};

// A value or the device's error. A result must be looked at: dropping one is
// a warning (an error with PEMBIT_WERROR); `(void)` says it is dropped on purpose.
template <class T>
struct [[nodiscard]] Result : std::expected<T, DeviceError> {
  using Base = std::expected<T, DeviceError>;
  using Base::Base;
  Result() = default;
  // From the plain form, which the monadic operations of std::expected return.
  Result(Base b) : Base(std::move(b)) {}  // NOLINT: implicit, as the two forms are one
};
// Success or the device's error.
using Status = Result<void>;

inline std::unexpected<DeviceError> failed(std::string message, bool endOfInput = false) {
  return std::unexpected(DeviceError{std::move(message), endOfInput});
}
// What every read gives once the screen is closed.
inline std::unexpected<DeviceError> endOfInput() { return failed("EOF", true); }

// What a terminal without job control answers a request to suspend.
inline std::unexpected<DeviceError> cannotSuspend() {
  return failed("this terminal cannot suspend the editor");
}

// How the bell shows: a sound, or the screen flashing once.
enum class BellKind { audible, visual };

// The abstract terminal the editor draws on.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual Caps caps() = 0;
  // Sends the frame. A failed write also ends input: PollEvent then reports
  // the same error.
  virtual Status Flush() = 0;
  // Waits for the next input event.
  virtual Result<Event> PollEvent() = 0;
  // The same for at most `limit`: none when the time ran out. A screen that
  // cannot wait for a time waits as PollEvent does.
  virtual Result<std::optional<Event>> PollEventFor(std::chrono::milliseconds limit) {
    (void)limit;
    auto ev = PollEvent();
    if (!ev) return std::unexpected(ev.error());
    return std::optional<Event>(std::move(*ev));
  }
  // Whether an input event has already arrived, so that PollEvent will not
  // wait: a frame drawn before it can be skipped. Without a queue, false.
  virtual bool Pending() { return false; }
  // Whether input is read in the background and queued whether or not
  // anyone polls, so that polling ahead loses nothing.
  virtual bool ReadAhead() const { return false; }
  virtual void SetCell(int x, int y, Cell cell) = 0;
  virtual void ShowCursor(int x, int y, Cursor shape) = 0;
  virtual std::pair<int, int> Size() = 0;
  // Makes the next Flush send every cell, for when the terminal's picture
  // may have been spoiled by another program. Nothing to do without one.
  virtual void Sync() {}
  // Gives the terminal back to the shell and stops the program until the
  // shell continues it (job control), then takes the terminal again and
  // repaints every cell. A screen that cannot do this fails and changes nothing.
  virtual Status Suspend() { return cannotSuspend(); }
  // Has the terminal mark pasted text (bracketed paste), so that it arrives
  // as a paste and not as typed keys; off while another program reads the
  // keys. A screen without the mode does nothing.
  virtual Status BracketedPaste(bool on) {
    (void)on;
    return {};
  }
  // Rings the terminal's bell at once, or flashes the screen. A screen
  // without one does nothing.
  virtual Status Bell(BellKind kind) {
    (void)kind;
    return {};
  }
  // Puts text on the clipboard of the terminal itself (the one the user's
  // desktop shows), for when no other way to the clipboard exists. A screen
  // that cannot do this fails.
  virtual Status SetClipboard(std::string_view text) {
    (void)text;
    return failed("this terminal has no clipboard");
  }
};

}  // namespace corvane::screen

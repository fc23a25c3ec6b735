// The cell screen: a double-buffered grid of cells over a terminal device.
// Flush sends only the cells that changed, in one write; two background
// tasks read input and watch the device's size.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "corvane/screen/screen.h"
#include "corvane/term/keys.h"
#include "corvane/term/terminfo.h"

namespace corvane::term {

using screen::Caps;
using screen::Cell;
using screen::Cursor;
using screen::DeviceError;
using screen::Event;
using screen::Result;
using screen::Status;

// A queue of capacity one that receives an item when the device's size may
// have changed; items that arrive while one waits are merged into it.
class ResizeSignal {
 public:
  virtual ~ResizeSignal() = default;
  // Takes the waiting item, waiting at most `timeoutMs`; false when none came.
  virtual bool wait(int timeoutMs) = 0;
};

// A terminal device.
class tty {
 public:
  virtual ~tty() = default;
  // Reads what arrives within `timeoutMs` and gives how many bytes came; 0
  // only when time ran out (a wait a signal interrupts goes on).
  virtual Result<std::size_t> ReadTimeout(std::span<char> buf, int timeoutMs) = 0;
  virtual ResizeSignal& Resized() = 0;
  virtual Status Restore() = 0;
  // Columns and rows.
  virtual Result<std::pair<int, int>> Size() = 0;
  virtual Status Write(std::string_view bytes) = 0;
  // Job control: gives the device its own modes back, stops the process
  // until it is continued, then takes the device again. Devices without
  // it fail at once.
  virtual bool CanSuspend() const { return false; }
  virtual Status Suspend() { return screen::cannotSuspend(); }
  // The bell: BEL, or the screen shown in reverse for a moment (DECSCNM on
  // and off again).
  virtual Status Bell(screen::BellKind kind);
  // Takes the device again after the process was stopped and continued by
  // someone else, whose shell may have changed its modes meanwhile.
  virtual Status Retake() { return {}; }
};

// A device that delivers key events itself instead of bytes.
class keyTTY {
 public:
  virtual ~keyTTY() = default;
  virtual Result<std::vector<Event>> ReadKeys(int timeoutMs) = 0;
};

// What Open returns: a screen that can be closed.
class Terminal : public screen::Screen {
 public:
  virtual Status Close() = 0;
  // The process was continued after a stop: the terminal is taken again and
  // the next frame repaints it all. Input gets a size event to draw one.
  virtual void Continued() {}
};

class CellScreen : public Terminal {
 public:
  // Sets the device up (alternate screen, keypad, mouse) and starts the tasks.
  static Result<std::unique_ptr<CellScreen>> create(std::unique_ptr<tty> device, Terminfo ti,
                                                    Caps caps, bool shapes, bool mouse);

  static constexpr std::size_t kQueue = 64;
  static constexpr int kReadTimeoutMs = 25;

  ~CellScreen() override;

  Caps caps() override { return caps_; }
  Status Close() override;
  Status Flush() override;
  Result<Event> PollEvent() override;
  Result<std::optional<Event>> PollEventFor(std::chrono::milliseconds limit) override;
  bool Pending() override;
  void SetCell(int x, int y, Cell cell) override;
  void ShowCursor(int x, int y, Cursor shape) override;
  std::pair<int, int> Size() override;
  void Sync() override;
  Status Suspend() override;
  void Continued() override;
  bool ReadAhead() const override { return true; }
  // Rings the device's bell at once, between frames.
  Status Bell(screen::BellKind kind) override;
  // Sends the text at once as an OSC 52 sequence; longer text than
  // kClipboardMax fails and sends nothing.
  Status SetClipboard(std::string_view text) override;
  // A device of bytes has the terminal mark pastes; one that delivers keys
  // (a console's input records) has none to turn on.
  Status BracketedPaste(bool on) override;

  // Terminals drop or cut longer OSC 52 sequences (a common limit is 100,000
  // bytes of base64), so the text is held to what encodes within that.
  static constexpr std::size_t kClipboardMax = 74'994;

 private:
  CellScreen(std::unique_ptr<tty> dev, Terminfo ti, Caps caps, bool shapes, bool mouse);

  using Grid = std::vector<Cell>;
  void style(std::string& out, const Cell& c, screen::Color fg, screen::Color bg) const;
  void readKeys();
  void watchSize();
  void resize(int cols, int rows);
  void resizeLocked(int cols, int rows);  // under mu_
  // What takes the terminal (alternate screen, keypad, mouse) and what gives
  // it back (cursor shape and visibility too, after `sent` was sent).
  std::string enterBytes() const;
  std::string leaveBytes(screen::Cursor sent) const;
  // Takes the device and the screen again: under mu_.
  void retakeLocked();
  void postResize();  // a size event unless the queue is full
  bool push(const Event& ev);  // false when stop was raised first
  void fail(DeviceError e);    // takes qmu_: may be called under mu_, never the other way round
  bool stopped();

  Terminfo ti_;
  std::unique_ptr<tty> tty_;
  keyDecoder dec_;
  Caps caps_;
  bool shapes_;
  bool mouse_;
  bool paste_;  // pastes are marked: the device gives bytes to the decoder

  std::mutex mu_;
  int cols_ = 0, rows_ = 0;
  Grid front_, back_;
  int cx_ = 0, cy_ = 0;
  Cursor shape_ = screen::CursorHidden;
  Cursor sentShape_ = screen::CursorHidden;
  bool full_ = true;
  bool closed_ = false;
  bool pasteOn_ = true;  // bracketed paste while the editor has the terminal
  std::string out_;  // the flush buffer, kept to avoid reallocating

  std::once_flag closing_;
  Status closeResult_;

  // The input queues and the stop signal share one lock; every change wakes all waiters.
  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<Event> events_;
  Status err_;  // fails once the reader has failed
  bool stop_ = false;

  std::thread reader_, watcher_;
};

// How long a visual bell keeps the screen reversed.
inline constexpr std::chrono::milliseconds kFlashTime{80};

// The OSC 52 sequence that puts text on the terminal's clipboard: the text in
// base64, ended by BEL (which more terminals accept than ST).
std::string osc52(std::string_view text);

inline Result<std::unique_ptr<CellScreen>> newScreen(std::unique_ptr<tty> device, Terminfo ti,
                                                     Caps caps, bool shapes, bool mouse) {
  return CellScreen::create(std::move(device), std::move(ti), caps, shapes, mouse);
}

}  // namespace corvane::term

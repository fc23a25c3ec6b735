// The Windows console's input records turned into events. The records are
// mirrored here as plain structs, so this conversion builds and is tested on
// every platform; only tty_windows.cpp fills them from the system's records.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "corvane/screen/vocabulary.h"
#include "corvane/term/cell_screen.h"

namespace corvane::term {

// Control key state bits, shared by key and mouse records.
inline constexpr std::uint32_t kRightAlt = 0x1;
inline constexpr std::uint32_t kLeftAlt = 0x2;
inline constexpr std::uint32_t kRightCtrl = 0x4;
inline constexpr std::uint32_t kLeftCtrl = 0x8;
inline constexpr std::uint32_t kShift = 0x10;

// Event types of an input record; the others (menu, focus) are ignored.
inline constexpr std::uint16_t kKeyEvent = 1;
inline constexpr std::uint16_t kMouseEvent = 2;
inline constexpr std::uint16_t kSizeEvent = 4;

// Mouse event flags.
inline constexpr std::uint32_t kMouseMoved = 0x1;
inline constexpr std::uint32_t kDoubleClick = 0x2;
inline constexpr std::uint32_t kWheel = 0x4;
inline constexpr std::uint32_t kHWheel = 0x8;

struct keyRecord {
  bool down = true;
  std::uint16_t repeat = 1;
  std::uint16_t vk = 0;  // virtual-key code
  char16_t ch = 0;       // 0 when the key types no character
  std::uint32_t state = 0;
};

struct mouseRecord {
  std::int16_t x = 0, y = 0;  // screen-buffer coordinates
  std::uint32_t buttons = 0;  // bit 0x1 left; a wheel's delta in the high 16 bits
  std::uint32_t state = 0;
  std::uint32_t flags = 0;
};

struct inputRecord {
  std::uint16_t eventType = 0;
  keyRecord key;      // for kKeyEvent
  mouseRecord mouse;  // for kMouseEvent
};

// The key of a virtual-key code, KeyNone when it has none.
screen::Key virtualKey(std::uint16_t vk);

// Key records to events. Keeps the half of a surrogate pair and whether Alt
// is being tapped alone (which makes KeyAltTap on its release).
struct consoleKeys {
  std::uint16_t high = 0;
  bool altAlone = false;

  std::optional<screen::Event> event(const keyRecord& r);
};

// Mouse records to events: only the left button and the wheel are reported.
struct consoleMice {
  bool left = false;

  std::optional<screen::Event> event(const mouseRecord& r);
};

// The conversion state of one console and what it asks of the device: the
// top-left cell of the visible window (absent when it cannot be read) and a
// size check when the console reports a new buffer size.
struct consoleInput {
  consoleKeys keys;
  consoleMice mice;

  // The events of one key record, repeated as its repeat count says.
  void key(const keyRecord& r, std::vector<screen::Event>& out);
  // At most one event, its position relative to the visible window.
  void mouse(const mouseRecord& r, std::optional<std::pair<int, int>> origin,
             std::vector<screen::Event>& out);
  // Every record in order.
  std::vector<screen::Event> convert(
      std::span<const inputRecord> records,
      const std::function<std::optional<std::pair<int, int>>()>& origin,
      const std::function<void()>& checkSize);
};

// A resize signal of capacity one: posts that arrive while one waits merge
// into it.
class latchSignal : public ResizeSignal {
 public:
  void post();
  bool wait(int timeoutMs) override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// The last window size seen: a different size (one that could be read)
// posts the signal; an equal one or a failed read does nothing.
struct sizeWatch {
  int lastCols = 0, lastRow = 0;
  latchSignal resized;

  void check(std::optional<std::pair<int, int>> size);
};

}  // namespace corvane::term

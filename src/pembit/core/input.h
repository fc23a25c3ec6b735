// Key input as the command loop sees it: the pending-key queue, the record of
// the current command's keys, the last repeatable change, and the events read
// from the terminal and not yet consumed.
#pragma once

#include <cstdint>
#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/core/error.h"

namespace pembit {

using corvane::screen::Code;

// One input item: a key code, a resize, or a mouse event (exactly one).
struct event {
  Code key = 0;
  bool resize = false;
  std::optional<corvane::screen::Event> mouse;
};

// Carries an input failure from any depth up to the command loop; the only
// error that unwinds.
struct errInput {
  Error err;
};

std::vector<event> eventsOf(const corvane::screen::Event& ev);

// The text of pasted codes (those between the paste's start and end): line
// ends of any kind (CR LF, CR, LF) as line feeds, every other code as the
// character it is.
std::u32string pastedText(std::span<const Code> codes);
// Waits for one terminal event and converts it.
Result<std::vector<event>> readEvents(corvane::screen::Screen& scr);

// Events read in the background while a shell command runs, and those left
// over after it: the command loop takes its input from here while one is
// present. The shell commands provide it; the core only consumes.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // The next item, waiting for one while the background reader runs; an
  // input error stays at the head. Nothing once the queue is empty and the
  // reader has stopped: the editor then reads the terminal itself.
  virtual std::optional<Result<event>> next() = 0;
  // Whether `next` would answer at once, waiting up to `limit` for that: an
  // item, or the reader's end. A timed wait for a key asks first, so that a
  // reader kept after its command cannot hold it past its time.
  virtual bool waitFor(std::chrono::milliseconds /*limit*/) { return true; }
  // Waits for the background reader to end; the terminal must be closed or
  // the reader idle.
  virtual void shutdown() {}
};

// A key waiting to be read that a map or a macro gave, or one typed and read
// ahead while a longer map was possible. `depth` counts the expansions that
// made it (0 for a typed key); `mappable` says whether maps apply to it.
struct pendingKey {
  Code code = 0;
  int depth = 0;
  bool mappable = true;
};

// Whether maps apply to a key read: a character a command takes as it is
// (the one after «r», «f», «m», a register's name, the key after Ctrl-V) is
// never mapped.
enum class MapKeys { yes, no };

struct Input {
  // Read before any new input, as if typed, and never mapped again: what
  // "." replays, what the ex pager and the shell console give back.
  std::deque<Code> queue;
  // After `queue` and before the terminal: the keys of maps and macros.
  std::deque<pendingKey> pending;
  int depth = 0;  // of the last key given out
  // Set while reading keys, when a map or a macro was stopped (by its
  // depth, by Ctrl-C) with a message the command's start must not clear.
  bool keyMessage = false;
  // The command could not act (a motion that failed): a macro or map that
  // ran it stops, as it does on an error.
  bool failed = false;
  // «q»: the register the typed keys go to (0 when none), and the keys so far.
  char32_t recording = 0;
  std::vector<Code> recorded;
  std::size_t recordedAtCommand = 0;  // where the current command's keys begin
  char32_t lastMacro = 0;  // what «@@» and «:@@» run again
  int exRegisterDepth = 0;  // «:@» lines run by «:@»
  std::vector<Code> rec;   // the keys of the current command
  std::vector<Code> dot;   // the keys of the last repeatable change
  std::int64_t dotCount = 0;
  bool replaying = false;
  std::vector<Code> insertRec;
  std::deque<event> evbuf;
  bool mouseOK = false;
  bool pasting = false;  // a paste's start was read and not yet its end

  std::optional<Code> takeQueued() {
    if (queue.empty()) return std::nullopt;
    const Code c = queue.front();
    queue.pop_front();
    return c;
  }
};

}  // namespace pembit

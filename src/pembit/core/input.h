// Key input as the command loop sees it: the pending-key queue, the record of
// the current command's keys, the last repeatable change, and the events read
// from the terminal and not yet consumed.
#pragma once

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
  // Waits for the background reader to end; the terminal must be closed or
  // the reader idle.
  virtual void shutdown() {}
};

struct Input {
  std::deque<Code> queue;  // read before any new input, as if typed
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

// The key pump: while a shell command runs, the editor's thread is blocked in
// the shell, yet the user types the command's input and may interrupt it. The
// pump reads the editor's input on its own thread, queues every event, raises
// the command's interrupt on Ctrl-C and hands keys to the console on request.
// What the command did not take stays queued for the editor, so no key typed
// during or just after a command is lost.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "pembit/core/editor.h"
#include "pembit/shell/memio.h"

namespace pembit {

// One queued entry: an event, or the input error that ended the reader.
struct pumpEvent {
  event ev;
  std::optional<Error> err;
};

class keyPump : public EventPump, public std::enable_shared_from_this<keyPump> {
 public:
  // Ends the current command: no more keys for it, no more interrupts, and
  // the reader stops once nobody waits.
  void finish();
  // The next key the user typed for the command; nothing once the command
  // is over or input failed.
  std::optional<Code> commandKey();
  // The same, or a resize (mouse events are passed over).
  std::optional<event> commandEvent();
  // The current command's interrupt.
  Interrupt* interruptSignal() {
    std::lock_guard lk(mu);
    return interrupt.get();
  }

  std::optional<Result<event>> next() override;
  bool waitFor(std::chrono::milliseconds limit) override;
  void shutdown() override;

 private:
  friend std::shared_ptr<keyPump> armPump(Editor& e, bool watch);
  // Whether the reader should read now. Under mu.
  bool wantsRead() const;
  // The reader task's entry: what its work throws ends it, never the editor.
  void read(corvane::screen::Screen* scr);
  void readKeys(std::unique_lock<std::mutex>& lk, corvane::screen::Screen* scr);
  // Waits as a consumer for the queue to change. Under mu.
  void awaitEntry(std::unique_lock<std::mutex>& lk);

  std::mutex mu;
  std::condition_variable cond;
  std::deque<pumpEvent> events;
  bool running = false;
  bool stop = false;
  bool done = false;
  bool eager = false;
  // Watching a command that reads no keys through the pump: Ctrl-C while
  // nobody waits for a key interrupts it and is not queued.
  bool watch = false;
  std::int64_t wanting = 0;
  // Told of Ctrl-C as well, for the commands that look at it between lines.
  StopRequest* stopReq = nullptr;
  // Kept alive by the pump for as long as the command that was given it.
  std::shared_ptr<onceSignal> interrupt;
};

// The editor's pump, made on first use and reset for a new command; events
// still queued from before are the first the new command sees.
std::shared_ptr<keyPump> startPump(Editor& e);
// The same for a command that takes no keys from the pump (a filter, a long
// substitute, a wait for a pipe): Ctrl-C interrupts it, other keys wait.
std::shared_ptr<keyPump> startWatch(Editor& e);
// Ends the watch or the command, if a pump is there.
void finishPump(Editor& e);

}  // namespace pembit

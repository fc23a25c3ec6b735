// The key pump's reader task and its two consumers, under one lock; every
// change of state wakes all waiters.
#include "pembit/shell/key_pump.h"

#include <thread>

namespace pembit {

namespace {
constexpr Code kCtrlC = corvane::screen::CodeCtrl + U'c';
}

std::shared_ptr<keyPump> armPump(Editor& e, bool watch) {
  auto p = std::dynamic_pointer_cast<keyPump>(e.ses.pump);
  if (!p) {
    p = std::make_shared<keyPump>();
    p->eager = e.scr->ReadAhead();
    e.ses.pump = p;
  }
  std::unique_lock lk(p->mu);
  p->stop = false;
  p->done = false;
  p->watch = watch;
  p->stopReq = e.stop;
  p->interrupt = std::make_shared<onceSignal>();
  if (!p->running && (p->events.empty() || !p->events.back().err)) {
    // The reader keeps the pump alive; the editor waits for it at its end.
    // It waits for the lock held here, so it finds itself running. One that
    // cannot start fails the command (the exception goes to the command
    // loop), and the pump stays as it was.
    std::thread(&keyPump::read, p, e.scr).detach();
    p->running = true;
  }
  p->cond.notify_all();
  return p;
}

std::shared_ptr<keyPump> startPump(Editor& e) {
  return armPump(e, false);
}

std::shared_ptr<keyPump> startWatch(Editor& e) {
  return armPump(e, true);
}

void finishPump(Editor& e) {
  if (auto p = std::dynamic_pointer_cast<keyPump>(e.ses.pump)) p->finish();
}

bool keyPump::wantsRead() const {
  return (eager && !stop) || (wanting > 0 && events.empty());
}

void keyPump::read(corvane::screen::Screen* scr) {
  // Holds the pump for as long as the task runs.
  const auto self = shared_from_this();
  std::unique_lock lk(mu);
  try {
    readKeys(lk, scr);
  } catch (...) {
    // No memory for the keys: the reader ends, and the editor reads the
    // keys itself once the pump has none.
    if (!lk.owns_lock()) lk.lock();
  }
  running = false;
  cond.notify_all();
}

void keyPump::readKeys(std::unique_lock<std::mutex>& lk, corvane::screen::Screen* scr) {
  for (;;) {
    cond.wait(lk, [&] { return wantsRead() || (stop && wanting == 0); });
    if (!wantsRead()) break;
    lk.unlock();
    auto got = readEvents(*scr);
    lk.lock();
    if (!got) {
      events.push_back(pumpEvent{{}, got.error()});
      break;
    }
    for (event& ev : *got) {
      if (!ev.resize && !ev.mouse && ev.key == kCtrlC && !done) {
        // A watched command waiting for a key takes Ctrl-C as a key.
        if (!watch || wanting == 0) {
          // The flag first: whoever sees the signal sees the flag too.
          if (stopReq) stopReq->interrupt();
          interrupt->raise();
          if (watch) continue;
        }
      }
      events.push_back(pumpEvent{std::move(ev), std::nullopt});
    }
    cond.notify_all();
  }
}

void keyPump::finish() {
  std::lock_guard lk(mu);
  stop = true;
  done = true;
  cond.notify_all();
}

void keyPump::awaitEntry(std::unique_lock<std::mutex>& lk) {
  ++wanting;
  cond.notify_all();
  cond.wait(lk);
  --wanting;
}

std::optional<Code> keyPump::commandKey() {
  for (;;) {
    const std::optional<event> ev = commandEvent();
    if (!ev) return std::nullopt;
    if (!ev->resize) return ev->key;
  }
}

std::optional<event> keyPump::commandEvent() {
  std::unique_lock lk(mu);
  while (!done) {
    while (!events.empty()) {
      if (events.front().err) return std::nullopt;
      event ev = std::move(events.front().ev);
      events.pop_front();
      if (!ev.mouse) return ev;
    }
    if (!running) return std::nullopt;
    awaitEntry(lk);
  }
  return std::nullopt;
}

std::optional<Result<event>> keyPump::next() {
  std::unique_lock lk(mu);
  while (events.empty()) {
    if (!running) return std::nullopt;
    awaitEntry(lk);
  }
  if (events.front().err) return Result<event>(std::unexpected(*events.front().err));
  Result<event> ev(std::move(events.front().ev));
  events.pop_front();
  // Once the command is over, a reader nobody waits for may end.
  if (stop) cond.notify_all();
  return ev;
}

bool keyPump::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu);
  if (!events.empty() || !running) return true;
  // Asking makes the reader read; a key it reads after the time is kept for
  // the next `next`.
  ++wanting;
  cond.notify_all();
  const bool ready = cond.wait_for(lk, limit, [&] { return !events.empty() || !running; });
  --wanting;
  return ready;
}

void keyPump::shutdown() {
  std::unique_lock lk(mu);
  stop = true;
  done = true;
  cond.notify_all();
  cond.wait(lk, [&] { return !running; });
}

}  // namespace pembit

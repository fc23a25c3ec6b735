// The command loop and key input. All keys flow through key, keyMouse and
// rawKey; an input failure unwinds from any depth up to Run.
#include <algorithm>
#include <chrono>
#include <new>

#include "pembit/core/editor.h"
#include "pembit/core/paging.h"

namespace pembit {

std::vector<event> eventsOf(const corvane::screen::Event& ev) {
  if (ev.Resize) return {event{0, true, std::nullopt}};
  if (ev.key == corvane::screen::KeyMouse) return {event{0, false, ev}};
  std::vector<event> out;
  for (Code c : corvane::screen::CodesOf(ev)) out.push_back(event{c, false, std::nullopt});
  return out;
}

std::u32string pastedText(std::span<const Code> codes) {
  std::u32string text;
  text.reserve(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const Code c = codes[i];
    if (c == U'\r') {
      text.push_back(U'\n');
      if (i + 1 < codes.size() && codes[i + 1] == U'\n') ++i;
    } else if (c >= 0 && c <= 0x1FFFFF) {
      text.push_back(static_cast<char32_t>(c));
    }
  }
  return text;
}

Status Editor::Run() {
  ses.registers.flushClipboard();  // what the start-up commands gave it
  try {
    events.fire(*this, EditEvent::started);
    while (!ses.quit) {
      // Asked to end: as at the end of input, without waiting for a key
      // that may never come.
      if (stop->ending()) {
        Error asked("the editor was asked to end");
        asked.endOfInput = true;
        throw errInput{std::move(asked)};
      }
      // What the last command (or the start) said, read whole before the
      // next command takes the message row.
      showWholeMessage(*this);
      const Document* before = &doc();
      const std::int64_t gen = doc().buf.gen();
      const std::uint64_t logAt = doc().buf.log().end();
      command();
      if (&doc() == before && doc().buf.gen() != gen) {
        const auto changes = doc().buf.changesSince(logAt);
        events.changed(*this, changes ? *changes : std::span<const Change>());
      }
      events.fire(*this, EditEvent::commandDone);
    }
    events.fire(*this, EditEvent::fileClosed);
    return {};
  } catch (errInput& e) {
    events.fire(*this, EditEvent::inputFailed);
    return std::unexpected(std::move(e.err));
  }
}

void Editor::command() {
  ses.input.rec.clear();
  ses.input.failed = false;
  ses.input.keyMessage = false;
  ses.input.recordedAtCommand = ses.input.recorded.size();
  doc().buf.beginCommand();
  Code k = keyMouse();
  if (!ses.input.keyMessage) ses.message.clear();
  std::int64_t count = 0;
  char32_t regName = 0;
  for (;;) {
    if (k == U'"') {
      const Code name = key(MapKeys::no);
      if (name == corvane::screen::CodeEscape) {
        k = name;  // the command ends here
        break;
      }
      const auto r = corvane::screen::CodeRune(name);
      regName = r ? *r : 0;
      k = key();
    } else if ((k >= U'1' && k <= U'9') || (k == U'0' && count > 0)) {
      count = std::min<std::int64_t>(count * 10 + (k - U'0'), 99999999);
      k = key();
    } else {
      break;
    }
  }
  const std::size_t start = ses.input.rec.size() - 1;
  bool repeatable = false;
  try {
    repeatable = normal(k, count, regName);
  } catch (const std::bad_alloc&) {
    // What the command built is gone with the unwinding; what it changed
    // is taken back, and editing goes on.
    abandonChange();
    setMsg(std::string(kNoMemory), true);
  } catch (const std::system_error& err) {
    // A thread the command needed could not be started: the command fails
    // as one out of memory does.
    abandonChange();
    setMsg(notDone(err), true);
  }
  if (repeatable && !ses.input.replaying) {
    ses.input.dot.assign(ses.input.rec.begin() + static_cast<std::int64_t>(start), ses.input.rec.end());
    ses.input.dotCount = count;
    if (regName) ses.input.dot.insert(ses.input.dot.begin(), {Code{U'"'}, Code{regName}});
  }
  // A command that failed stops the map or macro that ran it.
  if (ses.input.failed || (ses.message.err && !ses.message.msg.empty())) dropExpansions();
  // A paste that the command did not take (one typed where a motion or a
  // character was wanted) is dropped: pasted text never runs as commands.
  while (ses.input.pasting) (void)textKey();
  clampCursor();
  settleView();
  ses.registers.flushClipboard();
  doc().buf.compactStorage();
}

std::u32string Editor::pasted() {
  std::vector<Code> codes;
  for (Code c = textKey(); c != corvane::screen::CodePasteEnd; c = textKey()) codes.push_back(c);
  return pastedText(codes);
}

// The one place that decides what a paste is to a command waiting for one
// key; every such wait reads through `key` or `rawKey`.
template <class Next>
Code Editor::withoutPaste(Code k, Next next) {
  if (k != corvane::screen::CodePasteStart) return k;
  while (next() != corvane::screen::CodePasteEnd) {
  }
  return corvane::screen::CodeEscape;
}

Code Editor::key(MapKeys maps) {
  const std::size_t before = ses.input.rec.size();
  const Code k = withoutPaste(textKey(maps), [this] { return textKey(); });
  if (ses.input.rec.size() > before + 1) {
    // Recorded as what it was taken for, so "." does the same.
    ses.input.rec.resize(before);
    ses.input.rec.push_back(k);
  }
  return k;
}

Code Editor::textKey(MapKeys maps) {
  const Code c = nextKey(maps);
  if (c == corvane::screen::CodePasteStart) ses.input.pasting = true;
  if (c == corvane::screen::CodePasteEnd) ses.input.pasting = false;
  return c;
}

Code Editor::nextKey(MapKeys maps) {
  if (auto c = ses.input.takeQueued()) {
    ses.input.rec.push_back(*c);
    return *c;
  }
  const Code k = mappedKey(maps);
  ses.input.rec.push_back(k);
  return k;
}

void Editor::pushKeys(std::span<const Code> keys, int depth, bool mappable) {
  std::vector<pendingKey> made;
  made.reserve(keys.size());
  for (const Code k : keys) made.push_back({k, depth, mappable});
  ses.input.pending.insert(ses.input.pending.begin(), made.begin(), made.end());
}

void Editor::dropExpansions() {
  std::erase_if(ses.input.pending, [](const pendingKey& p) { return p.depth > 0; });
}

// Maps are resolved here, over the keys waiting: a lhs found at their
// front is replaced by its rhs, which is mapped again with `remap`; keys
// that begin a longer lhs wait for the next typed key, within `timeoutlen`.
// Pasted text and the keys of `queue` are never mapped.
Code Editor::mappedKey(MapKeys maps) {
  Input& in = ses.input;
  for (;;) {
    if (in.pending.empty()) {
      in.pending.push_back({typedKey(), 0, true});
    } else if (in.pending.front().depth > 0 && interruptTyped()) {
      dropExpansions();
      setMsg("Interrupted", true);
      in.keyMessage = true;
      in.depth = 0;
      return corvane::screen::CodeEscape;  // whatever waits for a key gives up
    }
    const pendingKey front = in.pending.front();
    auto give = [&] {
      in.pending.pop_front();
      in.depth = front.depth;
      return front.code;
    };
    const MapMode mode = ses.inserting || ses.cmdActive ? MapMode::insert : MapMode::normal;
    if (maps == MapKeys::no || in.pasting || !front.mappable || ses.maps.empty(mode)) return give();
    std::vector<Code> keys;
    const std::size_t most = ses.maps.longest(mode);
    for (const pendingKey& p : in.pending) {
      if (keys.size() == most || !p.mappable || p.code == corvane::screen::CodePasteStart) break;
      keys.push_back(p.code);
    }
    const KeyMaps::match m = ses.maps.lookup(mode, keys, ses.cmdActive && !ses.inserting);
    if (m.longer && keys.size() == in.pending.size()) {
      if (const auto more = typedKeyWithin(std::chrono::milliseconds(ses.opt.timeoutLen))) {
        in.pending.push_back({*more, 0, true});
        continue;
      }
    }
    if (!m.exact) return give();
    if (front.depth >= kMaxExpansions) {
      dropExpansions();
      setMsg("E223: recursive mapping", true);
      in.keyMessage = true;
      in.depth = 0;
      return corvane::screen::CodeEscape;
    }
    const std::vector<Code> rhs = m.exact->rhs;
    const bool remap = ses.opt.remap && !m.exact->asIs;
    const std::size_t used = m.exact->lhs.size();
    // A rhs that begins with its own lhs ("j" as «jzz») does not map its
    // first key again, or it could never be used.
    const bool ownFirst = rhs.size() >= used && std::equal(rhs.begin(), rhs.begin() + static_cast<std::ptrdiff_t>(used),
                                                           keys.begin());
    in.pending.erase(in.pending.begin(), in.pending.begin() + static_cast<std::ptrdiff_t>(used));
    pushKeys(rhs, front.depth + 1, remap);
    if (ownFirst && !rhs.empty()) in.pending.front().mappable = false;
  }
}

void Editor::typed(Code k) {
  if (ses.input.recording) ses.input.recorded.push_back(k);
}

Code Editor::typedKey() {
  bool draw = true;
  for (;;) {
    // A frame before a key that has already arrived would be replaced at
    // once; the frame before the wait that follows shows the same.
    if (draw && ses.input.evbuf.empty() && !scr->Pending()) render();
    draw = true;
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (ev->resize) continue;
    if (ev->mouse) {
      if (ses.input.mouseOK) {
        settleView();  // a click lands where the frame of now shows it
        mouse(*ev->mouse);
      }
      else
        draw = false;  // dropped: the wait goes on without a new frame
      continue;
    }
    typed(ev->key);
    return ev->key;
  }
}

std::optional<Code> Editor::typedKeyWithin(std::chrono::milliseconds limit) {
  if (!ses.opt.timeout) return typedKey();
  const Clock::time_point deadline = clock->now() + limit;
  if (ses.input.evbuf.empty() && !ses.pump && !scr->Pending()) render();
  for (;;) {
    if (ses.pump) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock->now());
      if (!ses.pump->waitFor(std::max(left, std::chrono::milliseconds::zero()))) return std::nullopt;
      auto got = ses.pump->next();
      if (!got) {
        ses.pump.reset();
        continue;
      }
      if (!*got) throw errInput{got->error()};
      ses.input.evbuf.push_back(std::move(**got));
    }
    if (ses.input.evbuf.empty()) {
      auto got = readEventsBefore(deadline);
      if (!got) throw errInput{got.error()};
      if (!*got) return std::nullopt;
      std::vector<event>& evs = **got;
      ses.input.evbuf.assign(std::make_move_iterator(evs.begin()), std::make_move_iterator(evs.end()));
      continue;
    }
    event ev = std::move(ses.input.evbuf.front());
    if (ev.mouse) return std::nullopt;  // the wait ends; the click is for what reads next
    ses.input.evbuf.pop_front();
    if (ev.resize) {
      fillWindow();
      render();
      continue;
    }
    typed(ev.key);
    return ev.key;
  }
}

// The terminal's failure as the editor's error, keeping whether input ended.
static Error inputError(const corvane::screen::DeviceError& d) {
  Error e(d.message);
  e.endOfInput = d.endOfInput;
  return e;
}

Result<std::optional<std::vector<event>>> Editor::readEventsBefore(Clock::time_point deadline) {
  for (;;) {
    const Clock::time_point now = clock->now();
    if (now >= deadline) return std::optional<std::vector<event>>();
    const std::optional<Clock::time_point> due = events.dueAt(*this);
    const bool copyFirst = due && *due < deadline;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>((copyFirst ? *due : deadline) - now);
    if (wait > std::chrono::milliseconds::zero()) {
      auto r = scr->PollEventFor(wait);
      if (!r) return std::unexpected(inputError(r.error()));
      if (*r) return std::optional(eventsOf(**r));
    }
    if (copyFirst) events.due(*this, *due);
  }
}

bool Editor::interruptTyped() {
  Input& in = ses.input;
  // A Ctrl-C the key reader of the last ex command took after it ended.
  if (stop->interrupted()) {
    stop->clearInterrupt();
    return true;
  }
  if (!ses.pump && in.evbuf.empty() && scr && scr->Pending()) {
    auto got = pembit::readEvents(*scr);
    // A failure is the terminal's: the next read reports it again.
    if (!got) return false;
    in.evbuf.assign(std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
  }
  const auto it = std::find_if(in.evbuf.begin(), in.evbuf.end(), [](const event& ev) {
    return !ev.resize && !ev.mouse && ev.key == corvane::screen::CodeCtrl + U'c';
  });
  if (it == in.evbuf.end()) return false;
  in.evbuf.erase(it);
  return true;
}

std::optional<Code> Editor::readyKey(bool (*accept)(Code)) {
  // Keys that an abbreviation may follow go one at a time, and so do
  // those a map may take.
  if (ses.inserting && !ses.maps.abbrevs.empty()) return std::nullopt;
  if (!ses.input.queue.empty()) {
    if (!accept(ses.input.queue.front())) return std::nullopt;
    return key();
  }
  if (ses.pump) return std::nullopt;
  const MapMode mode = ses.inserting || ses.cmdActive ? MapMode::insert : MapMode::normal;
  if (!ses.input.pending.empty() || !ses.maps.empty(mode)) return std::nullopt;
  if (ses.input.evbuf.empty() && scr && scr->Pending()) {
    auto got = readEvents();
    if (!got) throw errInput{got.error()};
    ses.input.evbuf.assign(std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
  }
  if (ses.input.evbuf.empty()) return std::nullopt;
  const event& ev = ses.input.evbuf.front();
  if (ev.resize || ev.mouse || !accept(ev.key)) return std::nullopt;
  const Code k = ev.key;
  ses.input.evbuf.pop_front();
  typed(k);
  ses.input.rec.push_back(k);
  return k;
}

Code Editor::keyMouse() {
  ses.input.mouseOK = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{ses.input.mouseOK};
  return textKey();
}

Code Editor::rawKey() { return rawKey({}); }

Code Editor::rawKey(const std::function<void()>& redraw) {
  return withoutPaste(rawTextKey(redraw), [&] { return rawTextKey(redraw); });
}

Code Editor::rawTextKey(const std::function<void()>& redraw) {
  if (auto c = ses.input.takeQueued()) return *c;
  // A macro's keys answer a prompt it brought up, unmapped, as typed keys would.
  if (!ses.input.pending.empty()) {
    const pendingKey p = ses.input.pending.front();
    ses.input.pending.pop_front();
    ses.input.depth = p.depth;
    return p.code;
  }
  for (;;) {
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (ev->resize && redraw) redraw();
    if (!ev->resize && !ev->mouse) {
      typed(ev->key);
      return ev->key;
    }
  }
}

Result<event> Editor::pollEvent() {
  if (ses.pump) {
    if (auto got = ses.pump->next()) {
      // A resize the key reader took is the same resize.
      if (*got && (*got)->resize) fillWindow();
      return std::move(*got);
    }
    ses.pump.reset();
  }
  while (ses.input.evbuf.empty()) {
    auto got = readEvents();
    if (!got) return std::unexpected(got.error());
    ses.input.evbuf.assign(std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
  }
  event ev = std::move(ses.input.evbuf.front());
  ses.input.evbuf.pop_front();
  if (ev.resize) fillWindow();
  return ev;
}

Result<std::vector<event>> Editor::readEvents() {
  // While no key comes, a copy of the last change falls due all the same:
  // the wait ends then, the copy is made, and the wait goes on.
  for (;;) {
    const std::optional<Clock::time_point> due = events.dueAt(*this);
    if (!due) break;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - clock->now());
    if (wait > std::chrono::milliseconds::zero()) {
      auto r = scr->PollEventFor(wait);
      if (!r) return std::unexpected(inputError(r.error()));
      if (*r) return eventsOf(**r);
    }
    events.due(*this, *due);
  }
  return pembit::readEvents(*scr);
}

Result<std::vector<event>> readEvents(corvane::screen::Screen& scr) {
  auto r = scr.PollEvent();
  if (!r) return std::unexpected(inputError(r.error()));
  return eventsOf(*r);
}

// An interrupt belongs to the command that was watched when it came.
Editor::KeyWatch::KeyWatch(Editor& e) : e_(e) {
  if (e_.watchDepth_++ > 0) return;
  e_.stop->clearInterrupt();
  try {
    if (e_.cmds) e_.cmds->watchKeys(e_, true);
  } catch (...) {
    --e_.watchDepth_;  // no watch: the next command tries again
    throw;
  }
}

Editor::KeyWatch::~KeyWatch() {
  if (--e_.watchDepth_ > 0) return;
  if (e_.cmds) e_.cmds->watchKeys(e_, false);
  e_.stop->clearInterrupt();
}

bool Editor::normal(Code k, std::int64_t count, char32_t regName) {
  return cmds ? cmds->normal(*this, k, count, regName) : false;
}
void Editor::mouse(const corvane::screen::Event& ev) {
  if (cmds) cmds->mouse(*this, ev);
}
Status Editor::Ex(std::string_view line) {
  if (!cmds) return fail("no commands");
  return cmds->ex(*this, line);
}
void Editor::ex(std::string_view line) {
  if (!cmds) return setMsg("no commands", true);
  cmds->exTyped(*this, line);
}
void Commands::exTyped(Editor& e, std::string_view line) {
  if (auto st = ex(e, line); !st) e.setMsg(st.error().message, true);
}

}  // namespace pembit

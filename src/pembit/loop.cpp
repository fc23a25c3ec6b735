// The command loop and key input. All keys flow through key, keyMouse and
// rawKey; an input failure unwinds from any depth up to Run.
#include <algorithm>

#include "pembit/editor.h"

namespace pembit {

std::vector<event> eventsOf(const corvane::screen::Event& ev) {
  if (ev.Resize) return {event{0, true, std::nullopt}};
  if (ev.key == corvane::screen::KeyMouse) return {event{0, false, ev}};
  std::vector<event> out;
  for (Code c : corvane::screen::CodesOf(ev)) out.push_back(event{c, false, std::nullopt});
  return out;
}

Status Editor::Run() {
  registers.flushClipboard();  // what the start-up commands gave it
  try {
    keepSnapshot();
    while (!quit) {
      // Asked to end: as at the end of input, without waiting for a key
      // that may never come.
      if (stopping()) {
        Error asked("the editor was asked to end");
        asked.endOfInput = true;
        throw errInput{std::move(asked)};
      }
      command();
      keepSnapshot();
      saveRecovery(false);
    }
    removeRecovery();
    return {};
  } catch (errInput& e) {
    saveRecovery(true);
    return std::unexpected(std::move(e.err));
  }
}

void Editor::command() {
  input.rec.clear();
  buf.beginCommand();
  Code k = keyMouse();
  message.clear();
  long count = 0;
  char32_t regName = 0;
  for (;;) {
    if (k == U'"') {
      const auto r = corvane::screen::CodeRune(key());
      regName = r ? *r : 0;
      k = key();
    } else if ((k >= U'1' && k <= U'9') || (k == U'0' && count > 0)) {
      count = std::min<long>(count * 10 + (k - U'0'), 99999999);
      k = key();
    } else {
      break;
    }
  }
  const std::size_t start = input.rec.size() - 1;
  const bool repeatable = normal(k, count, regName);
  if (repeatable && !input.replaying) {
    input.dot.assign(input.rec.begin() + static_cast<long>(start), input.rec.end());
    input.dotCount = count;
    if (regName) input.dot.insert(input.dot.begin(), {Code{U'"'}, Code{regName}});
  }
  clampCursor();
  registers.flushClipboard();
  buf.compactStorage();
}

Code Editor::key() {
  if (auto c = input.takeQueued()) {
    input.rec.push_back(*c);
    return *c;
  }
  bool draw = true;
  for (;;) {
    // A frame before a key that has already arrived would be replaced at
    // once; the frame before the wait that follows shows the same.
    if (draw && input.evbuf.empty() && !scr->Pending()) render();
    draw = true;
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (ev->resize) continue;
    if (ev->mouse) {
      if (input.mouseOK)
        mouse(*ev->mouse);
      else
        draw = false;  // dropped: the wait goes on without a new frame
      continue;
    }
    input.rec.push_back(ev->key);
    return ev->key;
  }
}

Code Editor::keyMouse() {
  input.mouseOK = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{input.mouseOK};
  return key();
}

Code Editor::rawKey() { return rawKey({}); }

Code Editor::rawKey(const std::function<void()>& redraw) {
  if (auto c = input.takeQueued()) return *c;
  for (;;) {
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (ev->resize && redraw) redraw();
    if (!ev->resize && !ev->mouse) return ev->key;
  }
}

Result<event> Editor::pollEvent() {
  if (pump) {
    if (auto got = pump->next()) return std::move(*got);
    pump.reset();
  }
  while (input.evbuf.empty()) {
    auto got = readEvents();
    if (!got) return std::unexpected(got.error());
    input.evbuf.assign(std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
  }
  event ev = std::move(input.evbuf.front());
  input.evbuf.pop_front();
  return ev;
}

Result<std::vector<event>> Editor::readEvents() { return pembit::readEvents(*scr); }

Result<std::vector<event>> readEvents(corvane::screen::Screen& scr) {
  auto r = scr.PollEvent();
  if (!r) {
    Error e(r.error().message);
    e.endOfInput = r.error().endOfInput;
    return std::unexpected(std::move(e));
  }
  return eventsOf(*r);
}

bool Editor::normal(Code k, long count, char32_t regName) {
  return cmds ? cmds->normal(*this, k, count, regName) : false;
}
void Editor::mouse(const corvane::screen::Event& ev) {
  if (cmds) cmds->mouse(*this, ev);
}
void Editor::saveRecovery(bool force) {
  if (cmds) cmds->saveRecovery(*this, force);
}
void Editor::keepSnapshot() {
  if (cmds) cmds->keepSnapshot(*this);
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
void Editor::removeRecovery() {
  if (cmds) cmds->removeRecovery(*this);
}
void Editor::checkRecovery() {
  // A copy found for the file before does not block this one.
  recoveryBlocked = false;
  if (cmds) cmds->checkRecovery(*this);
}

}  // namespace pembit

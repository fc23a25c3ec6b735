/*
 * Turns recorded keys into register text, and register text back into keys queued as input. Both
 * directions share the session's Input: its recording field holds the target register's name and
 * doubles as the on/off state, and lastMacro is what «@@» resolves to.
 */
#include "pembit/vi/macros.h"

#include <algorithm>

#include "pembit/core/key_names.h"
#include "pembit/vi/operators.h"

namespace pembit::vi {

namespace {

bool isLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

char32_t nameAfter(Editor& e) {
  const auto r = corvane::screen::CodeRune(e.key(MapKeys::no));
  // Escape (27) or a key without a character gives 0, on which both callers quietly give up.
  return r && *r != 27 ? *r : 0;
}

}  // namespace

void recordKeys(Editor& e) {
  Input& in = e.ses.input;
  if (in.recording) {
    // The keys of this command, which stops the recording, are not part of it.
    in.recorded.resize(std::min(in.recorded.size(), in.recordedAtCommand));
    std::string text = keysText(in.recorded);
    const char32_t name = in.recording;
    in.recording = 0;
    in.recorded.clear();
    auto& regs = e.ses.registers.regs;
    if (name >= U'A' && name <= U'Z') {
      // «Q» becomes «q» here, so the new keys follow that register's present text.
      reg& r = regs[name - U'A' + U'a'];
      r.text += text;
    } else {
      regs[name] = reg{std::move(text), false};
    }
    return;
  }
  const char32_t name = nameAfter(e);
  if (!isLetter(name)) return;
  in.recording = name;
  in.recorded.clear();
}

char32_t macroRegister(Editor& e, char32_t name) {
  if (name != U'@') return name;
  if (!e.ses.input.lastMacro) e.setMsg("E748: No previously used register", true);
  return e.ses.input.lastMacro;
}

void runRegister(Editor& e, std::int64_t count) {
  const char32_t name = macroRegister(e, nameAfter(e));
  if (!name) return;
  const Registers::regValue r = e.getReg(name);
  if (!r.held) {
    std::string msg = "E353: Nothing in register ";
    appendUTF8(msg, name);
    e.setMsg(std::move(msg), true);
    return;
  }
  // Set only after the held check, so «@x» on an empty register leaves the «@@» target alone.
  e.ses.input.lastMacro = name;
  const int depth = e.ses.input.depth + 1;
  if (depth > kMaxExpansions) {
    e.dropExpansions();
    e.setMsg("E169: Command too recursive", true);
    return;
  }
  const std::vector<Code> once = textKeys(r.text);
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
  if (once.empty()) return;
  // Dividing avoids overflow with a huge count; the empty check must come first, or this divides
  // by zero.
  if (n > kMaxText / once.size()) {
    e.setMsg(kTextTooLong, true);
    return;
  }
  std::vector<Code> keys;
  keys.reserve(once.size() * n);
  for (std::size_t i = 0; i < n; ++i) keys.insert(keys.end(), once.begin(), once.end());
  e.pushKeys(keys, depth, true);
}

}  // namespace pembit::vi

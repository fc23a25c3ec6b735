#include "pembit/editor.h"

#include <algorithm>

#include "pembit/fileformat.h"
#include "pembit/load.h"

namespace pembit {

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell) {
  auto e = std::make_unique<Editor>();
  e->scr = scr;
  e->files = files;
  e->shell = shell;
  e->lines = Lines{Line()};
  e->ids = Ids{e->freshID()};
  e->gen = e->savedGen = e->nextGen = 1;
  return e;
}

void Editor::loadReset(Lines text) {
  if (text.empty()) text = Lines{Line()};
  Ids::Builder b;
  for (std::size_t i = 0; i < text.size(); ++i) b.push_back(freshID());
  lines = std::move(text);
  ids = std::move(b).finish();
  marks.clear();
  prevMark = {};
  cur = {};
  top = 0;
  undo.clear();
  redo.clear();
  gen = savedGen = newGen();
}

void Editor::clampCursor() {
  const long last = lineCount() - 1;
  if (cur.line > last) cur.line = last;
  if (cur.line < 0) cur.line = 0;
  const long len = static_cast<long>(line(cur.line).size());
  if (cur.col >= len) cur.col = len - 1;
  if (cur.col < 0) cur.col = 0;
}

std::optional<long> Editor::findLine(std::uint64_t id) const {
  long i = 0;
  for (std::uint64_t v : ids) {
    if (v == id) return i;
    ++i;
  }
  return std::nullopt;
}

void Editor::setMsg(std::string text, bool isErr, bool isFile) {
  msg = std::move(text);
  err = isErr;
  msgFile = isFile;
}

void Editor::fileInfo() {
  const long n = lineCount();
  std::string m = quote(name.empty() ? "[No Name]" : name);
  if (Modified()) m += " [Modified]";
  m += " " + std::to_string(n) + " line" + (n == 1 ? "" : "s");
  m += " --" + std::to_string((cur.line + 1) * 100 / n) + "%--";
  setMsg(std::move(m), false, true);
}

Status Editor::Open(const std::string& fileName) {
  name = fileName;
  auto loaded = loadFile(*files, name);
  diskInfo.reset();
  if (!loaded) {
    if (!loaded.error().notFound())
      return std::unexpected(
          Error("open " + name + ": " + loaded.error().message, loaded.error().code));
    loadReset(Lines{Line()});
    setMsg(quote(name) + " [New file]", false, true);
    checkRecovery();
    return {};
  }
  const std::size_t size = loaded->bytes;
  Decoding& d = loaded->decoding;
  // Every piece of the file is one line, so the count the messages use is the line count.
  const std::size_t count = size == 0 ? 0 : d.lines.size();
  loadReset(std::move(d.lines));
  opt.fileFormat = d.format.dos ? "dos" : "unix";
  setMsg(quote(name) + d.format.notes() + " " + std::to_string(count) + "L, " + std::to_string(size) + "B", false,
         true);
  statFile();
  checkRecovery();
  return {};
}

void Editor::statFile() {
  auto info = files->Stat(name);
  if (info)
    diskInfo = *info;
  else
    diskInfo.reset();
}

// --- change history ---

void Editor::snapshot() {
  if (undoSaved) return;
  if (undo.size() >= kUndoLimit) undo.erase(undo.begin());
  undo.push_back(state{lines, ids, cur, gen});
  redo.clear();
  undoSaved = true;
  gen = newGen();
}

void Editor::setLine(long index, Line text) {
  snapshot();
  lines = lines.set(static_cast<std::size_t>(index), text);
}

void Editor::replaceLines(long from, long to, std::span<const Line> newLines) {
  snapshot();
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  const std::size_t k = std::min(newLines.size(), t - f);
  std::vector<std::uint64_t> newIds;
  newIds.reserve(newLines.size());
  auto old = ids.iteratorAt(f);
  for (std::size_t i = 0; i < k; ++i, ++old) newIds.push_back(*old);
  for (std::size_t i = k; i < newLines.size(); ++i) newIds.push_back(freshID());
  lines = lines.replace(f, t, newLines);
  ids = ids.replace(f, t, newIds);
  if (lines.empty()) {
    lines = Lines{Line()};
    ids = Ids{freshID()};
  }
}

namespace {
// Moves up to `count` snapshots from one list to the other, each time keeping
// the current text on the other list with the cursor of the snapshot taken.
void travel(Editor& e, std::vector<state>& from, std::vector<state>& to, long count, const char* none) {
  for (long i = 0; i < count; ++i) {
    if (from.empty()) {
      if (i == 0) e.setMsg(none, true);
      break;
    }
    state s = std::move(from.back());
    from.pop_back();
    to.push_back(state{e.lines, e.ids, s.cur, e.gen});
    e.lines = std::move(s.lines);
    e.ids = std::move(s.ids);
    e.gen = s.gen;
    e.cur = s.cur;
    e.clampCursor();
  }
}
}  // namespace

// Redo does not apply the undo limit: the two lists together never exceed it.
void Editor::undoChange(long count) { travel(*this, undo, redo, count, "Already at oldest change"); }
void Editor::redoChange(long count) { travel(*this, redo, undo, count, "Already at newest change"); }

// --- registers ---

namespace {
bool isLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool isUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }
}  // namespace

void Editor::setReg(char32_t regName, std::string text, bool linewise, bool yank) {
  if (isUpper(regName)) {
    const char32_t lower = regName - U'A' + U'a';
    reg old = regs.contains(lower) ? regs[lower] : reg{};
    if (old.linewise && !linewise) text += '\n';
    if (!old.linewise && !old.text.empty() && linewise) old.text += '\n';
    text = old.text + text;
    linewise = old.linewise || linewise;
    regs[lower] = reg{text, linewise};
  } else if (isLower(regName) || regName == U'*' || regName == U'+') {
    regs[regName] = reg{text, linewise};
  } else if (yank) {
    regs[U'0'] = reg{text, linewise};
  } else if (linewise || text.find('\n') != std::string::npos) {
    for (char32_t r = U'8'; r >= U'1'; --r) {
      if (auto it = regs.find(r); it != regs.end())
        regs[r + 1] = it->second;
      else
        regs.erase(r + 1);
    }
    regs[U'1'] = reg{text, linewise};
  } else {
    regs[U'-'] = reg{text, linewise};
  }
  if (clip && (isLower(regName) || isUpper(regName))) return;
  regs[U'"'] = reg{text, linewise};
  setClipboard(text, linewise);
}

Editor::regValue Editor::getReg(char32_t regName) {
  if (isUpper(regName)) regName = regName - U'A' + U'a';
  auto held = [](const reg& r) { return !r.text.empty() || r.linewise; };
  if (regName == U'"' || regName == U'*' || regName == U'+') {
    if (auto c = clipboardReg()) return {c->text, c->linewise, held(*c)};
    regName = U'"';
  }
  auto it = regs.find(regName);
  if (it == regs.end()) return {};
  return {it->second.text, it->second.linewise, held(it->second)};
}

std::optional<reg> Editor::clipboardReg() {
  if (!clip) return std::nullopt;
  auto got = clip->Get();
  if (!got) {
    clipFailed(got.error());
    return std::nullopt;
  }
  std::string text = cleanClipboard(*got);
  if (text.empty()) return std::nullopt;
  if (auto it = regs.find(U'"'); it != regs.end() && it->second.text == text) return it->second;
  const bool lw = text.back() == '\n';
  return reg{std::move(text), lw};
}

void Editor::setClipboard(const std::string& text, bool /*linewise: the clipboard has no such flag*/) {
  if (!clip) return;
  if (auto st = clip->Set(text); !st) clipFailed(st.error());
}

void Editor::clipFailed(const Error& e) {
  if (clipWarned) return;
  clipWarned = true;
  setMsg("The computer's clipboard can't be used: " + e.message, true);
}

std::string cleanClipboard(std::string_view text) {
  constexpr std::size_t kMax = 0x100000;
  if (text.size() > kMax) {
    std::size_t cut = kMax;
    // Back up over continuation bytes to the start of the cut character.
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k) --cut;
    text = text.substr(0, cut);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\r') {
      out += '\n';
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    auto [r, n] = decodeRune(text, i);
    const bool keep = r == U'\n' || r == U'\t' ||
                      (r >= 32 && r != 127 && !(r >= 128 && r <= 159) && r != RuneError);
    if (keep) out.append(text.substr(i, static_cast<std::size_t>(n)));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// --- the command loop and key input ---
// All keys flow through key, keyMouse and rawKey; an input failure unwinds
// from any depth up to Run.


std::vector<event> eventsOf(const corvane::screen::Event& ev) {
  if (ev.Resize) return {event{0, true, std::nullopt}};
  if (ev.key == corvane::screen::KeyMouse) return {event{0, false, ev}};
  std::vector<event> out;
  for (Code c : corvane::screen::CodesOf(ev)) out.push_back(event{c, false, std::nullopt});
  return out;
}

Status Editor::Run() {
  try {
    while (!quit) {
      command();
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
  rec.clear();
  undoSaved = false;
  Code k = keyMouse();
  msg.clear();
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
  const std::size_t start = rec.size() - 1;
  const bool repeatable = normal(k, count, regName);
  if (repeatable && !replaying) {
    dot.assign(rec.begin() + static_cast<long>(start), rec.end());
    dotCount = count;
    if (regName) dot.insert(dot.begin(), {Code{U'"'}, Code{regName}});
  }
  clampCursor();
}

Code Editor::key() {
  if (!queue.empty()) {
    const Code c = queue.front();
    queue.erase(queue.begin());
    rec.push_back(c);
    return c;
  }
  bool draw = true;
  for (;;) {
    if (draw) render();
    draw = true;
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (ev->resize) continue;
    if (ev->mouse) {
      if (mouseOK)
        mouse(*ev->mouse);
      else
        draw = false;  // dropped: the wait goes on without a new frame
      continue;
    }
    rec.push_back(ev->key);
    return ev->key;
  }
}

Code Editor::keyMouse() {
  mouseOK = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{mouseOK};
  return key();
}

Code Editor::rawKey() {
  if (!queue.empty()) {
    const Code c = queue.front();
    queue.erase(queue.begin());
    return c;
  }
  for (;;) {
    auto ev = pollEvent();
    if (!ev) throw errInput{ev.error()};
    if (!ev->resize && !ev->mouse) return ev->key;
  }
}

Result<event> Editor::pollEvent() {
  while (evbuf.empty()) {
    auto got = readEvents();
    if (!got) return std::unexpected(got.error());
    evbuf = std::move(*got);
  }
  event ev = std::move(evbuf.front());
  evbuf.erase(evbuf.begin());
  return ev;
}

Result<std::vector<event>> Editor::readEvents() {
  corvane::screen::PollResult r = scr->PollEvent();
  if (r.error) {
    Error e(r.error->message);
    e.endOfInput = r.error->endOfInput;
    return std::unexpected(std::move(e));
  }
  return eventsOf(r.event);
}

// Until the command tables arrive, a command key changes nothing.
bool Editor::normal(Code, long, char32_t) { return false; }
void Editor::mouse(const corvane::screen::Event&) {}
void Editor::saveRecovery(bool) {}
void Editor::removeRecovery() {}

}  // namespace pembit

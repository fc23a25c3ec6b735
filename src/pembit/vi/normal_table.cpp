#include "pembit/vi/normal_table.h"

#include <algorithm>
#include <string>

#include "pembit/vi/insert.h"
#include "pembit/vi/macros.h"
#include "pembit/vi/motion.h"
#include "pembit/vi/operators.h"
#include "pembit/vi/prompt.h"
#include "pembit/vi/replace_mode.h"
#include "pembit/vi/scroll.h"
#include "pembit/vi/vi_commands.h"

namespace pembit::vi {

using corvane::screen::CodeCtrl;
using corvane::screen::CodeEscape;
using corvane::screen::codeOf;

namespace {

// What one command was given: its key, the count as typed (0 for none) and
// as used (at least 1), and the register.
struct args {
  Code key;
  std::int64_t count;
  std::int64_t n;
  char32_t reg;
};

struct normalCmd;
using action = bool (*)(Editor&, const normalCmd&, const args&);

// Flags of a command.
enum : unsigned {
  kChange = 1,      // "." repeats it when it reports a change
  kNeedsChars = 2,  // on an empty line it does nothing
};

// One row of the table. `op` and `motion` are the operator and fixed motion
// of an operator command, `op` alone the kind of an insertion or the built
// command line; `dir` the direction of scrolls and puts.
struct normalCmd {
  Code key;
  std::string_view desc;  // one line, for help
  unsigned flags;
  action run;
  char32_t op = 0;
  Code motion = 0;
  int dir = 0;
};

void showError(Editor& e, const Status& st) {
  if (!st) e.setMsg(st.error().message, true);
}

bool runOperator(Editor& e, const normalCmd& c, const args& a) {
  return operate(e, c.op, a.count, a.reg, c.motion);
}

bool substitute(Editor& e, const normalCmd& c, const args& a) {
  if (!e.line(e.view.cur.line).empty()) return runOperator(e, c, a);
  insert(e, 1, U'i');
  return true;
}

bool startInsert(Editor& e, const normalCmd& c, const args& a) {
  const Line l = e.line(e.view.cur.line);
  const std::int64_t len = static_cast<std::int64_t>(l.size());
  switch (c.op) {
    case U'a':
      if (len > 0) e.view.cur.col = std::min<CharIndex>(e.view.cur.col + 1, len);
      break;
    case U'A':
      e.view.cur.col = len;
      break;
    case U'I':
      e.view.cur.col = static_cast<std::int64_t>(indentLen(l));
      break;
  }
  insert(e, a.n, c.op);
  return true;
}

bool joinCmd(Editor& e, const normalCmd&, const args& a) {
  return join(e, std::max(std::int64_t{2}, a.count));
}
bool putText(Editor& e, const normalCmd& c, const args& a) {
  return put(e, a.reg, a.n, c.dir < 0);
}
// A paste in normal mode is text, never commands: it goes in after the
// cursor as a register holding it would, by lines when it ends a line.
bool paste(Editor& e, const normalCmd&, const args& a) {
  const std::u32string text = e.pasted();
  if (text.empty()) return false;
  return putString(e, toUTF8(text), text.back() == U'\n', a.n, false);
}
bool replace(Editor& e, const normalCmd&, const args& a) {
  return replaceChars(e, a.n);
}
bool switchCase(Editor& e, const normalCmd&, const args& a) {
  return toggleCase(e, a.n);
}

bool undo(Editor& e, const normalCmd&, const args& a) {
  e.undoChange(a.n);
  return false;
}
bool redo(Editor& e, const normalCmd&, const args& a) {
  e.redoChange(a.n);
  return false;
}
bool dot(Editor& e, const normalCmd&, const args& a) {
  repeat(e, a.count);
  return false;
}

bool colon(Editor& e, const normalCmd&, const args& a) {
  if (a.count > 0) {
    // Pre-typed as if by the user, who can go on typing or erase it.
    const std::string range = ".,.+" + std::to_string(a.count - 1);
    e.ses.input.queue.insert(e.ses.input.queue.begin(), range.begin(), range.end());
  }
  const lineInput in = readLineWith(e, ":", "");
  // The typed form: errors shown, longer output paged.
  if (in.ok) e.ex(in.text);
  return false;
}

// A fixed ex command line: "&", Ctrl-^.
bool exLine(Editor& e, const normalCmd& c, const args&) {
  showError(e, e.Ex(c.op == U'&' ? "s" : "e #"));
  return true;
}

bool setMark(Editor& e, const normalCmd&, const args&) {
  const Code k = e.key(MapKeys::no);
  if (k >= U'a' && k <= U'z')
    e.doc().marks[static_cast<char32_t>(k)] = mark{e.doc().buf.id(e.view.cur.line), e.view.cur.col};
  return false;
}

bool record(Editor& e, const normalCmd&, const args&) {
  recordKeys(e);
  return false;
}

bool runMacro(Editor& e, const normalCmd&, const args& a) {
  runRegister(e, a.n);
  return false;
}

bool zCommand(Editor& e, const normalCmd&, const args&) {
  const Code k = e.key();
  if (k == U'Z') showError(e, e.Ex("x"));
  if (k == U'Q') showError(e, e.Ex("q!"));
  return false;
}

// «z» and where: Enter or "t" the top, "." or "z" the middle, "-" or "b"
// the bottom. Enter, "." and "-" go to the line's first non-blank.
bool zPlace(Editor& e, const normalCmd&, const args& a) {
  const Code k = e.key();
  using P = Editor::Placement;
  P where;
  bool nonBlank = true;
  switch (k) {
    case corvane::screen::CodeEnter:
      where = P::top;
      break;
    case U'.':
      where = P::middle;
      break;
    case U'-':
      where = P::bottom;
      break;
    case U't':
    case U'z':
    case U'b':
      where = k == U't' ? P::top : k == U'z' ? P::middle : P::bottom;
      nonBlank = false;
      break;
    default:
      return false;
  }
  placeLine(e, a.count, where);
  if (nonBlank) {
    e.view.cur.col = firstNonBlank(e.line(e.view.cur.line));
    e.view.wantEnd = false;
    e.view.want = screenColOf(e, e.view.cur.line, e.view.cur.col);
  }
  return false;
}

bool replaceText(Editor& e, const normalCmd&, const args& a) {
  replaceMode(e, a.n);
  return true;
}

// «U»: the line back as the cursor found it; the text it had now is kept,
// so that a second «U» gives it back.
bool lineUndo(Editor& e, const normalCmd&, const args&) {
  auto& u = e.view.lineUndo;
  if (!u.held || u.lineId != e.doc().buf.id(e.view.cur.line)) return false;
  const Line old(u.text);
  u.text = e.line(e.view.cur.line).str();
  e.setLine(e.view.cur.line, old);
  return false;
}

bool info(Editor& e, const normalCmd&, const args&) {
  e.fileInfo();
  return false;
}

bool redraw(Editor& e, const normalCmd&, const args&) {
  e.scr->Sync();
  return false;
}

// Ctrl-Z: back to the shell until it continues the editor.
bool suspend(Editor& e, const normalCmd&, const args&) {
  if (auto st = e.scr->Suspend(); !st) e.setMsg(st.error().message, true);
  return false;
}

bool pages(Editor& e, const normalCmd& c, const args& a) {
  scrollPages(e, c.dir * a.n);
  return false;
}
bool halfPage(Editor& e, const normalCmd& c, const args& a) {
  scrollHalf(e, a.count, c.dir);
  return false;
}
bool scrollBy(Editor& e, const normalCmd& c, const args& a) {
  scrollLines(e, c.dir * a.n);
  return false;
}
bool nothing(Editor&, const normalCmd&, const args&) {
  return false;
}

constexpr Code ctrl(char32_t c) {
  return CodeCtrl + c;
}
constexpr Code special(corvane::screen::Key k) {
  return codeOf(k);
}

// Every key that is a command and not a motion. Keys not here and not
// motions do nothing.
constexpr normalCmd kNormal[] = {
    {U'd', "delete over a motion (dd: lines)", kChange, runOperator, U'd'},
    {U'c', "change over a motion (cc: lines)", kChange, runOperator, U'c'},
    {U'y', "yank over a motion (yy: lines)", 0, runOperator, U'y'},
    {U'<', "shift lines left over a motion (<<: this line)", kChange, runOperator, U'<'},
    {U'>', "shift lines right over a motion (>>: this line)", kChange, runOperator, U'>'},
    {U'!', "filter lines over a motion through a shell command", kChange, runOperator, U'!'},
    {U'D', "delete to the end of the line", kChange, runOperator, U'd', U'$'},
    {U'C', "change to the end of the line", kChange, runOperator, U'c', U'$'},
    {U'S', "change whole lines (as cc)", kChange, runOperator, U'c', U'c'},
    {U'Y', "yank whole lines (as yy)", 0, runOperator, U'y', U'y'},
    {U'X', "delete the characters before the cursor", kChange, runOperator, U'd', U'h'},
    {U'x', "delete the characters under and after the cursor", kChange | kNeedsChars, runOperator, U'd', U'l'},
    {special(corvane::screen::KeyDelete), "delete the characters under and after the cursor (as x)", kChange | kNeedsChars, runOperator, U'd', U'l'},
    {U's', "change the characters under and after the cursor", kChange, substitute, U'c', U'l'},
    {U'i', "insert before the cursor", kChange, startInsert, U'i'},
    {special(corvane::screen::KeyInsert), "insert before the cursor (as i)", kChange, startInsert, U'i'},
    {U'a', "append after the cursor", kChange, startInsert, U'a'},
    {U'A', "append at the end of the line", kChange, startInsert, U'A'},
    {U'I', "insert before the line's first non-blank", kChange, startInsert, U'I'},
    {U'o', "open a line below and insert", kChange, startInsert, U'o'},
    {U'O', "open a line above and insert", kChange, startInsert, U'O'},
    {U'J', "join lines", kChange, joinCmd},
    {U'p', "put a register's text after the cursor", kChange, putText, 0, 0, 1},
    {U'P', "put a register's text before the cursor", kChange, putText, 0, 0, -1},
    {U'r', "replace characters with the key typed next", kChange, replace},
    {corvane::screen::CodePasteStart, "a paste: its text put after the cursor", kChange, paste},
    {U'~', "switch the case of characters", kChange, switchCase},
    {U'&', "repeat the last substitute on this line", kChange, exLine, U'&'},
    {U'u', "undo the last change", 0, undo},
    {ctrl(U'r'), "redo the change undone last", 0, redo},
    {U'.', "repeat the last change", 0, dot},
    {U':', "type an ex command line", 0, colon},
    {ctrl(U'^'), "edit the alternate file", 0, exLine, U'^'},
    {U'm', "set a mark (m and a letter)", 0, setMark},
    {U'Z', "ZZ: write when changed and quit; ZQ: quit without writing", 0, zCommand},
    {U'q', "record keys into a register (q and its name; q again ends)", 0, record},
    {U'@', "run a register's keys (@@: the last again)", 0, runMacro},
    {U'z', "zEnter, z., z-, zt, zz, zb: the line at the top, middle or bottom of the screen", 0, zPlace},
    {U'R', "type over the text (replace mode)", kChange, replaceText},
    {U'U', "give the line back as it was when the cursor came onto it", 0, lineUndo},
    {ctrl(U'g'), "show the file's name, state and position", 0, info},
    {ctrl(U'l'), "redraw the screen", 0, redraw},
    {ctrl(U'z'), "suspend the editor (back to the shell)", 0, suspend},
    {special(corvane::screen::KeyPageDown), "scroll forward a page", 0, pages, 0, 0, 1},
    {ctrl(U'f'), "scroll forward a page", 0, pages, 0, 0, 1},
    {special(corvane::screen::KeyPageUp), "scroll back a page", 0, pages, 0, 0, -1},
    {ctrl(U'b'), "scroll back a page", 0, pages, 0, 0, -1},
    {ctrl(U'd'), "scroll down half a screen", 0, halfPage, 0, 0, 1},
    {ctrl(U'u'), "scroll up half a screen", 0, halfPage, 0, 0, -1},
    {ctrl(U'e'), "scroll the window a line down", 0, scrollBy, 0, 0, 1},
    {ctrl(U'y'), "scroll the window a line up", 0, scrollBy, 0, 0, -1},
    {CodeEscape, "nothing (ends what was typed of a command)", 0, nothing},
    // Ctrl-C gives up what runs; between commands there is nothing to give up.
    {ctrl(U'c'), "nothing (what runs is given up)", 0, nothing},
};

}  // namespace

std::vector<keyHelp> normalHelp() {
  std::vector<keyHelp> out;
  for (const normalCmd& c : kNormal) out.push_back({c.key, c.desc});
  const std::vector<keyHelp> motions = motionHelp();
  out.insert(out.end(), motions.begin(), motions.end());
  return out;
}

bool isOperatorKey(Code k) {
  for (const normalCmd& c : kNormal)
    if (c.key == k) return c.run == runOperator && c.motion == 0;
  return false;
}

namespace {

constexpr std::size_t kMaxLineUndo = std::size_t{1} << 20;

// «U» follows the cursor: coming onto a line remembers its text; a change
// of any other line forgets it.
void followLine(Editor& e, bool after) {
  auto& u = e.view.lineUndo;
  const LineIndex line = std::min<LineIndex>(e.view.cur.line, e.lineCount() - 1);
  const std::uint64_t id = e.doc().buf.id(line);
  if (id != u.lineId) {
    u.lineId = id;
    const Line l = e.line(line);
    // A line too long to copy at every move onto it has no «U».
    u.held = l.size() <= kMaxLineUndo;
    u.text = u.held ? l.str() : std::u32string();
    return;
  }
  if (!after) return;
  const Buffer::touched t = e.doc().buf.touchedLines();
  if (t.many || (t.one != 0 && t.one != id)) u.held = false;
}

bool dispatch(Editor& e, Code k, std::int64_t count, char32_t regName) {
  const args a{k, count, std::max(count, std::int64_t{1}), regName};
  for (const normalCmd& c : kNormal) {
    if (c.key != k) continue;
    if ((c.flags & kNeedsChars) && e.line(e.view.cur.line).empty()) return false;
    const bool changed = c.run(e, c, a);
    return (c.flags & kChange) && changed;
  }
  if (isMotion(k)) {
    const motionResult r = motion(e, k, count, 0);
    if (r.ok)
      moveTo(e, r);
    else
      e.ses.input.failed = true;
    return false;
  }
  // A paste's end without its start has nothing left to drop.
  if (k != corvane::screen::CodePasteEnd) notACommand(e, k);
  return false;
}

}  // namespace

void notACommand(Editor& e, Code k) {
  // A bell that cannot be rung leaves the message to say it.
  if (e.scr)
    (void)e.scr->Bell(e.ses.opt.flash ? corvane::screen::BellKind::visual
                                      : corvane::screen::BellKind::audible);
  e.setMsg(corvane::screen::CodeName(k) + " isn't a command", true);
  // What was typed ahead was meant to follow a command that did not happen.
  // A paste is text, never commands: from its start on, what arrived stays
  // whole, for whatever comes next.
  auto keepFromPaste = [](std::deque<event>& evs) {
    const auto paste = std::find_if(evs.begin(), evs.end(), [](const event& ev) {
      return !ev.resize && !ev.mouse && ev.key == corvane::screen::CodePasteStart;
    });
    evs.erase(evs.begin(), paste);
    return !evs.empty();
  };
  Input& in = e.ses.input;
  in.queue.clear();
  if (keepFromPaste(in.evbuf)) return;
  while (!e.ses.pump && e.scr && e.scr->Pending()) {
    auto got = e.readEvents();
    if (!got) break;  // the error comes again with the next read
    in.evbuf.assign(std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
    if (keepFromPaste(in.evbuf)) return;
  }
}

bool normal(Editor& e, Code k, std::int64_t count, char32_t regName) {
  followLine(e, false);
  const bool repeatable = dispatch(e, k, count, regName);
  followLine(e, true);
  return repeatable;
}

void repeat(Editor& e, std::int64_t count) {
  Input& in = e.ses.input;
  if (in.dot.empty() || in.replaying) return;
  // A put from a numbered register, repeated, puts the next one: «"1p..»
  // walks back through the deletes.
  if (in.dot.size() > 2 && in.dot[0] == U'"' && in.dot[1] >= U'1' && in.dot[1] < U'9' &&
      (in.dot[2] == U'p' || in.dot[2] == U'P'))
    ++in.dot[1];
  const std::int64_t n = count > 0 ? count : in.dotCount;
  std::vector<Code> keys;
  auto rest = in.dot.begin();
  if (in.dot.size() > 1 && in.dot.front() == U'"') {
    keys.assign(in.dot.begin(), in.dot.begin() + 2);
    rest += 2;
  }
  if (n > 0)
    for (char d : std::to_string(n)) keys.push_back(d);
  keys.insert(keys.end(), rest, in.dot.end());

  const std::size_t waiting = in.queue.size();
  in.queue.insert(in.queue.begin(), keys.begin(), keys.end());
  // Restored on every way out, the input failure's unwinding included.
  struct Restore {
    Input& in;
    std::vector<Code> rec;
    ~Restore() {
      in.rec = std::move(rec);
      in.replaying = false;
    }
  } restore{in, in.rec};
  in.replaying = true;
  e.command();
  // Replayed keys the command left unread are dropped; keys that were
  // already waiting stay.
  while (in.queue.size() > waiting) in.queue.pop_front();
}

}  // namespace pembit::vi

// The command table and the commands that work on whole lines.
#include "pembit/shell/shell_commands.h"

#include <array>

#include "pembit/ex/command_split.h"
#include "pembit/ex/ex.h"
#include "pembit/ex/startup.h"
#include "pembit/patterns/patterns.h"
#include "pembit/vi/operators.h"

namespace pembit {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

void toFirstNonBlank(Editor& e, LineIndex row) {
  e.view.cur = {row, firstNonBlank(e.line(row))};
}

Status cmdDeleteYank(Editor& e, exCmd& c) {
  const bool yank = c.name == "yank";
  auto rc = regAndCount(e, c.first, c.last, c.count, c.arg);
  if (!rc) return std::unexpected(rc.error());
  const std::int64_t from = rc->first - 1, to = rc->last - 1;
  const reg text = vi::textOf(e, {from, 0}, {to, 0}, true);
  e.setReg(rc->reg, text.text, true, yank);
  const std::int64_t n = to - from + 1;
  if (yank) {
    reportLines(e, n, "yanked");
    return {};
  }
  vi::deleteText(e, {from, 0}, {to, 0}, true);
  toFirstNonBlank(e, std::min(from, e.lineCount() - 1));
  reportLines(e, n, "fewer");
  return {};
}

Status cmdPrint(Editor& e, exCmd& c) {
  const bool numbered = c.name == "number" || c.name == "#";
  const bool list = c.name == "list";
  for (std::int64_t row = c.first - 1; row < c.last; ++row)
    c.out.push_back(printLine(e, row, numbered, list));
  toFirstNonBlank(e, c.last - 1);
  return {};
}

Status cmdEquals(Editor& e, exCmd& c) {
  c.out.push_back(std::to_string(c.count == 0 ? e.lineCount() : c.last));
  return {};
}

Status cmdMark(Editor& e, exCmd& c) {
  if (c.arg.size() != 1 || c.arg[0] < 'a' || c.arg[0] > 'z')
    return exError("E191: Argument must be a letter or forward/backward quote");
  e.doc().marks[static_cast<char32_t>(c.arg[0])] = mark{e.doc().buf.id(c.last - 1), 0};
  return {};
}

Status cmdCopyMove(Editor& e, exCmd& c) {
  auto target = parseAddress(e, c.arg);
  if (!target) return std::unexpected(target.error());
  if (target->line < 0 || !trimSpace(target->rest).empty()) return exError("E14: Invalid address");
  if (target->line > e.lineCount()) return exError("E16: Invalid range");
  return moveLines(e, c.first, c.last, c.count, target->line, c.name == "move");
}

Status cmdJoin(Editor& e, exCmd& c) {
  std::int64_t n = 0;
  std::string_view digits = c.arg;
  std::size_t i = 0;
  for (; i < digits.size() && isDigit(digits[i]) && n <= 99999999; ++i)
    n = n * 10 + (digits[i] - '0');
  std::int64_t start = 0, end = 0;
  if (i == 0 || n < 1) {
    start = c.first;
    end = c.count <= 1 ? c.first + 1 : c.last;
  } else {
    start = c.last;
    end = c.last + n - 1;
  }
  end = std::min(end, e.lineCount());
  e.view.cur = {start - 1, 0};
  if (vi::join(e, end - start + 1)) toFirstNonBlank(e, e.view.cur.line);
  return {};
}

Status cmdShift(Editor& e, exCmd& c) {
  const char ch = c.name[0];
  std::int64_t steps = 1;
  std::string_view a = c.arg;
  while (!a.empty() && a[0] == ch) {
    ++steps;
    a.remove_prefix(1);
    a.remove_prefix(std::min(a.find_first_not_of(' '), a.size()));
  }
  vi::shift(e, c.first - 1, c.last - 1, steps, ch == '>');
  toFirstNonBlank(e, c.last - 1);
  return {};
}

Status cmdUndo(Editor& e, exCmd&) {
  e.undoChange(1);
  return {};
}
Status cmdRedo(Editor& e, exCmd&) {
  e.redoChange(1);
  return {};
}

// The three ways a substitution is asked for: "&&" keeps the last flags, a
// delimiter starts a new substitution, anything else repeats with new flags.
struct subArgs {
  std::string_view pattern;
  bool keepFlags = false;
  std::string_view flags;
};
subArgs substituteArgs(std::string_view name, std::string_view arg) {
  if (name == "&" && !arg.empty() && arg[0] == '&') return {"", true, arg.substr(1)};
  if (name == "substitute" && !arg.empty() && !isSubFlags(arg)) return {arg, false, ""};
  return {"", false, arg};
}

std::string printPlain(Editor& e, LineIndex row) {
  return printLine(e, row, false, false);
}

Status cmdSubstitute(Editor& e, exCmd& c) {
  const subArgs a = substituteArgs(c.name, c.arg);
  return substitute(e, c.first, c.last, c.count, a.pattern, a.keepFlags, a.flags, printPlain);
}

// «g/x/s/a/b/» in one pass over the text, as «:%s» costs, instead of one
// command line and one edit of the line tree per marked line. Only a
// substitution with no address of its own qualifies.
std::optional<Status> substituteMarked(Editor& e, std::string_view command,
                                       std::span<const std::uint64_t> marked) {
  std::string_view s = command;
  s.remove_prefix(std::min(s.find_first_not_of(" \t:"), s.size()));
  if (s.empty()) return std::nullopt;
  std::string_view name;
  std::size_t len = 1;
  if (s[0] == '&' || s[0] == '~') {
    name = s.substr(0, 1);
  } else {
    len = 0;
    while (len < s.size() && isNameByte(static_cast<unsigned char>(s[len]))) ++len;
    const exCommandDef* def = len == 0 ? nullptr : lookupCommand(s.substr(0, len));
    if (!def || def->name != "substitute") return std::nullopt;
    name = def->name;
  }
  std::string_view arg = s.substr(len);
  if (!arg.empty() && arg[0] == '!') arg.remove_prefix(1);
  arg.remove_prefix(std::min(arg.find_first_not_of(" \t"), arg.size()));
  const subArgs a = substituteArgs(name, arg);
  return substituteMarked(e, marked, a.pattern, a.keepFlags, a.flags, printPlain);
}

// «g/x/d», the common case, in one pass over the line list instead of one
// edit of the line tree per marked line; the registers, the cursor and the
// message end as the line-by-line run leaves them.
std::optional<Status> deleteMarked(Editor& e, std::string_view command,
                                   std::span<const std::uint64_t> marked) {
  std::string_view name = trimSpace(command);
  name.remove_prefix(std::min(name.find_first_not_of(" \t:"), name.size()));
  const exCommandDef* def = name.empty() ? nullptr : lookupCommand(name);
  if (!def || def->name != "delete") return std::nullopt;

  Lines::Builder kept;
  std::vector<std::int64_t> rows;  // of the marked lines, before any is deleted
  rows.reserve(marked.size());
  std::int64_t row = 0;
  for (const auto& le : e.lines()) {
    if (rows.size() < marked.size() && le.id == marked[rows.size()])
      rows.push_back(row);
    else
      kept.push_back(le);
    ++row;
  }
  if (rows.size() != marked.size()) return std::nullopt;  // not in buffer order: line by line

  // Each deletion shifts the numbered registers: only the last nine show.
  for (std::size_t i = rows.size() - std::min<std::size_t>(rows.size(), 9); i < rows.size(); ++i)
    e.setReg(0, vi::textOf(e, {rows[i], 0}, {rows[i], 0}, true).text, true, false);
  e.view.cur = {rows.front(), 0};
  e.replaceAll(std::move(kept).finish());
  const std::int64_t last = rows.back() - static_cast<std::int64_t>(rows.size() - 1);
  toFirstNonBlank(e, std::min(last, e.lineCount() - 1));
  return Status{};
}

Status cmdGlobal(Editor& e, exCmd& c) {
  if (c.nested) return exError("E147: Cannot do :global recursive");
  std::string_view arg = c.arg;
  bool inverted = c.name == "vglobal";
  if (!arg.empty() && arg[0] == '!') {
    inverted = true;
    arg.remove_prefix(1);
  }
  std::int64_t first = c.first, last = c.last;
  if (c.count == 0) {
    first = 1;
    last = e.lineCount();
  }
  Output& out = c.out;
  return global(
      e, first, last, arg, inverted,
      [&e, &out](std::string_view line) { return exLine(e, line, out, true); },
      [&e](std::string_view command, std::span<const std::uint64_t> marked) -> std::optional<Status> {
        // Several commands run line by line.
        if (splitCommands(command).size() > 1) return std::nullopt;
        if (auto st = deleteMarked(e, command, marked)) return st;
        if (auto st = moveMarked(e, command, marked)) return st;
        return substituteMarked(e, command, marked);
      });
}

// Every way out: a text left changed is not given up unless forced, and
// files of the list not yet edited are said once; the next way out quits.
Status quitEditor(Editor& e, bool forced) {
  if (!forced && e.Modified())
    return exError("E37: No write since last change (add ! to override)");
  const std::size_t more = e.ses.argIndex + 1 < e.ses.args.size() ? e.ses.args.size() - e.ses.argIndex - 1 : 0;
  if (!forced && more > 0 && !e.ses.moreFilesTold) {
    e.ses.moreFilesTold = true;
    return exError("E173: " + std::to_string(more) + (more == 1 ? " more file" : " more files") + " to edit");
  }
  e.ses.quit = true;
  return {};
}

Status cmdQuit(Editor& e, exCmd& c) {
  return quitEditor(e, c.forced);
}

Status cmdWrite(Editor& e, exCmd& c) {
  if (!c.arg.empty() && c.arg[0] == '!')
    return writeToCommand(e, c.first, c.last, c.count, c.arg.substr(1));
  return write(e, c.first, c.last, c.count, c.arg, c.forced);
}

// A write of part of the text, or to another file, leaves it changed: then
// the quit is refused as «:q» refuses it.
Status cmdWriteQuit(Editor& e, exCmd& c) {
  if (auto st = write(e, c.first, c.last, c.count, c.arg, c.forced); !st) return st;
  return quitEditor(e, c.forced);
}

Status cmdExit(Editor& e, exCmd& c) {
  if (e.Modified() || !c.arg.empty())
    if (auto st = write(e, c.first, c.last, c.count, c.arg, c.forced); !st) return st;
  return quitEditor(e, c.forced);
}

Status cmdEdit(Editor& e, exCmd& c) {
  return edit(e, c.arg, c.forced);
}

Status cmdRead(Editor& e, exCmd& c) {
  if (!c.arg.empty() && c.arg[0] == '!')
    return readCommand(e, c.first, c.last, c.count, c.arg.substr(1));
  return readFile(e, c.first, c.last, c.count, c.arg);
}

Status cmdBang(Editor& e, exCmd& c) {
  return bang(e, c.first, c.last, c.count, c.arg);
}
Status cmdShell(Editor& e, exCmd&) {
  return runShell(e);
}
Status cmdSet(Editor& e, exCmd& c) {
  return set(e, c.arg, c.out);
}

Status cmdFile(Editor& e, exCmd& c) {
  auto named = fileName(e, c.arg);
  if (!named) return std::unexpected(named.error());
  if (named->empty() || *named == e.doc().name) {
    e.fileInfo();
    return {};
  }
  // The recovery copy follows the name: the old name's goes now, and the
  // loop stores the text under the new one as this command ends.
  e.events.fire(e, EditEvent::fileClosed);
  e.doc().name = std::move(*named);
  e.fileInfo();
  e.events.fire(e, EditEvent::fileOpened);  // the new name may have a copy of its own
  return {};
}

// «:wn»: the write, then the next file. At the last file nothing is written.
// What the write leaves changed (a part, another file) stays unless forced,
// since the forced mark is the write's.
Status cmdWriteNext(Editor& e, exCmd& c) {
  if (e.ses.argIndex + 1 >= e.ses.args.size()) return exError("E165: Cannot go beyond last file");
  if (auto st = write(e, c.first, c.last, c.count, c.arg, c.forced); !st) return st;
  return nextFile(e, "", false);
}

Status cmdRegisters(Editor& e, exCmd& c) {
  const std::int64_t width = e.scr ? e.scr->Size().first : 80;
  for (std::string& row : registersShown(e, width)) c.out.push_back(std::move(row));
  return {};
}

Status cmdNext(Editor& e, exCmd& c) {
  return nextFile(e, c.arg, c.forced);
}
Status cmdPrevious(Editor& e, exCmd& c) {
  return previousFile(e, c.forced);
}
Status cmdRewind(Editor& e, exCmd& c) {
  return rewindFiles(e, c.forced);
}
Status cmdArgs(Editor& e, exCmd& c) {
  if (!e.ses.args.empty()) c.out.push_back(argsShown(e));
  return {};
}

Status cmdSource(Editor& e, exCmd& c) {
  return sourceFile(e, c.arg, c.out);
}

Status cmdNothing(Editor&, exCmd&) {
  return {};
}

Status cmdHelp(Editor& e, exCmd& c) {
  return help(e, trimSpace(c.arg), c.out);
}

// Lookup order matters: the first entry a typed name abbreviates wins.
using A = argKind;
constexpr std::array kCommands = {
    exCommandDef{"copy", "co", cmdCopyMove, A::address, "copy the lines below an address"},
    exCommandDef{"delete", "d", cmdDeleteYank, A::regCount, "delete lines, into a register"},
    exCommandDef{"edit", "e", cmdEdit, A::fileName, "edit a file (again, with !, dropping the changes)"},
    exCommandDef{"file", "f", cmdFile, A::fileName, "show the file's name and state, or rename it"},
    exCommandDef{"global", "g", cmdGlobal, A::pattern, "run commands on the lines that match a pattern", true},
    exCommandDef{"join", "j", cmdJoin, A::count, "join lines"},
    exCommandDef{"mark", "ma", cmdMark, A::mark, "set a mark on a line"},
    exCommandDef{"k", "k", cmdMark, A::mark, "set a mark on a line (as mark)"},
    exCommandDef{"move", "m", cmdCopyMove, A::address, "move the lines below an address"},
    exCommandDef{"nohlsearch", "noh", cmdNothing, A::none, "accepted; there is no search highlighting"},
    exCommandDef{"number", "nu", cmdPrint, A::none, "print lines with their numbers"},
    exCommandDef{"print", "p", cmdPrint, A::none, "print lines"},
    exCommandDef{"quit", "q", cmdQuit, A::none, "quit (with !, dropping the changes)"},
    exCommandDef{"read", "r", cmdRead, A::fileName, "put a file, or a command's output (r !cmd), below a line"},
    exCommandDef{"redo", "red", cmdRedo, A::none, "redo the change undone last"},
    exCommandDef{"set", "se", cmdSet, A::option, "show or set options"},
    exCommandDef{"shell", "sh", cmdShell, A::none, "run an interactive shell"},
    exCommandDef{"substitute", "s", cmdSubstitute, A::pattern, "replace what a pattern matches: s/pat/rep/flags"},
    exCommandDef{"t", "t", cmdCopyMove, A::address, "copy the lines below an address (as copy)"},
    exCommandDef{"undo", "u", cmdUndo, A::none, "undo the last change"},
    exCommandDef{"vglobal", "v", cmdGlobal, A::pattern, "run commands on the lines that do not match", true},
    exCommandDef{"write", "w", cmdWrite, A::fileName, "write the text, or lines, to its file or another (w !cmd: to a command)"},
    exCommandDef{"wq", "wq", cmdWriteQuit, A::fileName, "write and quit"},
    exCommandDef{"xit", "x", cmdExit, A::fileName, "write when changed, and quit"},
    exCommandDef{"exit", "exi", cmdExit, A::fileName, "write when changed, and quit (as xit)"},
    exCommandDef{"yank", "y", cmdDeleteYank, A::regCount, "yank lines into a register"},
    exCommandDef{"list", "l", cmdPrint, A::none, "print lines with tabs and line ends shown"},
    // The argument list; "n" and "N" are next and Next, "prev" previous
    // (after print), "rew" rewind (after read and redo).
    exCommandDef{"next", "n", cmdNext, A::fileNames, "edit the next file of the list, or a new list"},
    exCommandDef{"Next", "N", cmdPrevious, A::none, "edit the file before in the list"},
    exCommandDef{"previous", "prev", cmdPrevious, A::none, "edit the file before in the list (as Next)"},
    exCommandDef{"rewind", "rew", cmdRewind, A::none, "edit the first file of the list"},
    exCommandDef{"args", "ar", cmdArgs, A::none, "show the list of files"},
    exCommandDef{"wnext", "wn", cmdWriteNext, A::fileName, "write, then edit the next file of the list"},
    exCommandDef{"display", "di", cmdRegisters, A::none, "show the registers"},
    exCommandDef{"registers", "reg", cmdRegisters, A::none, "show the registers (as display)"},
    exCommandDef{"source", "so", cmdSource, A::fileName, "run the lines of a file as ex commands"},
    // Maps and abbreviations; "un" stays undo.
    exCommandDef{"map", "map", mapCommand, A::keys, "map keys in normal mode (map!: insert mode and prompts)", true},
    exCommandDef{"unmap", "unm", mapCommand, A::keys, "remove a map (unmap!: of insert mode)", true},
    exCommandDef{"abbreviate", "ab", mapCommand, A::keys, "make a word typed in insert mode expand", true},
    exCommandDef{"unabbreviate", "una", mapCommand, A::keys, "remove an abbreviation", true},
    exCommandDef{"help", "h", cmdHelp, A::topic, "list the commands and options, or describe one"},
};

constexpr std::array kSymbols = {
    exCommandDef{"&", "&", cmdSubstitute, A::pattern, "repeat the last substitute (&&: with its flags)"},
    exCommandDef{"~", "~", cmdSubstitute, A::pattern, "repeat the last substitute (as &)"},
    exCommandDef{"<", "<", cmdShift, A::count, "shift lines left by shiftwidth"},
    exCommandDef{">", ">", cmdShift, A::count, "shift lines right by shiftwidth"},
    exCommandDef{"=", "=", cmdEquals, A::none, "show the last line's number (or the addressed one's)"},
    exCommandDef{"!", "!", cmdBang, A::shellCommand, "run a shell command, or filter lines through it"},
    exCommandDef{"#", "#", cmdPrint, A::none, "print lines with their numbers (as number)"},
    exCommandDef{"@", "@", mapCommand, A::reg, "run a register's lines as ex commands"},
    exCommandDef{"*", "*", mapCommand, A::reg, "run a register's lines as ex commands (as @)"},
};

}  // namespace

std::span<const exCommandDef> exCommands() {
  return kCommands;
}

std::span<const exCommandDef> symbolCommands() {
  return kSymbols;
}

const exCommandDef* lookupCommand(std::string_view run) {
  for (const exCommandDef& d : kCommands)
    if (run.size() >= d.shortest.size() && run.size() <= d.name.size() && d.name.starts_with(run))
      return &d;
  return nullptr;
}

exHandler symbolCommand(char c) {
  for (const exCommandDef& d : kSymbols)
    if (d.name[0] == c) return d.run;
  return nullptr;
}

void reportLines(Editor& e, std::int64_t n, std::string_view word) {
  if (e.ses.sums.summing) {
    // Lines removed show in the text; lines yanked only here.
    if (word == "yanked") e.ses.sums.yanked += n;
    return;
  }
  if (n < 3) return;
  if (word == "yanked")
    e.setMsg(std::to_string(n) + " lines yanked");
  else
    e.setMsg(std::to_string(n) + " " + std::string(word) + " lines");
}

std::string printLine(Editor& e, LineIndex row, bool numbered, bool list) {
  std::string out;
  if (numbered) {
    std::string num = std::to_string(row + 1);
    if (num.size() < 6) out.assign(6 - num.size(), ' ');
    out += num + "  ";
  }
  // The display form, with zero-width characters after the character they
  // join, or escaped where there is none: as the screen shows the line.
  CellRow shown;
  auto flush = [&] {
    for (const Cell& cl : shown.cells) {
      if (cl.R != 0) appendUTF8(out, cl.R);
      for (int k = 0; k < cl.MarkCount(); ++k) appendUTF8(out, cl.Mark(k));
    }
    shown = CellRow{};
  };
  const Line l = e.line(row);
  for (char32_t ch : l) {
    if (ch == U'\t' && !list) {
      flush();
      out += '\t';
      continue;
    }
    shown.put(ch);
  }
  flush();
  if (list) out += '$';
  return out;
}

void putLines(Editor& e, LineIndex index, std::span<const Line> lines) {
  if (lines.empty()) return;
  e.replaceLines(index, index, lines);
  toFirstNonBlank(e, index);
}

Status moveLines(Editor& e, std::int64_t first, std::int64_t last, int /*count*/, std::int64_t target, bool move) {
  const std::int64_t n = last - first + 1;
  if (!move) {
    std::vector<Line> copies;
    copies.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = first - 1; i < last; ++i) copies.push_back(Line(e.line(i).str()));
    putLines(e, target, copies);
    toFirstNonBlank(e, target + n - 1);
    return {};
  }
  if (first <= target && target < last)
    return exError("E134: Cannot move a range of lines into itself");
  if (target == last || target == first - 1) {
    toFirstNonBlank(e, last - 1);
    return {};
  }
  // The lines are cut from the line list and joined in again where they go,
  // O(log n) however far; they keep their identities, so marks move with them.
  e.moveLines(first - 1, last, target);
  toFirstNonBlank(e, last < target ? target - 1 : target + n - 1);
  return {};
}

bool isSubFlags(std::string_view arg) {
  const char c = arg[0];
  return c == '&' || c == ' ' || isNameByte(static_cast<unsigned char>(c)) || isDigit(c);
}

}  // namespace pembit

// Shell commands and filters: the texts, the buffer changes, the messages.
#include "pembit/shell/shell_commands.h"

#include <algorithm>

#include "pembit/core/over_limit.h"
#include "pembit/shell/cmdline.h"
#include "pembit/shell/filterio.h"
#include "pembit/shell/memio.h"
#include "pembit/shell/shell_console.h"
#include "pembit/text/fileformat.h"

namespace pembit {

namespace {

constexpr std::string_view kNoShell =
    "E319: Sorry, the command is not available in this version: there is no shell";

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Takes `n` fresh identities: lines numbered from nextID()+1 on keep theirs.
void takeIds(Editor& e, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) (void)e.doc().buf.freshID();
}

// The first identity of lines whose identities run on by one, as loaded
// lines' do; nothing for any other lines.
std::optional<std::uint64_t> identityRun(const Lines& lines) {
  if (lines.empty()) return std::nullopt;
  std::uint64_t next = lines.begin()->id;
  for (const auto& l : lines)
    if (l.id != next++) return std::nullopt;
  return lines.begin()->id;
}

// A filter's output lines, numbered as replaceLines numbers what replaces
// `old`: the first ones take the identities of the old lines in order, the
// rest get fresh ones. `asOld`: the output was numbered from the old lines'
// run on, else from nextID()+1 on.
Lines renumbered(Editor& e, Lines out, const Lines& old, bool asOld) {
  const std::size_t k = std::min(out.size(), old.size());
  if (asOld) {
    if (out.size() == k) return out;
    // Past the old lines the run would reach identities of others.
    Lines::Builder rest;
    for (auto it = out.iteratorAt(k); it.index() < out.size(); ++it)
      rest.push_back(LineEntry{it->text, e.doc().buf.freshID()});
    return out.slice(0, k) + std::move(rest).finish();
  }
  takeIds(e, out.size());
  Lines::Builder head;
  auto from = old.begin();
  auto it = out.begin();
  for (std::size_t i = 0; i < k; ++i, ++from, ++it) head.push_back(LineEntry{it->text, from->id});
  return std::move(head).finish() + out.slice(k, out.size());
}

void toFirstNonBlank(Editor& e, LineIndex row) {
  e.view.cur = {row, firstNonBlank(e.line(row))};
}

// Ends a console command's use of the pump. The keys of a line typed for the
// command and not sent belong to the editor again, in the order typed, ahead
// of the keys the pump still holds, as a terminal's type-ahead would.
// A command that runs this one (a global) is watched again.
void endCommand(Editor& e, console& con, keyPump& pump) {
  pump.finish();
  const std::vector<Code> typed = con.takeTyped();
  e.ses.input.queue.insert(e.ses.input.queue.begin(), typed.begin(), typed.end());
  if (e.watching()) startWatch(e);
}

// While a command has the keys, a paste is typed input like any other: the
// terminal stops marking pastes until the command ends.
class pasteMarksOff {
 public:
  explicit pasteMarksOff(Editor& e) : e_(e) {
    if (e_.scr) (void)e_.scr->BracketedPaste(false);
  }
  // A failed write shows up in the next frame's.
  ~pasteMarksOff() {
    if (e_.scr) (void)e_.scr->BracketedPaste(true);
  }
  pasteMarksOff(const pasteMarksOff&) = delete;
  pasteMarksOff& operator=(const pasteMarksOff&) = delete;

 private:
  Editor& e_;
};

}  // namespace

Result<std::string> expandBang(const Editor& e, std::string_view text) {
  const Quoting rules = e.shell ? e.shell->quoting() : Quoting::sh;
  const auto quoted = [rules](std::string_view name) {
    return rules == Quoting::cmd ? cmdQuote(name) : shQuote(name);
  };
  constexpr std::string_view special = "!%#";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && special.find(text[i + 1]) != std::string_view::npos) {
      out += text[i + 1];
      ++i;
    } else if (text[i] == '!') {
      if (e.ses.lastShell.empty()) return fail("E34: No previous command");
      out += e.ses.lastShell;
    } else if (text[i] == '%') {
      if (e.doc().name.empty()) return fail(std::string(kNoFileName));
      out += quoted(e.doc().name);
    } else if (text[i] == '#') {
      if (e.ses.altName.empty()) return fail(std::string(kNoAltName));
      out += quoted(e.ses.altName);
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<std::string> shellCommand(Editor& e, std::string_view text) {
  if (e.ses.restricted) return fail(std::string(Session::kRestricted));
  if (!e.shell) return fail(std::string(kNoShell));
  auto command = expandBang(e, trimSpace(text));
  if (!command) return command;
  if (command->empty()) return fail("E471: Argument required");
  e.ses.lastShell = *command;
  return command;
}

// Says that the lines given to a command were cut short.
Error linesCutShort(const Error& why) {
  return Error("The lines could not all be given to the command: " + why.message);
}

// Says that a command's output passed the limit and nothing was changed.
Error tooLargeError(std::size_t limit) {
  return Error{overLimit("Command output", limit)};
}

commandOutput runCommand(Editor& e, const std::string& command, ByteReader* input,
                         std::uint64_t firstId) {
  const std::size_t limit = e.shell->outputLimit();
  bytesReader none("");
  outputLoader out(limit, firstId);
  Status st = e.shell->Run(command, ShellIO{input ? input : &none, &out, &out, e.stop});
  // Given up: what the decoder holds goes with it.
  if (e.stopping()) return {};
  auto loaded = out.finish();
  if (!loaded) return commandOutput{{}, 0, tooLargeError(limit), true};
  commandOutput r{std::move(loaded->decoding), loaded->bytes, std::nullopt};
  if (!st) r.err = st.error();
  return r;
}

std::string outputBytes(const commandOutput& ran) {
  if (ran.bytes == 0) return {};
  const fileFormat& ff = ran.output.format;
  // Decoding keeps every byte but the line ends, which the format tells.
  std::string s = encodeFile(ran.output.lines, ff.dos);
  if (ff.noeol) s.resize(s.size() - (ff.dos ? 2 : 1));
  return s;
}

std::vector<std::string> outputLines(std::string_view output, const std::optional<Error>& err) {
  std::vector<std::string> lines;
  if (!output.empty()) {
    if (output.back() == '\n') output.remove_suffix(1);
    for (;;) {
      const std::size_t nl = output.find('\n');
      lines.emplace_back(output.substr(0, nl));
      if (nl == std::string_view::npos) break;
      output.remove_prefix(nl + 1);
    }
  }
  if (err) lines.push_back("shell returned: " + err->message);
  return lines;
}

Status filter(Editor& e, std::int64_t first, std::int64_t last, const std::string& command) {
  if (e.ses.restricted) return fail(std::string(Session::kRestricted));
  const Lines old =
      e.lines().slice(static_cast<std::size_t>(first), static_cast<std::size_t>(last + 1));
  // Lines numbered in a run (as loaded) hand their identities to the output
  // as it is decoded; others are renumbered after.
  const std::optional<std::uint64_t> run = identityRun(old);
  linesReader in(old);
  auto ran = runCommand(e, command, &in, run.value_or(e.doc().buf.nextID() + 1));
  if (e.stopping()) return stopped();
  // Given part of the lines, the command's output replaces none of them.
  if (in.failure()) return std::unexpected(linesCutShort(*in.failure()));
  if (ran.tooLarge) return std::unexpected(std::move(*ran.err));
  if (ran.err) return fail(joined(outputLines(outputBytes(ran), ran.err), " | "));
  Lines lines = ran.bytes ? renumbered(e, std::move(ran.output.lines), old, run.has_value()) : Lines();
  e.replaceStretch(first, last + 1, std::move(lines));
  toFirstNonBlank(e, std::min(first, e.lineCount() - 1));
  if (const std::int64_t n = last - first + 1; n > 2) e.setMsg(std::to_string(n) + " lines filtered");
  return {};
}

Status readCommand(Editor& e, std::int64_t /*from*/, std::int64_t to, std::int64_t /*count*/, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  auto ran = runCommand(e, *command, nullptr, e.doc().buf.nextID() + 1);
  if (e.stopping()) return stopped();
  if (ran.tooLarge) return std::unexpected(std::move(*ran.err));
  if (ran.err) return fail(joined(outputLines(outputBytes(ran), ran.err), " | "));
  if (ran.bytes == 0) return {};
  takeIds(e, ran.output.lines.size());
  e.replaceStretch(to, to, std::move(ran.output.lines));
  toFirstNonBlank(e, to);
  return {};
}

void onConsole(Editor& e, const std::string& command, const std::vector<std::string>& heads,
               ByteReader* input) {
  console con(e);
  for (const std::string& h : heads) (void)con.Write(h + "\n");
  // A command given its input takes no keys: Ctrl-C then only interrupts it,
  // and cannot answer the prompt after it.
  auto pump = input ? startWatch(e) : startPump(e);
  con.setPump(pump);
  Status st;
  {
    const pasteMarksOff typedAsKeys(e);
    st = e.shell->Run(command, ShellIO{input ? input : &con, &con, pump->interruptSignal(), e.stop});
    endCommand(e, con, *pump);
  }
  if (!st) {
    con.endLine();
    (void)con.Write("shell returned: " + st.error().message + "\n");
  }
  con.waitForEnter();
}

Status bang(Editor& e, std::int64_t from, std::int64_t to, std::int64_t count, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  if (count > 0) return filter(e, from - 1, to - 1, *command);
  std::vector<std::string> heads;
  if (e.Modified()) heads.push_back("[No write since last change]");
  heads.push_back(":!" + *command);
  onConsole(e, *command, heads, nullptr);
  if (e.stopping()) return stopped();
  return {};
}

Status writeToCommand(Editor& e, std::int64_t from, std::int64_t to, std::int64_t count, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  const Lines lines =
      count > 0 ? e.lines().slice(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to))
                : e.lines();
  linesReader in(lines);
  onConsole(e, *command, {":w !" + *command}, &in);
  if (e.stopping()) return stopped();
  if (in.failure()) return std::unexpected(linesCutShort(*in.failure()));
  return {};
}

Status runShell(Editor& e) {
  if (e.ses.restricted) return fail(std::string(Session::kRestricted));
  if (!e.shell) return fail(std::string(kNoShell));
  console con(e);
  con.draw();
  auto pump = startPump(e);
  con.setPump(pump);
  // On a terminal of its own Ctrl-C reaches the job in front, and the shell
  // lives on; otherwise it ends the shell.
  const bool terminal = e.shell->terminalShell();
  if (terminal) con.interruptAsCharacter();
  Status st;
  {
    const pasteMarksOff typedAsKeys(e);
    st = e.shell->Interactive(
        ShellIO{&con, &con, terminal ? nullptr : pump->interruptSignal(), e.stop, &con});
    endCommand(e, con, *pump);
  }
  if (!st) {
    // Not ended by the user: the keys typed next were meant for the shell,
    // and are not run as commands unseen.
    if (st.error().bySignal && !e.stop->ending()) {
      con.endLine();
      (void)con.Write("shell returned: " + st.error().message + "\n");
      con.waitForEnter();
    }
    return fail("shell returned: " + st.error().message);
  }
  return {};
}

}  // namespace pembit

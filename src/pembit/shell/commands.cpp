// Shell commands and filters: the texts, the buffer changes, the messages.
#include "pembit/shell/commands.h"

#include <algorithm>

#include "pembit/fileformat.h"
#include "pembit/shell/cmdline.h"
#include "pembit/shell/console.h"
#include "pembit/shell/memio.h"

namespace pembit {

namespace {

constexpr std::string_view kNoShell =
    "E319: Sorry, the command is not available in this version: there is no shell";

constexpr std::string_view kNoFileName = "E499: No file name to substitute for '%'";
constexpr std::string_view kNoAltName = "E194: No alternate file name to substitute for '#'";

// The result points into the caller's text and must not outlive it. Text of blanks alone gives an
// empty view.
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

// A command's output as buffer lines; no output at all is no lines.
std::vector<Line> outputAsLines(std::string_view output) {
  if (output.empty()) return {};
  const Lines decoded = decodeFile(output).lines;
  return {decoded.begin(), decoded.end()};
}

void toFirstNonBlank(Editor& e, long row) {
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
  // A copy's destructor would turn the marks back on while the command still had the keys.
  pasteMarksOff(const pasteMarksOff&) = delete;
  pasteMarksOff& operator=(const pasteMarksOff&) = delete;

 private:
  Editor& e_;
};

}  // namespace

// Expands in one pass from left to right, and what is put in is not scanned again: a "%" inside
// the previous command stays as it is. A backslash goes away only before "!", "%" or "#", so "\%"
// gives "%" while "\n" keeps both characters. With "make" as the previous command, "! -j2" becomes
// "make -j2". File names are quoted for the shell in use, by the POSIX rules when there is none.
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

// The gate for commands given as text: the functions that run them use e.shell without a check of
// their own. The command is remembered only after expansion has succeeded, and in expanded form,
// so a later "!" repeats the file names of that time even if the current file has changed.
Result<std::string> shellCommand(Editor& e, std::string_view text) {
  if (!e.shell) return fail(std::string(kNoShell));
  auto command = expandBang(e, trimSpace(text));
  if (!command) return command;
  if (command->empty()) return fail("E471: Argument required");
  e.ses.lastShell = *command;
  return command;
}

// Says that a command's output passed the limit and nothing was changed.
Error tooLargeError(std::size_t limit) {
  // The shift drops any fraction: a limit of 10485760 bytes reads "10 MiB", and one and a half MiB
  // reads "1 MiB".
  const std::string size = limit >= (std::size_t{1} << 20) ? std::to_string(limit >> 20) + " MiB"
                                                           : std::to_string(limit) + " bytes";
  return Error{"Command output over " + size + ": stopped, the text is unchanged"};
}

// Runs a command with all its input ready and its output collected in memory. The writer also
// fills the slot where console commands pass the pump's interrupt signal. e.shell must not be
// null.
commandOutput runCommand(Editor& e, const std::string& command, std::string input) {
  const std::size_t limit = e.shell->outputLimit();
  bytesReader in(std::move(input));
  boundedWriter out(limit);
  Status st = e.shell->Run(command, ShellIO{&in, &out, &out, e.stop});
  // Checked before the status, so passing the limit is reported as such whatever the command
  // returned. The partial output is dropped.
  if (out.full()) return commandOutput{"", tooLargeError(limit), true};
  commandOutput r{out.take(), std::nullopt};
  if (!st) r.err = st.error();
  return r;
}

// One final newline ends the last line and doesn't start another: "a\nb\n" gives two lines, and
// "\n" alone gives one empty line. The error, if there is one, comes last.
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

// first and last count from 0 and both belong to the range, while slice() and replaceLines() take
// an end just past it. The buffer is touched only after a stop, too much output and a failed
// command have been ruled out, so each of these leaves the text as it was.
Status filter(Editor& e, long first, long last, const std::string& command) {
  const std::string input = encodeFile(
      e.lines().slice(static_cast<std::size_t>(first), static_cast<std::size_t>(last + 1)), false);
  auto ran = runCommand(e, command, input);
  if (e.stopping()) return stopped();
  if (ran.tooLarge) return std::unexpected(std::move(*ran.err));
  if (ran.err) return fail(joined(outputLines(ran.output, ran.err), " | "));
  const std::vector<Line> lines = outputAsLines(ran.output);
  e.replaceLines(first, last + 1, lines);
  // Output shorter than the input can leave first beyond the end. If the last two of five lines
  // are filtered to nothing, first is 3 but the last row is now 2.
  toFirstNonBlank(e, std::min(first, e.lineCount() - 1));
  // Counts the lines that went in, not those that came back, and stays quiet for one or two.
  if (const long n = last - first + 1; n > 2) e.setMsg(std::to_string(n) + " lines filtered");
  return {};
}

Status readCommand(Editor& e, long /*from*/, long to, long /*count*/, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  auto ran = runCommand(e, *command, "");
  if (e.stopping()) return stopped();
  if (ran.tooLarge) return std::unexpected(std::move(*ran.err));
  if (ran.err) return fail(joined(outputLines(ran.output, ran.err), " | "));
  const std::vector<Line> lines = outputAsLines(ran.output);
  // A command that printed nothing leaves both buffer and cursor alone.
  if (lines.empty()) return {};
  e.replaceLines(to, to, lines);
  toFirstNonBlank(e, to);
  return {};
}

// Runs a command in view of the user: heads first, then its output, then a prompt for Enter. It
// returns no status because a failure is written on the console itself; callers check only whether
// the editor is stopping.
void onConsole(Editor& e, const std::string& command, const std::vector<std::string>& heads,
               std::optional<std::string> input) {
  console con(e);
  for (const std::string& h : heads) (void)con.Write(h + "\n");
  // A command given its input takes no keys: Ctrl-C then only interrupts it,
  // and cannot answer the prompt after it.
  auto pump = input ? startWatch(e) : startPump(e);
  con.setPump(pump);
  // Lives outside the block below because the command reads from it through a pointer while it
  // runs.
  std::optional<bytesReader> in;
  if (input) in.emplace(std::move(*input));
  Status st;
  {
    const pasteMarksOff typedAsKeys(e);
    st = e.shell->Run(command, ShellIO{in ? static_cast<ByteReader*>(&*in) : &con, &con,
                                       pump->interruptSignal(), e.stop});
    // Has to come before the prompt: the pump is finished and unsent keys are back in the editor's
    // queue before waitForEnter() runs. The end of the block then turns paste marks on again.
    endCommand(e, con, *pump);
  }
  if (!st) {
    con.endLine();
    (void)con.Write("shell returned: " + st.error().message + "\n");
  }
  con.waitForEnter();
}

// A count above zero means lines were given, and the command filters them; from and to count from
// 1, hence the subtraction. Without lines it runs on the console, where its failure is shown but
// not returned as an error.
Status bang(Editor& e, long from, long to, long count, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  if (count > 0) return filter(e, from - 1, to - 1, *command);
  std::vector<std::string> heads;
  if (e.Modified()) heads.push_back("[No write since last change]");
  heads.push_back(":!" + *command);
  onConsole(e, *command, heads, std::nullopt);
  if (e.stopping()) return stopped();
  return {};
}

Status writeToCommand(Editor& e, long from, long to, long count, std::string_view text) {
  auto command = shellCommand(e, text);
  if (!command) return std::unexpected(command.error());
  const Lines lines =
      count > 0 ? e.lines().slice(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to))
                : e.lines();
  onConsole(e, *command, {":w !" + *command}, encodeFile(lines, false));
  if (e.stopping()) return stopped();
  return {};
}

// Unlike onConsole(), this shows no heading and waits for no Enter after the shell ends. A failure
// therefore goes back to the caller as an error, not onto the console. The remembered command for
// "!" is not changed.
Status runShell(Editor& e) {
  if (!e.shell) return fail(std::string(kNoShell));
  console con(e);
  con.draw();
  auto pump = startPump(e);
  con.setPump(pump);
  Status st;
  {
    const pasteMarksOff typedAsKeys(e);
    st = e.shell->Interactive(ShellIO{&con, &con, pump->interruptSignal(), e.stop});
    endCommand(e, con, *pump);
  }
  if (!st) return fail("shell returned: " + st.error().message);
  return {};
}

}  // namespace pembit

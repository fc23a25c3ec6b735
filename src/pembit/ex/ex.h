// The ex line-command language: one interpreter for every command line,
// whether typed after ":", given at start-up or produced by another command.
// Commands print by appending to an output list that the entry points show.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pembit/core/editor.h"
#include "pembit/storage/recovery.h"

namespace pembit {

// What ex commands print, one text line per entry.
using Output = std::vector<std::string>;

// An ex error's whole content is its message text.
inline std::unexpected<Error> exError(std::string text) {
  return fail(std::move(text));
}

// ---- Command line and addresses ----

// The entry for start-up: an error is returned and the message line kept; on
// success the output, if any, becomes the message line joined with blanks.
[[nodiscard]] Status Ex(Editor& e, std::string_view line);
// The entry for typed command lines: an error becomes the message line, the
// output goes to the pager.
void ex(Editor& e, std::string_view line);
// Runs one command line, its commands separated by «|» (splitCommands) one
// after the other until one fails; `nested` only for a command run by
// global.
[[nodiscard]] Status exLine(Editor& e, std::string_view line, Output& out, bool nested);
// Runs one command of a line, «|» being text in it.
[[nodiscard]] Status exOne(Editor& e, std::string_view command, Output& out, bool nested);

struct exRange {
  std::int64_t first = 0, last = 0;  // 1-based; 0 is the position before line 1
  int count = 0;             // addresses given: 0, 1 or 2
  std::string_view rest;
};
[[nodiscard]] Result<exRange> parseRange(Editor& e, std::string_view text);

struct exAddress {
  std::int64_t line = -1;  // -1 when no address was read
  std::string_view rest;
};
[[nodiscard]] Result<exAddress> parseAddress(Editor& e, std::string_view text);
[[nodiscard]] Result<exAddress> parseAddressFrom(Editor& e, std::string_view text, std::int64_t base);

// The field before the first delimiter `d` not escaped by a backslash (a
// backslash before `d` is dropped, before anything else kept), and the rest
// after that delimiter.
std::pair<std::string, std::string_view> splitDelim(std::string_view text, char d);

struct regCount {
  char32_t reg = 0;
  std::int64_t first = 0, last = 0;
  int count = 0;
};
[[nodiscard]] Result<regCount> regAndCount(Editor& e, std::int64_t first, std::int64_t last, int count,
                                           std::string_view arg);

// A byte that may be part of a command name: an ASCII letter, or a byte that
// reads as a Latin-1 letter.
bool isNameByte(unsigned char c);

// ---- The command table and line commands ----

// One parsed command line, as the commands receive it.
struct exCmd {
  std::string_view name;  // the table's full name, or the one-character command
  std::int64_t first = 0, last = 0;
  int count = 0;
  std::string_view arg;
  bool forced = false;
  bool nested = false;
  Output& out;
};
using exHandler = Status (*)(Editor&, exCmd&);

// What a command's argument is, for completion and help.
enum class argKind {
  none,
  fileName,      // one file name (or, for read and write, "!" and a command)
  fileNames,     // several file names
  option,        // the words of set
  pattern,       // a pattern, and what follows it
  shellCommand,  // a command for the shell
  reg,           // a register name
  regCount,      // a register name and a count
  count,         // a count
  address,       // a line address
  mark,          // a mark name
  keys,          // keys and what they map to
  topic,         // a help topic
};
// The argument as help names it: "file", "pattern"...; empty for none.
std::string_view argWord(argKind k);

struct exCommandDef {
  std::string_view name;
  std::string_view shortest;
  exHandler run;
  argKind arg;
  std::string_view desc;  // one line, for help
  // The argument is the rest of the line, «|» included (global's commands,
  // a map's keys): the line is not split after this command.
  bool wholeLine = false;
};
// The commands looked up by name, in lookup order.
std::span<const exCommandDef> exCommands();
// The one-character commands, as rows of their own.
std::span<const exCommandDef> symbolCommands();
// The one-character commands recognised before the table.
inline constexpr std::string_view kSymbolCommands = "&~<>=!#@*";
// The first entry the typed run of letters abbreviates, or none.
const exCommandDef* lookupCommand(std::string_view run);
// The handler of a one-character command.
exHandler symbolCommand(char c);

void reportLines(Editor& e, std::int64_t n, std::string_view word);
std::string printLine(Editor& e, LineIndex row, bool numbered, bool list);
void putLines(Editor& e, LineIndex index, std::span<const Line> lines);
[[nodiscard]] Status moveLines(Editor& e, std::int64_t first, std::int64_t last, int count, std::int64_t target, bool move);
bool isSubFlags(std::string_view arg);
// «g/x/m0», «m$», «t.», «t$» and «t0» run by global on each of the `marked`
// lines (in buffer order), done in one pass over the text: text, identities,
// cursor and undo end as a run line by line would leave them. Answers nothing,
// with nothing changed, for any other command.
[[nodiscard]] std::optional<Status> moveMarked(Editor& e, std::string_view command,
                                               std::span<const std::uint64_t> marked);

// ---- Maps, abbreviations and register lines ----

// «:map», «:map!», «:unmap», «:unmap!», «:ab», «:unab», «:@» and «:*»; the
// map commands take the whole rest of the line, "|" included.
[[nodiscard]] Status mapCommand(Editor& e, exCmd& c);
// Whether keys could run a shell or a file of commands (a "!" anywhere, a
// register run with "@", «:sh», «:so» or «:*» on an ex line in them, or
// anywhere when they are typed `atPrompt`): what a restricted file may
// not map.
bool wouldRunShell(std::span<const Code> keys, bool atPrompt);

// ---- File-name words ----

// The names a file command's words give. "%" and "#" are the file's name
// and the alternate one ("\%" and "\#" stay), a leading "~" or "~user" a
// home folder, a backslash quotes the next character (a blank, say), and the
// wildcards *, ? and [ typed in a word give the existing names they match,
// or the word itself when none does; what came from a name or a quote is
// never a wildcard. Braces, variables and commands are not expanded: the
// words never reach a shell. More than `most` names fail with E77.
[[nodiscard]] Result<std::vector<std::string>> fileNames(Editor& e, std::string_view arg, std::size_t most);
// The one name of a command that takes one; empty when `arg` is blank.
[[nodiscard]] Result<std::string> fileName(Editor& e, std::string_view arg);
// The most names «:n» takes.
inline constexpr std::size_t kMostFileNames = 10000;

// ---- File commands ----

// The argument is a file name, or ">>" and one to append to.
[[nodiscard]] Status write(Editor& e, std::int64_t first, std::int64_t last, int count, std::string_view arg,
                           bool forced);
[[nodiscard]] Status edit(Editor& e, std::string_view arg, bool forced);
[[nodiscard]] Status readFile(Editor& e, std::int64_t first, std::int64_t last, int count, std::string_view arg);

// ---- The argument list ----

// Shows the file `name`: a document the session keeps comes back as it was
// left (cursor, marks, undo), any other file is read. Refused with E37 when
// the text is changed and not `forced`; forced, the changes are given up.
[[nodiscard]] Status editFile(Editor& e, const std::string& name, bool forced);
// «:n»: the next file of the list; with file names, a new list from its first.
[[nodiscard]] Status nextFile(Editor& e, std::string_view arg, bool forced);
// «:N» and «:prev»: the file before; «:rew»: the first.
[[nodiscard]] Status previousFile(Editor& e, bool forced);
[[nodiscard]] Status rewindFiles(Editor& e, bool forced);
// «:args»: the list with the current file in brackets.
std::string argsShown(const Editor& e);

// ---- The registers ----

// A heading and a row for each register that holds something: its name and
// the start of its text in the quoted form, cut to `width` cells.
Output registersShown(Editor& e, std::int64_t width);

// ---- Options ----

struct optionDef {
  std::string_view name;
  std::string_view shortName;
  std::string_view desc;  // one line, for help
  bool* b = nullptr;
  std::int64_t* n = nullptr;
  std::string* s = nullptr;
  std::span<const std::string_view> values;
  // The values a number may take.
  std::int64_t least = 1, most = 1000;
};
std::vector<optionDef> optionDefs(Editor& e);
[[nodiscard]] Status set(Editor& e, std::string_view arg, Output& out);
[[nodiscard]] Status setOne(Editor& e, std::string_view word, Output& out);
std::string optionShown(const optionDef& row);
std::string optionsShown(Editor& e, bool all);
// «:set all»: a heading, then every option in columns that fit `width`.
Output optionColumns(Editor& e, std::int64_t width);

// ---- Help and completion ----

// «:help»: with no topic the list of every ex command, normal-mode command
// and option with its description; else the entries the topic names (a
// command, an abbreviation, an option, a normal key as «^F», an operator
// and its motion as «dw»).
[[nodiscard]] Status help(Editor& e, std::string_view topic, Output& out);
// The topics help knows, for completion.
std::vector<std::string> helpTopics(Editor& e);
// The candidates Tab offers for the word that ends `line` (the text before
// the cursor at «:»), each as it is to be typed, and where that word starts.
Completion completeCommandLine(Editor& e, std::string_view line);

// ---- The output pager ----

void show(Editor& e, const Output& lines);
Cells textCells(std::u32string_view text);
Cells textCells(std::string_view utf8);

// ---- The family ----

// The ex commands on top of another family (vi's), which keeps normal mode
// and the mouse.
class ExCommands : public Commands {
 public:
  explicit ExCommands(Commands* base) : base_(base) {}
  bool normal(Editor& e, corvane::screen::Code k, std::int64_t count, char32_t regName) override {
    return base_ ? base_->normal(e, k, count, regName) : false;
  }
  void mouse(Editor& e, const corvane::screen::Event& ev) override {
    if (base_) base_->mouse(e, ev);
  }
  void watchKeys(Editor& e, bool on) override;
  Status ex(Editor& e, std::string_view line) override { return pembit::Ex(e, line); }
  Completion complete(Editor& e, std::string_view line) override { return completeCommandLine(e, line); }
  void exTyped(Editor& e, std::string_view line) override { pembit::ex(e, line); }

 private:
  Commands* base_;
};

}  // namespace pembit

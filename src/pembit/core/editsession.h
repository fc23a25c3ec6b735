// What one editing session shares across its documents and views: the
// registers, the input and the message line, what later commands repeat,
// the modes, the options that are not a file's or a window's, and the
// documents it keeps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/core/document.h"
#include "pembit/core/prompt_history.h"
#include "pembit/core/input.h"
#include "pembit/core/key_maps.h"
#include "pembit/core/message.h"
#include "pembit/core/registers.h"

namespace pembit {

struct sessionOptions {
  bool ignoreCase = false;
  bool autoIndent = false;
  std::int64_t tabStop = 8;
  std::int64_t shiftWidth = 8;
  bool expandTab = false;
  // A start-up file that sets it has the current folder's .exrc read too.
  bool exrc = false;
  // The bell is a flash of the screen instead of a sound.
  bool flash = false;
  // Megabytes of file that the unchanged documents kept together may hold;
  // beyond it the oldest are let go, and read again when visited.
  std::int64_t keptSize = 256;
  // Megabytes: a larger file starts plain.
  std::int64_t syntaxMax = 10;
  // What reaches the system clipboard: "all", "yank" or "none" (ClipboardUse).
  std::string clipboard = "all";
  // Maps: a map's keys are mapped again; a lhs that begins a longer one
  // waits `timeoutLen` ms for the rest, or as long as it takes without `timeout`.
  bool remap = true;
  bool timeout = true;
  std::int64_t timeoutLen = 1000;
};

// What the commands a global command runs report, summed so that it says it
// once, in the form one command would. The lines added or removed are
// counted from the text itself.
struct reportSum {
  bool summing = false;
  std::int64_t substitutions = 0, substitutedLines = 0;
  std::int64_t matches = 0, matchedLines = 0;  // substitute's «n» flag
  std::int64_t yanked = 0;
};

// What insert mode remembers from one key to the next within an insertion.
struct insertMemory {
  corvane::screen::Code previous = 0;  // the key before the one being done
  // The line whose indent autoindent gave, with nothing typed on it since:
  // the indent goes again when the line is left.
  std::optional<std::uint64_t> autoIndented;  // by identity
  // «^» Ctrl-D took the indent off this line only: the next line's
  // autoindent gives this one.
  std::optional<Line> nextIndent;
};

struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Before the registers, which read the clipboard option.
  sessionOptions opt;

  Message message;
  Registers registers{message, opt.clipboard};
  Input input;
  // The background key reader of a shell command, while it runs or its keys remain.
  std::shared_ptr<EventPump> pump;

  KeyMaps maps;

  // What later commands repeat or reuse.
  char32_t lastFind = 0;
  char32_t lastFindChar = 0;
  std::string lastSearch;
  bool lastBack = false;
  std::string lastSubPat;
  std::string lastRep;
  std::string lastSubFlags;
  std::string lastShell;
  reportSum sums;

  // Modes.
  bool inserting = false;
  insertMemory insertion;
  bool replacing = false;  // with `inserting`: «R» types over the text
  bool cmdActive = false;
  std::string cmdline;
  // The prompt line's cursor, a byte of cmdline, and how far the line is
  // shifted sideways to keep it in view (cells).
  std::size_t cmdCursor = std::string::npos;
  std::int64_t cmdLeft = 0;
  // The candidates of a completion, shown on the row above the prompt,
  // the one chosen (-1 for none) in reverse.
  std::vector<std::string> cmdChoices;
  int cmdChosen = -1;
  // The lines typed at the prompts; a history file that was refused is not
  // written either.
  History history;
  bool historyRefused = false;
  bool quit = false;

  std::string altName;

  // The argument list: the files named at the start or by «:n file…», and
  // the one edited last through it.
  std::vector<std::string> args;
  std::size_t argIndex = 0;
  // «:q» said once that files of the list were not edited: the next one quits.
  bool moreFilesTold = false;
  // While the start-up commands run: what they set are the defaults every
  // file starts with, not changes to a text, and they cannot end the editor.
  bool startingUp = false;
  // While a start-up file of the current folder runs (a cloned project's
  // .exrc is its user's own file): nothing may start a command or read more
  // commands («!», «:r !», «:w !», «:sh», filters, «:source»), nor a map or
  // an abbreviation make keys that would. What refuses says kRestricted.
  bool restricted = false;
  static constexpr std::string_view kRestricted = "E12: Command not allowed in a .exrc of the current folder";
  // «:source» within «:source»: how deep, so that a file that sources
  // itself ends.
  int sourceDepth = 0;
  // While start-up files run, the errors of the files they source go with
  // theirs, each with its own place.
  std::vector<std::string>* startupErrors = nullptr;
  // Ex command lines run, counted so that a command can tell whether it
  // follows another at once.
  std::uint64_t exLines = 0;
  // «:w!» said that a file would be rewritten without a backup copy: the
  // same «:w!» of the same text as the next command line does it.
  struct {
    std::string target;
    std::uint64_t line = 0;
    std::int64_t gen = 0;
  } unbackedTold;
  // The documents not shown, kept to come back to, one per name, the one
  // left longest ago first.
  std::vector<std::shared_ptr<Document>> documents;
  std::shared_ptr<Document> kept(std::string_view name) const {
    for (const auto& d : documents)
      if (d->name == name) return d;
    return nullptr;
  }
  // Above every generation and line identity a document of this session
  // has given out.
  std::int64_t nextGen = 0;
  std::uint64_t nextId = 0;
};

}  // namespace pembit

// The start-up commands, run before the first file is read, and «:source»:
// files of ex command lines, each line run as typed, a failing line said
// with its place while the others still run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pembit/ex/ex.h"

namespace pembit {

// Which start-up commands run: the usual ones, none («-u NONE»), or those of
// one file («-u file»).
struct StartupChoice {
  enum class Kind { usual, none, file };
  Kind kind = Kind::usual;
  std::string file;
};

// Where the usual ones are looked for.
enum class StartupRules {
  // EXINIT, else $XDG_CONFIG_HOME/pembit/exrc (an absolute one; else
  // ~/.config/pembit/exrc), else ~/.exrc.
  posix,
  // EXINIT, else %APPDATA%\pembit\exrc.
  windows,
};
#ifdef _WIN32
inline constexpr StartupRules kStartupRules = StartupRules::windows;
#else
inline constexpr StartupRules kStartupRules = StartupRules::posix;
#endif

// Runs the start-up commands: EXINIT when it is set, else the first of the
// start-up files that exists (one that may not be read is said and stands
// for the others); and when they set `exrc`, the current folder's .exrc,
// restricted. Files are read through the file store, which refuses a file
// that is not the user's own. Nothing stops the run: the errors come back,
// one a line, with their places ("~/.exrc line 3: E518: Unknown option:
// tabstpo", "EXINIT: …", "~/.exrc: not read: its group may write it"), for
// the caller to show before the first frame. What the commands set are the
// defaults of every file the session edits.
std::vector<std::string> runStartup(Editor& e, const StartupChoice& choice, StartupRules rules);

// Runs each line of `text` (line ends LF or CR LF) as a command line; a line
// that fails adds "«place» line N: «message»" to `errors` ("«place»: …"
// without `numbered`), and the next line runs. `place` is how the lines'
// source is named.
enum class LineNumbers { shown, hidden };
void runLines(Editor& e, std::string_view place, std::string_view text, LineNumbers numbered,
              Output& out, std::vector<std::string>& errors);

// «:source file».
[[nodiscard]] Status sourceFile(Editor& e, std::string_view arg, Output& out);

// `path` as shown in messages: under the home folder `home`, with "~" for it.
std::string shownPath(std::string_view home, std::string_view path);

}  // namespace pembit

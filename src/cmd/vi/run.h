// The program's start-up: the command line, the informational options, and
// the editing session, turned into an exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "pembit/ex/startup.h"

namespace pembit::cmd {

inline constexpr const char* Usage =
    "usage: vi [-R] [-u file] [+command] [file ...]\n"
    "       vi [-R] [-u file] [+command] -\n"
    "       vi -r [file]\n"
    "  -R          read-only (view is vi -R)\n"
    "  -u file     the start-up commands from file instead (-u NONE: none)\n"
    "  -r file     recover the changes a session didn't write to file\n"
    "  -r          list the files that have changes to recover\n"
    "  -           edit what standard input gives (-- - edits a file named -)\n"
    "  +command    run an ex command after reading the file (+12, +/text, +)\n"
    "  --version   the version, the commit and the build time\n"
    "  --verbose-version  the same, with the libraries in this build\n";

// What the command line asks for when it asks to edit.
struct Invocation {
  std::vector<std::string> commands;
  std::vector<std::string> files;
  bool readOnly = false;
  bool recover = false;
  // "-": the text is read from standard input before the terminal opens.
  bool standardInput = false;
  // «-u»: the start-up commands of another file, or none.
  StartupChoice startup;
};

// What standard input gave for `vi -`: its bytes, and whether Ctrl-C ended
// the read before its end.
struct StandardInput {
  std::string bytes;
  bool interrupted = false;
};

// The editor started under this program path starts read-only.
bool startsReadOnly(const std::string& programPath);

// The program's arguments as UTF-8, its own path first.
std::vector<std::string> programArgs(int argc, char** argv);

// Runs the program with its full argument list (its own path first).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The editing session; connected to the terminal by the platform's start-up.
int edit(const Invocation& inv, std::ostream& out, std::ostream& err);

}  // namespace pembit::cmd

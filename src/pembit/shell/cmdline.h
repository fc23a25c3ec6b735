// Windows command lines, built here in portable code so they are tested on
// every platform: a Windows process gets one string, which its runtime
// splits again. And file names quoted as words of a command, for either
// kind of interpreter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pembit {

// One argument in the system's standard quoting, the one CommandLineToArgvW
// and the C runtime undo: quoted when it is empty or holds a blank or a
// quote; backslashes are doubled only before a quote.
std::string quoteArg(std::string_view arg);

// The arguments joined, each in the standard quoting.
std::string joinArgs(const std::vector<std::string>& args);

// The command line that runs `command` through the interpreter. cmd.exe does
// not undo the standard quoting (a quote inside the command would arrive
// with a backslash before it), so it is given "/S /C" and the command in one
// pair of quotes, which it takes off and runs the rest as typed; any other
// interpreter gets "/C" and the command in the standard quoting.
std::string commandLineFor(const std::string& interpreter, const std::string& command);

// The interpreter without echo of its commands, for an interactive shell.
std::string interactiveLineFor(const std::string& interpreter);

// A file name as one word of a POSIX shell's command: unchanged when no
// character of it means anything to the shell, else in single quotes (a
// quote inside as '\'').
std::string shQuote(std::string_view name);

// A file name as one word for cmd.exe: in double quotes when it holds a blank
// or a character that cmd.exe gives a meaning. Windows names hold no double
// quote; a "%" stays what cmd.exe makes of it, as no quoting hides it.
std::string cmdQuote(std::string_view name);

}  // namespace pembit

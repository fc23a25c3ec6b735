// The system's command interpreter behind the editor's `Shell`: on POSIX
// $SHELL or /bin/sh with -c, on Windows COMSPEC or cmd.exe with /C. This is
// the one place that starts processes and knows about pipes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/core/shellio.h"

namespace pembit {

class OSShell : public pembit::Shell {
 public:
  // The interpreter to run; empty: $SHELL when set and not empty, else
  // /bin/sh (on Windows COMSPEC, else cmd.exe).
  std::string Shell;

  std::string shell() const;
  Status Run(const std::string& command, ShellIO io) override;
  Status Interactive(ShellIO io) override;
#ifdef _WIN32
  Quoting quoting() const override { return Quoting::cmd; }
#else
  bool terminalShell() const override { return true; }
#endif
  std::size_t outputLimit() override;
};

#ifdef _WIN32
// Runs a command line (the program first, in the standard quoting): standard
// output and error both into io.Stdout in arrival order, standard input
// copied from io.Stdin, the environment with TERM=dumb. The process and what
// it starts run in a job of their own, which io.interrupt ends.
Status runOnConsole(const std::string& commandLine, ShellIO io);

// How a process ended, as a caller shows it after "shell returned: ":
// "exit status N"; a status of the system's (a crash, an interrupt) in hex.
std::string exitText(unsigned long exitCode);
#else
// Runs argv[0] with its arguments: standard output and error both into
// io.Stdout in arrival order, standard input copied from io.Stdin, the
// environment with TERM=dumb. The process gets a session of its own, the
// default signal dispositions and an empty signal mask, and no descriptor
// but its three standard ones. io.interrupt kills its process group: SIGINT,
// then SIGKILL when it has not ended 2 seconds later; io.stop the same with
// SIGHUP and half a second.
Status runOnConsole(const std::vector<std::string>& argv, ShellIO io);

// The same with a pseudo-terminal as the program's controlling terminal and
// its three standard descriptors, for an interactive shell: it finds job
// control and has nothing to complain about. The terminal echoes nothing (the
// console shows what is typed) and passes the output unchanged; the end of
// io.Stdin is its end-of-file character. An interrupt comes as the terminal's
// interrupt character in io.Stdin, which its line discipline turns into
// SIGINT for the job in front, so io.interrupt is not acted on. The terminal
// has io.size's size from the start, and each change of it.
Status runOnTerminal(const std::vector<std::string>& argv, ShellIO io);

// The interactive shell's command line: bash without its line editor, whose
// echo would show each line twice.
std::vector<std::string> interactiveArgs(const std::string& shell);

// What a helper program gave back.
struct helperResult {
  std::string output;  // its standard output, cut at the size asked for
  std::string errors;  // the start of its standard error
};

// Runs a small helper program to its end on the calling thread, for at most
// `limit`. `input`, when given, goes to its standard input, else /dev/null;
// with `wantOutput` its standard output and error come back (the output cut
// after `maxOutput` bytes, at which the pipe is closed), else both go to
// /dev/null. The helper runs in a session of its own with the default signal
// dispositions, so it can reach no terminal. Only the helper itself is waited
// for: a background child it leaves (a clipboard owner) keeps running. Fails
// with "not found" when the program does not exist; with the first line of
// its standard error, else how it ended, when it ends other than with status
// 0 (unless its output was cut); and when the limit passes, after the
// helper's process group is killed.
Result<helperResult> runHelper(const std::vector<std::string>& argv,
                               std::optional<std::string_view> input, bool wantOutput,
                               std::chrono::milliseconds limit, std::size_t maxOutput = SIZE_MAX);

// How a process ended, as a caller shows it after "shell returned: ":
// "exit status N", or the system's description of the signal that killed it.
std::string exitText(int waitStatus);
#endif

}  // namespace pembit

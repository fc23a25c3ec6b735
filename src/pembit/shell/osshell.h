// The command interpreter of a POSIX system behind the editor's `Shell`.
// This is the one place that starts processes and knows about pipes.
#pragma once

#include <string>
#include <vector>

#include "pembit/shellio.h"

namespace pembit {

class OSShell : public pembit::Shell {
 public:
  // The interpreter to run; empty: $SHELL when set and not empty, else /bin/sh.
  std::string Shell;

  std::string shell() const;
  Status Run(const std::string& command, ShellIO io) override;
  Status Interactive(ShellIO io) override;
};

// Runs argv[0] with its arguments: standard output and error both into
// io.Stdout in arrival order, standard input copied from io.Stdin, the
// environment with TERM=dumb. The process gets a session of its own, the
// default signal dispositions and an empty signal mask, and no descriptor
// but its three standard ones. io.interrupt kills its process group: SIGINT,
// then SIGKILL when it has not ended 2 seconds later; io.stop the same with
// SIGHUP and half a second.
Status runOnConsole(const std::vector<std::string>& argv, ShellIO io);

// How a process ended, as a caller shows it after "shell returned: ":
// "exit status N", or the system's description of the signal that killed it.
std::string exitText(int waitStatus);

}  // namespace pembit

// A shell in memory: records each command with the input it read, writes a
// scripted output and ends with a scripted result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pembit/core/shellio.h"

namespace pembit {

class FakeShell : public Shell {
 public:
  struct call {
    std::string command;  // empty for the interactive shell
    std::string input;
    bool interruptible = false;
    const StopRequest* stop = nullptr;  // what ends it when the editor must end
    std::pair<int, int> size{0, 0};     // the screen's size it was told, if any
  };
  std::vector<call> calls;
  std::string output;
  std::optional<std::string> failure;  // the error's text
  bool bySignal = false;                // the failure is a signal's
  // The interactive shell has a terminal of its own.
  bool terminal = false;
  bool terminalShell() const override { return terminal; }
  // Runs while the command "runs", after the input is read; for tests that
  // need to act in between.
  std::function<void(ShellIO&)> during;
  // A command reading the console would wait for the user to end its input.
  bool readsInput = true;
  std::size_t limit = kOutputLimit;

  std::size_t outputLimit() override { return limit; }
  Status Run(const std::string& command, ShellIO io) override { return run(command, io); }
  Status Interactive(ShellIO io) override { return run("", io); }
  Quoting quotes = Quoting::sh;
  Quoting quoting() const override { return quotes; }

 private:
  Status run(const std::string& command, ShellIO& io) {
    call c{command, "", io.interrupt != nullptr, io.stop};
    if (io.size) c.size = io.size->Size();
    if (io.Stdin && readsInput) {
      char buf[7];  // small, so that reads in pieces are exercised
      for (;;) {
        auto n = io.Stdin->Read(buf);
        if (!n || *n == 0) break;
        c.input.append(buf, *n);
      }
    }
    calls.push_back(c);
    if (during) during(io);
    if (io.Stdout && !output.empty()) (void)io.Stdout->Write(output);
    if (failure) {
      Error err(*failure);
      err.bySignal = bySignal;
      return std::unexpected(std::move(err));
    }
    return {};
  }
};

}  // namespace pembit

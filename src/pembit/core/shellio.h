// The editor's view of the command interpreter: it runs commands through this
// interface and never starts processes itself.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "pembit/core/error.h"
#include "pembit/core/stop.h"

namespace pembit {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills some of buf; 0 bytes with no error is the end of input.
  virtual Result<std::size_t> Read(std::span<char> buf) = 0;
  // The command is over: a Read waiting for input ends with the end of
  // input, so that the task feeding the command can be joined.
  virtual void Cancel() {}
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual Status Write(std::string_view data) = 0;
};

// Raised at most once, when the user asks to interrupt a command.
class Interrupt {
 public:
  virtual ~Interrupt() = default;
  // Waits up to `ms` milliseconds; true once raised.
  virtual bool Wait(int ms) = 0;
};

// The size of the screen a command is shown on, asked for on the thread that
// runs the command.
class ScreenSize {
 public:
  virtual ~ScreenSize() = default;
  // Columns and rows.
  virtual std::pair<int, int> Size() = 0;
};

struct ShellIO {
  ByteReader* Stdin = nullptr;
  ByteWriter* Stdout = nullptr;
  Interrupt* interrupt = nullptr;  // absent: never raised
  // The editor is asked to end: the command is ended at once, whatever it
  // is, so that the editor can end within its grace.
  const StopRequest* stop = nullptr;
  // A runner that gives the command a terminal of its own keeps that
  // terminal's size equal to this, from the start and on every change.
  ScreenSize* size = nullptr;
};

// How a word is quoted in a command line of the interpreter.
enum class Quoting { sh, cmd };
// The most output of a command the editor takes into memory: past it the
// command is stopped and nothing is changed.
inline constexpr std::size_t kOutputLimit = std::size_t{1} << 30;

class Shell {
 public:
  virtual ~Shell() = default;
  // The output limit now: kOutputLimit, or less where the system cannot
  // spare that much.
  virtual std::size_t outputLimit() { return kOutputLimit; }
  virtual Status Interactive(ShellIO io) = 0;
  // Whether Interactive gives the shell a terminal of its own, whose line
  // discipline turns the interrupt character typed into a signal for the
  // job in front: Ctrl-C then goes to it as that character, and the shell
  // lives on. Otherwise io.interrupt ends the shell.
  virtual bool terminalShell() const { return false; }
  virtual Status Run(const std::string& command, ShellIO io) = 0;
  virtual Quoting quoting() const { return Quoting::sh; }
};

}  // namespace pembit

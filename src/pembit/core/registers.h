// Registers by name, with the system clipboard serving as the unnamed one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pembit/core/error.h"
#include "pembit/core/message.h"

namespace pembit {

struct reg {
  std::string text;  // UTF-8; a linewise register ends in a line feed
  bool linewise = false;
};

// The system clipboard as the editor sees it.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Result<std::string> Get() = 0;
  virtual Status Set(const std::string& text) = 0;
  // Whether `got`, read with Get, is what this clipboard gives back after
  // Set(`set`): a clipboard that changes line ends or stops at a zero
  // character on the way says so here, so that the editor knows its own text.
  virtual bool Echoes(std::string_view got, std::string_view set) const { return got == set; }
  // The primary selection (what was last selected with the mouse), where a
  // helper can read it; nothing where none can, so that a middle-click is
  // left to the terminal.
  virtual std::optional<Result<std::string>> GetPrimary() { return std::nullopt; }
};

// How much of the register traffic reaches the system clipboard: all of it
// (the clipboard is the unnamed register), yanks and stores into "+ and "*
// only (other deletes stay in the editor), or none ("+ and "* are then
// registers like the others).
enum class ClipboardUse { all, yank, none };

class Registers {
 public:
  // Failures of the clipboard are reported once on `message`.
  explicit Registers(Message& message) : message_(message) {}
  // `use` names the ClipboardUse ("all", "yank" or "none"): the session's
  // option, read at every store and put.
  Registers(Message& message, const std::string& use) : message_(message), use_(&use) {}

  std::unordered_map<char32_t, reg> regs;
  Clipboard* clip = nullptr;
  bool clipWarned = false;

  void setReg(char32_t name, std::string text, bool linewise, bool yank);
  struct regValue {
    std::string text;
    bool linewise = false;
    bool held = false;
  };
  regValue getReg(char32_t name);
  std::optional<reg> clipboardReg();
  // The clipboard is written once a command is done, with the last text it
  // was given: a command that deletes line by line (a global command) would
  // otherwise start a helper program for every line. What it was last given
  // is kept: while the clipboard still holds that, a put gets it back as it
  // was, every byte and the linewise flag, which the clipboard cannot carry.
  void setClipboard(const std::string& text, bool linewise);
  void flushClipboard();
  void clipFailed(const Error& e);
  ClipboardUse use() const;

 private:
  // The clipboard as far as the option lets it be used.
  Clipboard* shared() const { return use() == ClipboardUse::none ? nullptr : clip; }

  Message& message_;
  const std::string* use_ = nullptr;
  // The unnamed register was last set by a delete the clipboard did not get
  // (clipboard=yank): a put without a name reads it, not the clipboard.
  bool unnamedOwn_ = false;
  std::optional<reg> pendingClip_;
  std::optional<reg> lastClip_;  // what the clipboard was last given, when the write succeeded
};

// The clipboard's text in the form the editor accepts.
std::string cleanClipboard(std::string_view text);

}  // namespace pembit

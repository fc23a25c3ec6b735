// The message line: what the last command reported.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pembit {

struct Message {
  std::string msg;       // empty when there is none
  bool err = false;      // drawn in reverse video
  bool msgFile = false;  // a file message: stays on one row, never asks for a key

  void set(std::string text, bool isErr = false, bool isFile = false) {
    msg = std::move(text);
    err = isErr;
    msgFile = isFile;
  }
  // Only the text: the next message sets its own flags.
  void clear() { msg.clear(); }
  // A report that does not replace what the command said (a recovery copy
  // that failed beside the command's own error): it follows it, once.
  void add(std::string_view text, bool isErr) {
    if (msg.empty()) return set(std::string(text), isErr);
    if (msg.find(text) != std::string::npos) return;
    msg += "; ";
    msg += text;
    err = err || isErr;
    msgFile = false;
  }
};

}  // namespace pembit

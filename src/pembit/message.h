// The message line: what the last command reported.
#pragma once

#include <string>
#include <utility>

namespace pembit {

struct Message {
  std::string msg;       // empty when there is none
  bool err = false;      // drawn in reverse video
  bool msgFile = false;  // a file message: shortened by keeping its end

  void set(std::string text, bool isErr = false, bool isFile = false) {
    msg = std::move(text);
    err = isErr;
    msgFile = isFile;
  }
  // Only the text: the next message sets its own flags.
  void clear() { msg.clear(); }
};

}  // namespace pembit

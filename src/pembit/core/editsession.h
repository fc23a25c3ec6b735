// What one editing session shares across its documents and views: the
// registers, the input and the message line, what later commands repeat,
// the modes, the options that are not a file's or a window's, and the
// documents it keeps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/core/document.h"
#include "pembit/core/input.h"
#include "pembit/core/message.h"
#include "pembit/core/registers.h"

namespace pembit {

struct sessionOptions {
  bool ignoreCase = false;
  bool autoIndent = false;
  std::int64_t tabStop = 8;
  std::int64_t shiftWidth = 8;
  bool expandTab = false;
  // The bell is a flash of the screen instead of a sound.
  bool flash = false;
  // Megabytes of file that the unchanged documents kept together may hold;
  // beyond it the oldest are let go, and read again when visited.
  std::int64_t keptSize = 256;
};

struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Message message;
  Registers registers{message};
  Input input;
  // The background key reader of a shell command, while it runs or its keys remain.
  std::shared_ptr<EventPump> pump;

  sessionOptions opt;

  // What later commands repeat or reuse.
  char32_t lastFind = 0;
  char32_t lastFindChar = 0;
  std::string lastSearch;
  bool lastBack = false;
  std::string lastSubPat;
  std::string lastRep;
  std::string lastSubFlags;
  std::string lastShell;

  // Modes.
  bool inserting = false;
  bool replacing = false;  // with `inserting`: «R» types over the text
  bool cmdActive = false;
  std::string cmdline;
  bool quit = false;

  std::string altName;

  // The argument list: the files named at the start or by «:n file…», and
  // the one edited last through it.
  std::vector<std::string> args;
  std::size_t argIndex = 0;
  // «:q» said once that files of the list were not edited: the next one quits.
  bool moreFilesTold = false;
  // Ex command lines run, counted so that a command can tell whether it
  // follows another at once.
  std::uint64_t exLines = 0;
  // «:w!» said that a file would be rewritten without a backup copy: the
  // same «:w!» of the same text as the next command line does it.
  struct {
    std::string target;
    std::uint64_t line = 0;
    std::int64_t gen = 0;
  } unbackedTold;
  // The documents not shown, kept to come back to, one per name, the one
  // left longest ago first.
  std::vector<std::shared_ptr<Document>> documents;
  std::shared_ptr<Document> kept(std::string_view name) const {
    for (const auto& d : documents)
      if (d->name == name) return d;
    return nullptr;
  }
  // Above every generation and line identity a document of this session
  // has given out.
  std::int64_t nextGen = 0;
  std::uint64_t nextId = 0;
};

}  // namespace pembit

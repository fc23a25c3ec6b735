// One file's text and what belongs to it whatever shows it: the lines with
// their history, the name, the marks, the file on disk, the options that
// describe the file, and the state of its recovery copies. A view shows a
// document; several views, or an argument list, may keep several.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "pembit/core/buffer.h"
#include "pembit/core/clock.h"
#include "pembit/core/files.h"

namespace pembit {

// A remembered position that follows its line by identity.
struct mark {
  std::uint64_t id = 0;
  CharIndex col = 0;
  friend bool operator==(const mark&, const mark&) = default;
};

// The options that describe the file rather than how it is shown.
struct documentOptions {
  std::string fileFormat = "unix";
  bool readOnly = false;
  // The language it is coloured as; empty for none. Set from the file's
  // name or first line when it is opened.
  std::string syntax;
};

struct Document {
  Buffer buf;
  std::string name;
  std::unordered_map<char32_t, mark> marks;
  mark prevMark;
  documentOptions opt;
  // Its language was picked (from its name or first line) once already.
  bool syntaxKnown = false;

  // The file on disk as it was last read or written, and what reading it
  // noted about its bytes (" [dos]", " [noeol]", …).
  std::optional<FileInfo> diskInfo;
  std::string notes;

  // The recovery copies: the generation last copied, when, and whether an
  // earlier editor's copy of the file holds the first place.
  std::int64_t recoveryGen = 0;
  Clock::time_point recoverySaved{};
  bool recoveryBlocked = false;

  // Where the cursor and the view were when a view last left the document,
  // so that coming back finds them, and the place in its change log then,
  // which the log holds: the two follow the changes made meanwhile (a read
  // of the file again) instead of being clamped.
  pos lastCur;
  LineIndex lastTop = 0;
  std::optional<std::uint64_t> leftAt;

  void leave(pos cur, LineIndex top) {
    lastCur = cur;
    lastTop = top;
    if (leftAt) buf.log().release(*leftAt);
    leftAt = buf.log().end();
    buf.log().hold(*leftAt);
  }
  // Where a view coming back finds the cursor and its top line.
  void comeBack() {
    if (!leftAt) return;
    if (auto changes = buf.changesSince(*leftAt)) {
      for (const Change& c : *changes) {
        lastCur.line = c.mapLine(lastCur.line);
        lastTop = c.mapLine(lastTop);
      }
    }
    buf.log().release(*leftAt);
    leftAt.reset();
  }
};

}  // namespace pembit

// The whole state of one editor and the operations on it. Every command of
// the editor is an operation on an Editor.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/error.h"
#include "pembit/files.h"
#include "pembit/shellio.h"
#include "pembit/text.h"

namespace pembit {

using corvane::screen::Code;
using corvane::screen::Screen;

// A cursor position: a line index and a character index within the line.
struct pos {
  long line = 0;
  long col = 0;
  friend bool operator==(const pos&, const pos&) = default;
};

// A remembered position that follows its line by identity.
struct mark {
  std::uint64_t id = 0;
  long col = 0;
  friend bool operator==(const mark&, const mark&) = default;
};

struct options {
  bool number = false;
  bool ignoreCase = false;
  bool autoIndent = false;
  long tabStop = 8;
  long shiftWidth = 8;
  bool expandTab = false;
  bool list = false;
  std::string fileFormat = "unix";
  bool wrap = true;
  bool readOnly = false;
};

// One undo or redo snapshot: the whole buffer as it was, shared with the
// buffer itself.
struct state {
  Lines lines;
  Ids ids;
  pos cur;
  long gen = 0;
};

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
};

inline constexpr std::size_t kUndoLimit = 1000;

class Editor {
 public:
  Screen* scr = nullptr;
  Files* files = nullptr;
  Shell* shell = nullptr;
  Lines lines;
  Ids ids;
  std::uint64_t nextID = 0;
  pos cur;
  long want = 0;
  bool wantEnd = false;
  long top = 0;
  long left = 0;
  std::string name;
  long gen = 0;
  long savedGen = 0;
  long nextGen = 0;
  std::vector<state> undo;
  std::vector<state> redo;
  bool undoSaved = false;
  std::unordered_map<char32_t, reg> regs;
  Clipboard* clip = nullptr;
  bool clipWarned = false;
  std::unordered_map<char32_t, mark> marks;
  mark prevMark;
  options opt;
  std::string msg;
  bool err = false;
  bool msgFile = false;
  char32_t lastFind = 0;
  char32_t lastFindChar = 0;
  std::string lastSearch;
  bool lastBack = false;
  std::string lastSubPat;
  std::string lastRep;
  std::string lastSubFlags;
  std::string altName;
  std::string lastShell;
  std::vector<Code> queue;
  std::vector<Code> rec;
  std::vector<Code> dot;
  long dotCount = 0;
  bool replaying = false;
  std::vector<Code> insertRec;
  bool inserting = false;
  bool cmdActive = false;
  std::string cmdline;
  long scroll = 0;
  bool quit = false;
  bool mouseOK = false;
  std::optional<FileInfo> diskInfo;
  long recoveryGen = 0;
  std::chrono::steady_clock::time_point recoverySaved{};
  bool recoveryBlocked = false;

  // Text model.
  long lineCount() const { return static_cast<long>(lines.size()); }
  const Line& line(long i) const { return lines[static_cast<std::size_t>(i)]; }
  // Replaces the buffer by loaded text and resets what belongs to the old text.
  void loadReset(Lines text);
  void clampCursor();
  std::uint64_t freshID() { return ++nextID; }
  long newGen() { return ++nextGen; }
  // Finds a mark's line by identity.
  std::optional<long> findLine(std::uint64_t id) const;

  // Messages.
  void setMsg(std::string text, bool isErr = false, bool isFile = false);
  void fileInfo();
  bool Modified() const { return gen != savedGen; }
  std::string Text() const { return joinLines(lines); }

  // Loading.
  Status Open(const std::string& fileName);
  void statFile();
  // Connection point for the recovery copies; nothing to check until they exist.
  void checkRecovery() {}

  // Change history: every change goes through these two.
  void setLine(long index, Line text);
  void replaceLines(long from, long to, std::span<const Line> newLines);
  void undoChange(long count);
  void redoChange(long count);

  // Registers.
  void setReg(char32_t name, std::string text, bool linewise, bool yank);
  struct regValue {
    std::string text;
    bool linewise = false;
    bool held = false;
  };
  regValue getReg(char32_t name);
  std::optional<reg> clipboardReg();
  void setClipboard(const std::string& text, bool linewise);
  void clipFailed(const Error& e);

 private:
  void snapshot();
};

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell);

// The clipboard's text in the form the editor accepts.
std::string cleanClipboard(std::string_view text);

}  // namespace pembit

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
#include "pembit/width.h"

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

// One input item: a key code, a resize, or a mouse event (exactly one).
struct event {
  Code key = 0;
  bool resize = false;
  std::optional<corvane::screen::Event> mouse;
};

// Carries an input failure from any depth up to the command loop; the only
// error that unwinds.
struct errInput {
  Error err;
};

std::vector<event> eventsOf(const corvane::screen::Event& ev);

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
  std::vector<event> evbuf;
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

  // The command loop and key input.
  Status Run();
  void command();
  Code key();
  Code keyMouse();
  Code rawKey();
  // The next input item; an error is returned, not thrown.
  Result<event> pollEvent();
  Result<std::vector<event>> readEvents();
  // Connection points for the commands, the mouse and the recovery copies,
  // which arrive with their own areas. `normal` returns whether the command
  // was a change that "." may repeat.
  virtual bool normal(Code k, long count, char32_t regName);
  virtual ~Editor() = default;
  void mouse(const corvane::screen::Event& ev);
  void saveRecovery(bool force);
  void removeRecovery();

  // Layout and rendering.
  struct textAreaSize {
    long width = 1;
    long height = 1;
    int numberWidth = 0;
  };
  textAreaSize textArea() const;
  LineCells lineCells(long i) const { return cellsOf(line(i), opt.tabStop, opt.list); }
  // Rows of line i; counting stops past `limit`, which gives limit + 1.
  long lineHeight(long i, long width, long limit = kNoLimit) const;
  long colAtScreen(long i, long col) const;
  void scrollToCursor();
  void setCell(int x, int y, Cell c);
  void drawRow(int row, long width, const Cells& cells, int numberWidth, const Cells& number);
  void drawStatus(int cols, int row);
  void render();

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
  int cursorX_ = 0, cursorY_ = 0;  // where render puts the cursor
};

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell);

// The clipboard's text in the form the editor accepts.
std::string cleanClipboard(std::string_view text);

}  // namespace pembit

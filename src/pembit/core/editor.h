// The whole state of one editor. `Editor` is the context every command
// receives: it names the session (what all files share), the view (the
// cursor and the part of the text on the screen) and the view's document
// (the text with its history, the name, the marks), with the collaborators
// the editor talks through. The commands themselves are free functions over
// it, grouped by family in libraries of their own, reached through `Commands`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/core/buffer.h"
#include "pembit/core/clock.h"
#include "pembit/core/command_family.h"
#include "pembit/core/document.h"
#include "pembit/core/editsession.h"
#include "pembit/core/error.h"
#include "pembit/core/colouring.h"
#include "pembit/core/events.h"
#include "pembit/core/files.h"
#include "pembit/core/input.h"
#include "pembit/core/message.h"
#include "pembit/core/registers.h"
#include "pembit/core/shellio.h"
#include "pembit/core/stop.h"
#include "pembit/core/view.h"
#include "pembit/text/text.h"
#include "pembit/text/width.h"

namespace pembit {

using corvane::screen::Code;
using corvane::screen::Screen;

class Editor {
 public:
  Editor() = default;
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Collaborators.
  Screen* scr = nullptr;
  Files* files = nullptr;
  Shell* shell = nullptr;
  Commands* cmds = nullptr;
  Clock* clock = &steadyClock_;
  // The services that follow the editing (the recovery copies) subscribe here.
  Events events;
  // Colours the text area's rows, where a colourer is set.
  Colouring* colouring = nullptr;
  // Set from another thread when the editor must end; start-up shares it
  // with the thread that takes the termination signals.
  StopRequest* stop = &ownStop_;

  // The state, by what it belongs to: the session shares its registers,
  // input and modes across files; the view shows one document with its
  // cursor; the document holds the text and what belongs to the file.
  Session ses;
  View view;
  Document& doc() { return *view.doc; }
  const Document& doc() const { return *view.doc; }

  // Text model.
  std::int64_t lineCount() const { return doc().buf.lineCount(); }
  Line line(LineIndex i) const { return doc().buf.line(i); }
  const Lines& lines() const { return doc().buf.lines(); }
  // Replaces the buffer by loaded text and resets what belongs to the old text.
  void loadReset(std::span<const Line> text);
  void loadReset(const Lines& text);
  // The same for lines the decoder numbered from buf.nextID()+1.
  void loadNumbered(Lines text);
  void clampCursor();
  std::optional<std::int64_t> findLine(std::uint64_t id) const { return doc().buf.findLine(id); }

  // Messages.
  void setMsg(std::string text, bool isErr = false, bool isFile = false) {
    ses.message.set(std::move(text), isErr, isFile);
  }
  void fileInfo();
  bool Modified() const { return doc().buf.Modified(); }
  std::string Text() const { return joinLines(doc().buf.lines()); }

  // Loading. A load that fails changes nothing. With OldCopy::remove the
  // recovery copy of the changes given up goes, once the new text is read.
  enum class OldCopy { keep, remove };
  [[nodiscard]] Status Open(const std::string& fileName, OldCopy old = OldCopy::keep);
  // Text that did not come from a file (standard input), decoded as a file's
  // bytes are, into a document without a name that counts as unchanged; the
  // message names it as `what`.
  [[nodiscard]] Status OpenBytes(Bytes bytes, std::string_view what);
  void statFile();
  // What reading a file says: its name, the notes on its bytes, its lines
  // (none for an empty file, though the text holds one) and its size.
  static std::string readMessage(std::string_view name, std::string_view notes, std::size_t lines,
                                 std::int64_t bytes);
  // Shows `d` in the view, the cursor where the view last left it; the
  // document shown before stays with whoever keeps it.
  void show(std::shared_ptr<Document> d);

  // Change history: every change goes through these (replaceEntries is
  // replaceLines with the identities given; replaceStretch and replaceAll
  // the same for lines already built into a line list).
  void setLine(LineIndex index, Line text) { doc().buf.setLine(index, std::move(text), view.cur); }
  void replaceLines(LineIndex from, LineIndex to, std::span<const Line> newLines) {
    doc().buf.replaceLines(from, to, newLines, view.cur);
  }
  void replaceEntries(LineIndex from, LineIndex to, std::span<const LineEntry> entries) {
    doc().buf.replaceEntries(from, to, entries, view.cur);
  }
  void replaceAll(Lines text) { doc().buf.replaceAll(std::move(text), view.cur); }
  void replaceStretch(LineIndex from, LineIndex to, Lines text) { doc().buf.replaceStretch(from, to, std::move(text), view.cur); }
  void moveLines(LineIndex from, LineIndex to, LineIndex at) { doc().buf.moveLines(from, to, at, view.cur); }
  void undoChange(std::int64_t count);
  void redoChange(std::int64_t count);
  // A long command that gives up puts the text back as it was before the
  // command, with the cursor; the history is as if it had not run.
  void abandonChange();
  // Shown when a command ran out of memory and was taken back.
  static constexpr std::string_view kNoMemory = "Not enough memory: the command was not done";
  // What a command that met a failure of the system's (a thread that could
  // not start) says.
  static std::string notDone(const std::system_error& err) {
    return std::string("The command was not done: ") + err.what();
  }

  // The editor is asked to end, or the command to give up (Ctrl-C): long
  // commands give up between lines.
  bool stopping() const { return stop->requested(); }

  // While a command that may take long runs, the keys are read in the
  // background, so that Ctrl-C interrupts it and the other keys typed wait
  // for after it. Scopes nest; the outermost starts and ends the watch.
  class KeyWatch {
   public:
    explicit KeyWatch(Editor& e);
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

   private:
    Editor& e_;
  };
  [[nodiscard]] KeyWatch watchKeys() { return KeyWatch(*this); }
  bool watching() const { return watchDepth_ > 0; }

  // The command loop and key input.
  [[nodiscard]] Status Run();
  void command();
  // The next key of a command that waits for one key: a register name, a
  // count digit, an operator's motion, the character of «r» or «f», a mark,
  // the key after «Z». A paste is never such a key: when one starts it is
  // read to its end and dropped, and the wait ends as Escape would end it.
  // Only insert mode, the prompts and Ctrl-V take pasted text (`textKey`).
  // Maps apply to the keys read (`MapKeys::no` for a character a command
  // takes as it is, which is read as typed).
  Code key(MapKeys maps = MapKeys::yes);
  // The next key where text is typed: a paste's start comes through as
  // itself, and `pasted` reads the rest.
  Code textKey(MapKeys maps = MapKeys::yes);
  // textKey, with mouse events acted on while it waits: the first key of a
  // command and the keys of insert mode.
  Code keyMouse();
  // Without rendering or recording, for what draws the screen itself (the
  // pager, the continue prompt); a paste is dropped as `key` drops it.
  Code rawKey();
  // After the start of a paste: its codes up to its end, read with
  // `textKey` (so they are part of the command's keys), and the text they
  // give.
  std::u32string pasted();
  Code nextKey(MapKeys maps = MapKeys::yes);  // textKey without the paste's bookkeeping
  // Keys a map or a macro gives, read after `queue` and before the
  // terminal, as if typed: `depth` is that of the key that gave them.
  void pushKeys(std::span<const Code> keys, int depth, bool mappable);
  // Drops the keys of maps and macros still waiting (an error, Ctrl-C, too
  // deep an expansion); typed keys read ahead stay.
  void dropExpansions();
  // The next key, as key() gives it, when it has already arrived and
  // `accept` takes it; nothing, without waiting, otherwise. A run of keys
  // that arrived together (a paste, keys typed ahead) can then be handled
  // at once.
  std::optional<Code> readyKey(bool (*accept)(Code));
  // The same for a prompt that waits over a drawing of its own: on a resize
  // `redraw` draws it again at the new size at once.
  Code rawKey(const std::function<void()>& redraw);
  // rawKey that lets a paste's start through, for a command's typed input.
  Code rawTextKey(const std::function<void()>& redraw);
  // The next input item; an error is returned, not thrown.
  [[nodiscard]] Result<event> pollEvent();
  [[nodiscard]] Result<std::vector<event>> readEvents();
  // Reached through `cmds`; without commands a key changes nothing.
  bool normal(Code k, std::int64_t count, char32_t regName);
  void mouse(const corvane::screen::Event& ev);
  // Runs an ex command line through `cmds`: the start-up form, which returns
  // the error, and the form for a line typed after ":", which shows it.
  Status Ex(std::string_view line);
  void ex(std::string_view line);

  // Layout and rendering.
  struct textAreaSize {
    std::int64_t width = 1;
    std::int64_t height = 1;
    int numberWidth = 0;
  };
  textAreaSize textArea() const;
  LineCells lineCells(LineIndex i) const { return cellsOf(line(i), ses.opt.tabStop, view.opt.list); }
  // Rows of line i; counting stops past `limit`, which gives limit + 1.
  std::int64_t lineHeight(LineIndex i, std::int64_t width, std::int64_t limit = kNoLimit) const;
  CharIndex colAtScreen(LineIndex i, CellIndex cell) const;
  // Moves `top` the least that shows the cursor's line, or after a jump that
  // lands more than half a screen outside the view, so that the line stands
  // in the middle of the screen.
  void scrollToCursor();
  // The top line that puts `line` at the top, in the middle or at the
  // bottom of the text area.
  enum class Placement { top, middle, bottom };
  LineIndex topFor(LineIndex line, Placement where) const;
  // After a resize: where the end of the buffer would leave rows empty while
  // lines above `top` are hidden, `top` moves up for as many as fit.
  void fillWindow();
  // Brings `top` and `left` to where the next frame would put them. Runs
  // after every command, so that commands typed ahead of the frames see the
  // view that typing them slowly would show.
  void settleView();
  CellRules cellRules() const;
  // The cursor's cell in its line, and whether it is past the line's last
  // cell (inserting at the end), which may give the line an extra row.
  struct CursorCell {
    CellIndex cell = 0;
    bool pastEnd = false;
  };
  CursorCell cursorCell() const;
  // Rows of line i left above the text area when it is drawn with `room`
  // rows: a line taller than the text area shows the part with the cursor,
  // the same part as in the last frame while that holds the cursor.
  std::int64_t rowsAbove(LineIndex i, std::int64_t room) const;
  void setCell(int x, int y, Cell c);
  void drawRow(int row, std::int64_t width, const Cells& cells, int numberWidth, const Cells& number);
  void drawStatus(int cols, int row);
  void drawPrompt(int cols, int row);
  void render();

  // Registers.
  void setReg(char32_t regName, std::string text, bool linewise, bool yank) {
    ses.registers.setReg(regName, std::move(text), linewise, yank);
  }
  Registers::regValue getReg(char32_t regName) { return ses.registers.getReg(regName); }

 private:
  // Where one key is awaited, a paste is none: `k`, or after a paste's
  // start, the rest of the paste read with `next` and dropped, and Escape.
  template <class Next>
  static Code withoutPaste(Code k, Next next);
  // The key after `queue`: maps resolved over the pending keys and the
  // terminal's.
  Code mappedKey(MapKeys maps);
  // The next key from the terminal (recorded for «q»), with a frame first.
  Code typedKey();
  // The same within `limit`; none when the time ran out, or a mouse event
  // came first (it stays to be read).
  std::optional<Code> typedKeyWithin(std::chrono::milliseconds limit);
  [[nodiscard]] Result<std::optional<std::vector<event>>> readEventsBefore(Clock::time_point deadline);
  // Whether Ctrl-C was typed and waits unread: it is taken.
  bool interruptTyped();
  void typed(Code k);
  SteadyClock steadyClock_;
  StopRequest ownStop_;
  int watchDepth_ = 0;
  void resetView();
  // Generations and line identities count on across the documents; `b` is
  // to count on from the highest given out so far.
  void carryCounts(Buffer& b);
  void keepWithinBudget();
  int cursorX_ = 0, cursorY_ = 0;  // where render puts the cursor
};

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell);

}  // namespace pembit

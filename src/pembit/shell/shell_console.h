// The screen as a simple terminal for a running command: output becomes a
// transcript drawn bottom-aligned over the whole screen, and the command's
// input is a line the user types with a few editing keys, sent on Enter.
// Escape sequences in the output are skipped; only backspace, tab, carriage
// return and line feed act on the layout. At the continue prompt the
// transcript can be scrolled back and read again.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pembit/core/editor.h"
#include "pembit/core/paging.h"
#include "pembit/shell/key_pump.h"

namespace pembit {

class console : public ByteReader, public ByteWriter, public ScreenSize {
 public:
  // The rows of finished lines kept: wrapped once when the line ends, so a
  // draw costs the rows it shows, however long the transcript.
  static constexpr std::size_t kMaxRows = 10000;
  // A line longer than this goes on in a new one, so that output without
  // line ends (yes | tr -d '\n') cannot fill the memory.
  static constexpr std::size_t kLongestLine = 4096;

  explicit console(Editor& ed) : e(ed) {}

  // Takes all the bytes; never fails.
  Status Write(std::string_view data) override;
  // The command's input: a line the user typed, in pieces as the buffer
  // allows; "interrupt" after Ctrl-C, the end of input after Ctrl-D at the
  // start of a line or once the command is over.
  Result<std::size_t> Read(std::span<char> buf) override;
  // The command is over: a Read waiting for a key ends.
  void Cancel() override;
  // The editor's screen, which the console fills.
  std::pair<int, int> Size() override { return e.scr->Size(); }
  // The command reads from a terminal whose line discipline makes Ctrl-C
  // its interrupt: Ctrl-C then ends the typed line and is sent as the
  // interrupt character, instead of ending the command's input.
  void interruptAsCharacter() {
    std::lock_guard lk(mu);
    ctrlCSent = true;
  }

  void setPump(std::shared_ptr<keyPump> p);
  void draw();
  // Starts a new line unless the current one is empty.
  void endLine();
  // Takes the keys of the line typed and not sent, as they came (Escape, the
  // arrows and the editing keys too), which belong to the editor once the
  // command is over.
  std::vector<Code> takeTyped();
  // Shows the continue prompt and waits for a key: Ctrl-B, Ctrl-U and
  // PageUp scroll the transcript back, Ctrl-F, Ctrl-D and PageDown forward;
  // a key other than those and Space, Enter, Escape, Ctrl-C and Ctrl-J is
  // left for the editor to execute.
  void waitForEnter();

  // The transcript, for tests: each line as UTF-8, as its rows show it.
  std::vector<std::string> transcript();

 private:
  void put(char32_t c);
  void echo();
  void drawLocked();
  // Wraps a finished line into rows at rowWidth.
  void keepRows(std::u32string_view line);
  // The rows again at a new width.
  void rewrap(std::int64_t width);
  std::optional<Code> key(std::unique_lock<std::mutex>& lk);
  std::size_t deliver(std::span<char> buf);

  std::mutex mu;
  std::shared_ptr<keyPump> pump;
  Editor& e;
  // A row of a finished line as it shows: a character per cell (a wide one
  // for two), each followed by the zero-width characters joined to it.
  struct Row {
    Line text;
    bool continued = false;  // goes on from the row before: the same line
  };
  std::deque<Row> rows;
  std::int64_t rowWidth = 0;  // the width the rows are wrapped at; 0 before the first
  std::u32string current;     // the line being written
  std::int64_t back = 0;      // rows scrolled back at the continue prompt
  std::int64_t pageRows = 1;  // the rows the transcript had in the last draw
  std::int64_t col = 0;
  std::string partial;
  int esc = 0;
  std::u32string typed;
  std::vector<Code> typedKeys;  // the keys that made `typed`, and those it passed over
  std::string pending;
  bool eof = false;
  bool ctrlCSent = false;
};

}  // namespace pembit

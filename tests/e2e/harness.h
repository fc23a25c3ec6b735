// Runs the built program in a pseudo-terminal and reads what a person would
// see through a real terminal emulator (libvterm): the text of each row, the
// cursor, reverse video and bold. Waits are bounded and wait for conditions.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

namespace keys {
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Up = "\x1bOA", Down = "\x1bOB", Right = "\x1bOC", Left = "\x1bOD";
inline std::string ctrl(char c) { return std::string(1, static_cast<char>(c & 0x1f)); }
}  // namespace keys

class Session {
 public:
  // Starts the program (with `args` after its name) in a private home and
  // cache directory, in a terminal of the given size.
  // With `cwd`, the program starts there instead; with `program`, that file
  // is run instead of the built vi (the view link, for one). With `input`,
  // the program's standard input is a pipe that gives those bytes and stays
  // open until closeInput; the terminal is then only its controlling one.
  explicit Session(std::vector<std::string> args, int cols = 80, int rows = 24,
                   std::map<std::string, std::string> env = {}, std::string cwd = "", std::string program = "",
                   std::optional<std::string> input = std::nullopt);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The private directory the program starts in (also its HOME).
  const std::string& dir() const { return dir_; }
  // Writes a file into the private directory.
  void file(const std::string& name, std::string_view bytes) const;

  void type(std::string_view bytes);
  // Ends the standard input given as `input`: the program reads its end.
  void closeInput();
  // Reads the program's output until `cond` holds; false after `ms`.
  bool waitFor(const std::function<bool()>& cond, int ms = 5000);
  bool waitForRow(int row, std::string_view text, int ms = 5000);
  // Reads until nothing has arrived for `quietMs`.
  void settle(int quietMs = 150, int ms = 5000);

  std::string row(int r) const;  // trailing blanks removed
  std::string screen() const;    // all rows, one per line
  std::pair<int, int> cursor() const;  // column, row
  bool reverse(int col, int row) const;
  bool bold(int col, int row) const;
  // The ANSI index of a cell's foreground, or -1 for the default colour.
  int fg(int col, int row) const;
  bool altScreen() const { return alt_; }

  void resize(int cols, int rows);
  // Puts bytes on the terminal as if another program had written them there,
  // behind the editor's back.
  void scribble(std::string_view bytes);
  void signal(int sig);
  // The exit status, or -1 when the program did not exit normally in time.
  int waitExit(int ms = 5000);
  // Whether the program ended within `ms` while nobody read the terminal: a
  // program blocked writing to it stays blocked meanwhile. waitExit then
  // gives the status.
  bool endsUnread(int ms);
  // The signal that ended the program (after waitExit), or 0.
  int killedBy() const { return killedBy_; }
  // The terminal's mode now (after the program left it).
  termios mode() const;

 private:
  bool pump(int timeoutMs);
  static int onProp(int prop, void* val, void* user);

  std::string dir_;
  std::string cwd_;
  int master_ = -1;
  int input_ = -1;  // the write end of the standard input pipe
  pid_t pid_ = -1;
  int status_ = -2;
  int killedBy_ = 0;
  int cols_, rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* vs_ = nullptr;
  bool alt_ = false;
};

}  // namespace e2e

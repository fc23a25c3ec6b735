#include "cmd/vi/run_session.h"
#include "pembit/syntax/highlighter.h"

#include <new>

#include "pembit/ex/ex.h"
#include "pembit/ex/startup.h"
#include "pembit/platform/recovery_store.h"
#include "pembit/vi/vi_commands.h"

namespace pembit::cmd {

bool listedPlain(std::string_view path) {
  if (path.starts_with('"')) return false;
  for (std::size_t i = 0; i < path.size();) {
    const auto [r, n] = decodeRune(path, i);
    if (r == RuneError && n == 1) return false;
    // C0 and C1 controls (escape sequences begin with one), DEL, and the
    // Unicode line and paragraph ends.
    if (r < 0x20 || (r >= 0x7F && r < 0xA0) || r == 0x2028 || r == 0x2029) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

int listRecovery(std::ostream& out, std::ostream& err) {
  OSStore store;
  auto list = store.RecoveryFiles();
  if (!list) {
    err << "vi -r: " << list.error().message << "\n";
    err.flush();
    return 1;
  }
  // As it is, one a line, for scripts; quoted only when it could drive the
  // terminal or be taken for more than one line.
  for (const OSStore::RecoveryFile& f : *list)
    out << (listedPlain(f.path) ? f.path : quote(f.path)) << (f.slot == CopySlot::second ? " (a second copy)" : "")
        << "\n";
  if (list->empty()) out << "No files to recover.\n";
  out.flush();
  return 0;
}

namespace {

// Loads what standard input gave, or the first file named, recovering it in
// recover mode; nothing to do when no file was named.
Status loadFirst(Editor& ed, RecoveryCopies& copies, const Invocation& inv, StandardInput* input) {
  if (input)
    return ed.OpenBytes(std::move(input->bytes),
                        input->interrupted ? "[standard input] [Interrupted]" : "[standard input]");
  if (inv.files.empty()) return {};
  return inv.recover ? Recover(ed, copies, inv.files[0]) : ed.Open(inv.files[0]);
}

// Read-only mode, the files-given message, then the start-up commands: the
// first that fails ends the list and shows its error, as a typed command
// would, and the editor starts as far as the commands went.
void startUp(Editor& ed, const Invocation& inv) {
  if (inv.readOnly) (void)ed.Ex("set readonly");  // cannot fail
  // The other files wait in the argument list («:n»).
  ed.ses.args = inv.files;
  if (inv.files.size() > 1 && !ed.ses.message.err)
    ed.setMsg(std::to_string(inv.files.size()) + " files to edit");
  for (const std::string& c : inv.commands) {
    // Each is a command of its own, so that one that runs out of memory is
    // taken back alone, as a typed one would be.
    ed.doc().buf.beginCommand();
    try {
      if (auto st = ed.Ex(c); !st) {
        ed.setMsg(st.error().message, true);
        break;
      }
    } catch (const std::bad_alloc&) {
      ed.abandonChange();
      ed.setMsg(std::string(Editor::kNoMemory), true);
      break;
    } catch (const std::system_error& err) {
      ed.abandonChange();
      ed.setMsg(Editor::notDone(err), true);
      break;
    }
  }
}

// One error on the message line, as an error; several through the pager,
// which waits for a key before the first frame is drawn.
void showStartupErrors(Editor& ed, const std::vector<std::string>& errors) {
  if (errors.size() == 1) {
    ed.setMsg(errors[0], true);
  } else if (!errors.empty()) {
    try {
      show(ed, errors);
    } catch (const errInput&) {
      // The terminal went away: the command loop meets the same end at once.
    }
  }
}

// The start-up commands; one that waits for a key (a shell command's
// prompt) when the terminal goes away ends them, and the command loop then
// meets the same end.
std::vector<std::string> startupCommands(Editor& ed, const Invocation& inv) {
  std::vector<std::string> errors;
  try {
    errors = runStartup(ed, inv.startup, kStartupRules);
  } catch (const errInput&) {
  }
  return errors;
}

// The editor's end when the process ends next: its text and history are not
// given back line by line (a large file's lines take a noticeable time to
// free), since the system takes the process's memory at once. Builds with a
// leak checker free them as usual.
void endWithProcess(std::unique_ptr<Editor> ed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  ed.reset();
#else
  // A key reader left from a shell command still ends first, as the
  // editor's destructor would end it.
  if (ed->ses.pump) ed->ses.pump->shutdown();
  ed->ses.pump.reset();
  (void)ed.release();
#endif
}

// The exit status of the command loop's result, with its messages. A copy
// that failed when input ended fails the exit too, whatever ended it.
int exitStatus(const Editor& ed, const Status& result, const Status& copy, std::ostream& err) {
  if ((result || result.error().endOfInput) && copy) return 0;
  if (!result && !result.error().endOfInput) err << "vi: " << result.error().message << "\n";
  if (!copy)
    err << "vi: Can't keep a recovery copy of the changes: " << copy.error().message << "\n";
  else if (ed.Modified())
    err << "vi: the changes not written are kept: vi -r recovers them\n";
  err.flush();
  return 1;
}

}  // namespace

int runSession(const SessionParts& parts, const Invocation& inv, std::ostream& err) {
  vi::ViCommands viCommands;
  // The ex commands on top of vi's, which keep normal mode and the mouse.
  ExCommands commands(&viCommands);
  // Before the editor, which it outlives.
  syntax::Highlighter colour;
  auto ed = New(parts.terminal, parts.files, parts.shell);
  ed->cmds = &commands;
  ed->events.subscribe(parts.copies);
  ed->events.subscribe(&colour);
  ed->colouring = &colour;
  ed->ses.registers.clip = parts.clipboard;
  ed->stop = parts.ending;
  // The lines typed at the prompts in earlier sessions, for Up to recall;
  // a file that is refused is said with the start-up's errors.
  const Status history = loadHistory(*ed);
  // Before the first file, so that the options they set are the ones it
  // and every file after it start with.
  std::vector<std::string> startupErrors = startupCommands(*ed, inv);
  if (!history) startupErrors.insert(startupErrors.begin(), "history not kept: " + history.error().message);
  Status loaded;
  bool interrupted = false;
  {
    // A named pipe nobody writes to is waited for until Ctrl-C.
    const auto watch = ed->watchKeys();
    loaded = loadFirst(*ed, *parts.copies, inv, parts.input);
    interrupted = !loaded && parts.ending->interrupted() && !parts.ending->ending();
  }
  if (!loaded && interrupted) {
    // Given up: the editor starts on an empty text, saying why.
    ed->loadReset(std::span<const Line>{});
    ed->setMsg(loaded.error().message, true);
  } else if (!loaded) {
    parts.release();
    // The terminal went away while the file was read: that is the end.
    if (parts.ending->ending()) return 0;
    err << "vi: " << loaded.error().message << "\n";
    err.flush();
    return 1;
  }
  startUp(*ed, inv);
  // The start-up's errors, together, before the first frame; a session
  // that the command line's commands end has no frame: they go to standard
  // error once the terminal is given back.
  const bool quitting = ed->ses.quit;
  if (!quitting) showStartupErrors(*ed, startupErrors);
  const Status result = ed->Run();
  // Nothing is left to tell a failure to: the next session has fewer lines.
  (void)saveHistory(*ed);
  parts.release();
  if (quitting) {
    for (const std::string& line : startupErrors) err << "vi: " << line << "\n";
    err.flush();
  }
  const int status = exitStatus(*ed, result, parts.copies->forcedCopy(), err);
  endWithProcess(std::move(ed));
  return status;
}

}  // namespace pembit::cmd

// The editing session on a POSIX terminal: open the terminal, end it when the
// terminal goes away (SIGHUP) or on SIGTERM, load the file, run the loop.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "cmd/vi/run.h"
#include "corvane/term/tty_posix.h"
#include "pembit/editor.h"
#include "pembit/ex/ex.h"
#include "pembit/osfiles.h"
#include "pembit/vi/commands.h"

namespace pembit::cmd {

namespace {

// Waits for the termination signals and closes the terminal when one comes;
// the command loop then ends with the end of input. Ends without doing
// anything once `stop` is called.
class SignalThread {
 public:
  explicit SignalThread(corvane::term::Terminal* t) : t_(t), th_([this] { loop(); }) {}
  ~SignalThread() { stop(); }
  void stop() {
    done_.store(true);
    if (th_.joinable()) th_.join();
  }

 private:
  void loop() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    const timespec tick{0, 50'000'000};
    while (!done_.load()) {
      if (sigtimedwait(&set, nullptr, &tick) > 0) {
        (void)t_->Close();  // the loop sees the end of input; its result is run's to report
        return;
      }
    }
  }
  corvane::term::Terminal* t_;
  std::atomic<bool> done_{false};
  std::thread th_;
};

}  // namespace

int edit(const Invocation& inv, std::ostream& /*out*/, std::ostream& err) {
  if (inv.recover) {
    err << (inv.files.empty() ? "vi -r: listing recovery copies is not available yet\n"
                              : "vi: recovering a file is not available yet\n");
    err.flush();
    return 1;
  }
  useHugePagesForLines();
  // A write past the file-size limit must fail with an error, not kill the
  // editor; a closed pipe likewise.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // The termination signals are taken by the signal thread alone: block them
  // before any thread starts, so every thread inherits the mask.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGHUP);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);

  auto opened = corvane::term::Open();
  if (!opened.terminal) {
    err << "vi: " << opened.err->message << "\n";
    err.flush();
    return 1;
  }
  corvane::term::Terminal* terminal = opened.terminal.get();
  SignalThread signals(terminal);

  OSFiles files;
  vi::ViCommands viCommands;
  // Ctrl-L repaints every cell when the screen is the cell screen.
  if (auto* cells = dynamic_cast<corvane::term::Screen*>(terminal))
    viCommands.sync = [cells] { cells->Sync(); };
  // The ex commands on top of vi's, which keep normal mode and the mouse.
  ExCommands commands(&viCommands);
  auto ed = New(terminal, &files, nullptr);
  ed->cmds = &commands;
  if (!inv.files.empty()) {
    if (auto st = ed->Open(inv.files[0]); !st) {
      signals.stop();
      (void)terminal->Close();
      err << "vi: " << st.error().message << "\n";
      err.flush();
      return 1;
    }
  }
  if (inv.readOnly) (void)ed->Ex("set readonly");  // cannot fail
  if (inv.files.size() > 1)
    ed->setMsg(std::to_string(inv.files.size()) + " files given: Pembit edits only the first, " +
               inv.files[0]);
  // The first command that fails ends the list, without a word: the editor
  // starts as far as the commands went.
  for (const std::string& c : inv.commands)
    if (!ed->Ex(c)) break;

  auto result = ed->Run();
  signals.stop();
  (void)terminal->Close();  // closing is safe twice; the signal thread may have closed it
  if (result || result.error().endOfInput) return 0;
  err << "vi: " << result.error().message << "\n";
  if (ed->Modified()) err << "vi: the changes not written are kept: vi -r recovers them\n";
  err.flush();
  return 1;
}

}  // namespace pembit::cmd

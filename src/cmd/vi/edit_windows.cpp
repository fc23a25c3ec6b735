// The editing session on the Windows console: open the console, end the
// editor when the console is closed, the user logs off, the system shuts
// down or Ctrl-Break is pressed (as SIGHUP ends it on POSIX: the forced
// recovery copy, exit status 0), load the file, run the loop.
#include <windows.h>
// shellapi.h builds on windows.h
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "cmd/vi/run.h"
#include "cmd/vi/run_session.h"
#include "corvane/term/tty_windows.h"
#include "pembit/core/stop.h"
#include "pembit/platform/recovery_store.h"
#include "pembit/platform/shell_runner.h"
#include "pembit/platform/windows/win32.h"
#include "pembit/platform/windows/win_clipboard.h"
#include "pembit/storage/recovery.h"

namespace pembit::cmd {

namespace {

// The console calls its control handler on a thread of its own. For a close,
// a log-off or a shutdown it ends the process as soon as the handler returns
// (and after some seconds whatever happens), so the handler waits for the
// editor to have kept its copy. `ending` is the notification queue of
// capacity one; `finished` is set once the editor is done.
struct control {
  HANDLE ending = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};
control gControl;

// Under the system's limit of five seconds for a close.
constexpr DWORD kFinishWaitMs = 4500;

BOOL WINAPI onControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      return TRUE;  // a key for the editor, not an end
    case CTRL_BREAK_EVENT:
      ::SetEvent(gControl.ending);
      return TRUE;
    default:  // close, log-off, shutdown
      ::SetEvent(gControl.ending);
      ::WaitForSingleObject(gControl.finished, kFinishWaitMs);
      return TRUE;
  }
}

// How long the editor's thread has, after the notification, to end by itself
// (long commands give up between lines), and how long the last recovery copy
// may then take: both within the system's limit for a close.
constexpr DWORD kGraceMs = 2000;
constexpr auto kCopyLimit = std::chrono::milliseconds(2000);

// Waits for the control notification; when it comes, asks the editor to end
// and closes the terminal, so the command loop ends with the end of input. If
// the editor's thread has not ended within the grace (in a command that does
// not give up, a read that does not return), this thread stores the text of
// the last command that ended as a recovery copy and ends the process with
// the status the end of input gives, as the POSIX signal thread does. Ends
// without doing anything once `stop` is called.
class ControlThread {
 public:
  ControlThread(corvane::term::Terminal* t, StopRequest& ask, RecoveryCopies& copies, std::ostream& err)
      : t_(t), ask_(ask), copies_(copies), err_(err), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        th_([this] { loop(); }) {
    ::SetConsoleCtrlHandler(onControl, TRUE);
  }
  ~ControlThread() {
    stop();
    ::CloseHandle(stop_);
  }
  void stop() {
    if (!th_.joinable()) return;
    ::SetConsoleCtrlHandler(onControl, FALSE);
    ::SetEvent(stop_);
    th_.join();
  }

 private:
  void loop() {
    const HANDLE waits[2] = {stop_, gControl.ending};
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    // A write under way is put right within the grace, or leaves its backup
    // and a note that names it.
    ask_.request(std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs));
    (void)t_->Close();  // the loop sees the end of input; its result is edit's to report
    if (::WaitForSingleObject(stop_, kGraceMs) == WAIT_OBJECT_0) return;
    // Never the text of a command cut short: the last one that ended.
    int status = 0;
    if (Status st = copies_.storeSnapshot(kCopyLimit); !st) {
      err_ << "vi: Can't keep a recovery copy of the changes: " << st.error().message << "\n";
      err_.flush();
      status = 1;
    }
    for (const std::string& n : ask_.takeNotes()) err_ << "vi: " << n << "\n";
    err_.flush();
    ::SetEvent(gControl.finished);
    ::ExitProcess(static_cast<UINT>(status));
  }
  corvane::term::Terminal* t_;
  StopRequest& ask_;
  RecoveryCopies& copies_;
  std::ostream& err_;
  HANDLE stop_;
  std::thread th_;
};

// Set on every way out of an editing session, so a waiting handler returns.
struct finishedOnExit {
  ~finishedOnExit() { ::SetEvent(gControl.finished); }
};

// `vi -`: standard input read to its end before the console is set up, as
// on POSIX. Ctrl-C (or Ctrl-Break) ends the read and keeps what came: the
// handler says so and cancels a read that waits.
struct inputRead {
  std::atomic<bool> interrupted{false};
  std::atomic<HANDLE> reader{nullptr};  // the thread that reads
};
inputRead gInput;

BOOL WINAPI onInputControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  gInput.interrupted = true;
  if (const HANDLE t = gInput.reader.load()) ::CancelSynchronousIo(t);
  return TRUE;
}

Result<StandardInput> readStandardInput() {
  StandardInput in;
  const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!h || h == INVALID_HANDLE_VALUE) return in;  // none: an empty text
  HANDLE self = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return win::lastFail();
  const win::Handle thread(self);
  gInput.reader = self;
  ::SetConsoleCtrlHandler(onInputControl, TRUE);
  struct restore {
    ~restore() {
      ::SetConsoleCtrlHandler(onInputControl, FALSE);
      gInput.reader = nullptr;
    }
  } restored;
  // A pipe is looked at before it is read, so that Ctrl-C never waits on a
  // writer that is silent; a file or a console is read as it comes.
  const bool pipe = ::GetFileType(h) == FILE_TYPE_PIPE;
  std::string buf(std::size_t{1} << 16, '\0');
  while (!gInput.interrupted) {
    if (pipe) {
      DWORD ready = 0;
      if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &ready, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer has ended
        return win::lastFail();
      }
      if (ready == 0) {
        ::Sleep(20);
        continue;
      }
    }
    DWORD got = 0;
    if (!::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      if (code == ERROR_OPERATION_ABORTED) continue;  // cancelled: the loop's test tells
      return win::failWith(code);
    }
    if (got == 0 && !pipe) break;
    in.bytes.append(buf.data(), got);
  }
  in.interrupted = gInput.interrupted;
  return in;
}

}  // namespace

std::vector<std::string> programArgs(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page; the wide one is whole.
  int n = 0;
  wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!w) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(win::narrow(w[i]));
  ::LocalFree(w);
  return args;
}

int edit(const Invocation& inv, std::ostream& out, std::ostream& err) {
  if (inv.recover && inv.files.empty()) return listRecovery(out, err);

  std::optional<StandardInput> input;
  if (inv.standardInput) {
    auto read = readStandardInput();
    if (!read) {
      err << "vi: standard input: " << read.error().message << "\n";
      err.flush();
      return 1;
    }
    input = std::move(*read);
  }

  auto opened = corvane::term::Open();
  if (!opened) {
    err << "vi: " << opened.error().message << "\n";
    err.flush();
    return 1;
  }
  corvane::term::Terminal* terminal = opened->get();
  finishedOnExit finished;
  // Copies are written on a thread of their own; when input fails, Run's
  // forced copy waits for it, so the latest text is on disk before the exit.
  OSStore files;
  RecoveryCopies copies(&files);
  StopRequest ending;
  // Writes look at it between blocks.
  files.stop = &ending;
  ControlThread control(terminal, ending, copies, err);

  OSShell shell;  // empty: COMSPEC, else cmd.exe
  // The system clipboard as the unnamed register.
  winClipboard clipboard(win32ClipboardAPI());
  const int status = runSession({terminal, &files, &shell, &copies, &clipboard, &ending,
                                  [&] {
                                    control.stop();
                                    // Safe twice; the control thread may have closed it.
                                    (void)terminal->Close();
                                  },
                                  input ? &*input : nullptr},
                                 inv, err);
  // A file whose write was cut short, and the backup that holds it.
  for (const std::string& n : ending.takeNotes()) err << "vi: " << n << "\n";
  err.flush();
  return status;
}

}  // namespace pembit::cmd

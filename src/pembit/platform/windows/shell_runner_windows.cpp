// Processes on Windows: CreateProcessW with pipes for the standard handles
// (and no other handle inherited), a job that holds the command and what it
// starts, tasks that copy the pipes, and the two-step interrupt.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "pembit/platform/shell_runner.h"
#include "pembit/platform/windows/win32.h"
#include "pembit/shell/cmdline.h"

namespace pembit {

namespace {

using namespace std::chrono_literals;
using win::Handle;

// The output still arriving after the process ended is waited for this long:
// a background child that keeps the pipe open must not hold the editor.
constexpr auto kGrace = 500ms;
// Between the first and the second kill.
constexpr auto kKillWait = 2s;
// The status a process ended by the interrupt reports, as after Ctrl-C.
constexpr DWORD kInterrupted = 0xC000013A;

Error sysError(const std::string& what, DWORD code) {
  Error e = win::error(code);
  e.message = what + ": " + e.message;
  return e;
}

// The environment block with TERM=dumb as its last entry; an inherited TERM
// is left out so that no reader of the environment finds the editor's first.
std::wstring environment() {
  std::wstring block;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
      const std::wstring_view entry(p);
      const bool term = entry.size() >= 5 && ::_wcsnicmp(p, L"TERM=", 5) == 0;
      if (!term) block.append(entry).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(env);
  }
  block.append(L"TERM=dumb").push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Copies the command's output into the writer until the pipe ends or `stop`
// is set. The pipe is looked at before each read, so that a stop is seen
// within a few milliseconds even while the pipe stays open and quiet. After a
// failed write the output is still drained so that the command is not
// stopped by a full pipe.
void copyOutput(HANDLE pipe, const std::atomic<bool>& stop, ByteWriter* out,
                std::optional<Error>& copyErr) {
  std::string buf;
  try {
    buf.resize(1 << 16);
  } catch (const std::bad_alloc&) {
    copyErr = Error("out of memory");
    return;
  }
  while (!stop.load()) {
    DWORD avail = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr)) break;  // ended
    if (avail == 0) {
      ::Sleep(5);
      continue;
    }
    DWORD n = 0;
    if (!::ReadFile(pipe, buf.data(), std::min<DWORD>(avail, DWORD(buf.size())), &n, nullptr))
      break;
    if (copyErr || !out) continue;
    if (auto st = out->Write(std::string_view(buf.data(), n)); !st) copyErr = st.error();
  }
}

// Copies the reader into the command's input; closing the pipe is the last
// act whatever happened, so the command sees the end of its input. A command
// that does not read its input breaks the pipe: an ordinary end. What the
// reader throws cuts the input short, and goes to `inErr`.
void copyInput(ByteReader* in, HANDLE pipe, std::optional<Error>& inErr) noexcept {
  std::string buf;
  bool broken = false;
  try {
    buf.resize(1 << 14);
  } catch (const std::bad_alloc&) {
    inErr = Error("out of memory");
    broken = true;
  }
  while (in && !broken) {
    Result<std::size_t> n = 0;
    try {
      n = in->Read(std::span<char>(buf.data(), buf.size()));
    } catch (...) {
      inErr = thrownError();
      break;
    }
    // An error is the reader's end (the console's input given up, say).
    if (!n || *n == 0) break;
    std::size_t done = 0;
    while (done < *n) {
      DWORD w = 0;
      if (!::WriteFile(pipe, buf.data() + done, DWORD(*n - done), &w, nullptr)) {
        broken = true;
        break;
      }
      done += w;
    }
  }
  ::CloseHandle(pipe);
}

// The process and what the wait task learnt about it.
struct child {
  Handle process, job;
  std::mutex mu;
  std::condition_variable cond;
  bool copied = false;  // the output copy has finished
  bool done = false;    // the result below is ready
  DWORD status = 0;

  // Ends the command and everything it started.
  void kill() {
    if (!job || !::TerminateJobObject(job.get(), kInterrupted))
      ::TerminateProcess(process.get(), kInterrupted);
  }
};

Result<std::pair<Handle, Handle>> makePipe() {
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, nullptr, 0)) return std::unexpected(sysError("pipe", ::GetLastError()));
  return std::pair{Handle(r), Handle(w)};
}

}  // namespace

std::string exitText(unsigned long code) {
  if (code >= 0xC0000000UL) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    return std::string("exit status ") + hex;
  }
  return "exit status " + std::to_string(code);
}

Status runOnConsole(const std::string& commandLine, ShellIO io) {
  auto outPipe = makePipe();
  if (!outPipe) return std::unexpected(outPipe.error());
  auto [outRead, outWrite] = std::move(*outPipe);
  auto inPipe = makePipe();
  if (!inPipe) return std::unexpected(inPipe.error());
  auto [inRead, inWrite] = std::move(*inPipe);
  // Only the command's ends are inherited, and only by this command: the
  // handle list keeps out whatever else the editor holds as inheritable.
  ::SetHandleInformation(inRead.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  ::SetHandleInformation(outWrite.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  HANDLE inherit[2] = {inRead.get(), outWrite.get()};
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
    return std::unexpected(sysError("process attributes", ::GetLastError()));
  struct attrList {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~attrList() { ::DeleteProcThreadAttributeList(a); }
  } attrGuard{attrs};
  if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                   sizeof inherit, nullptr, nullptr))
    return std::unexpected(sysError("process attributes", ::GetLastError()));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = inRead.get();
  si.StartupInfo.hStdOutput = outWrite.get();
  si.StartupInfo.hStdError = outWrite.get();
  std::wstring line = win::wide(commandLine);
  std::wstring env = environment();
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(
          nullptr, line.data(), nullptr, nullptr, TRUE,
          CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, env.data(),
          nullptr, &si.StartupInfo, &pi)) {
    const DWORD e = ::GetLastError();
    const std::size_t end =
        commandLine[0] == '"' ? commandLine.find('"', 1) + 1 : commandLine.find(' ');
    return std::unexpected(sysError(commandLine.substr(0, end), e));
  }
  auto c = std::make_shared<child>();
  c->process.reset(pi.hProcess);
  Handle thread(pi.hThread);
  // A job holds what the command starts too, so the interrupt ends them all.
  c->job.reset(::CreateJobObjectW(nullptr, nullptr));
  if (c->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
    lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(c->job.get(), JobObjectExtendedLimitInformation, &lim, sizeof lim);
    if (!::AssignProcessToJobObject(c->job.get(), c->process.get())) c->job.reset();
  }
  ::ResumeThread(thread.get());
  thread.reset();
  inRead.reset();
  outWrite.reset();

  std::atomic<bool> stop{false};
  std::optional<Error> copyErr, inErr;
  // The copying and waiting tasks. One that cannot start fails the command:
  // the process is ended, and the tasks that run are stopped and waited for.
  std::thread output, input, waiter;
  auto cannotStart = [&](const std::system_error& why) -> Status {
    c->kill();
    stop.store(true);
    if (io.Stdin) io.Stdin->Cancel();
    if (input.joinable()) input.join();
    if (output.joinable()) output.join();
    ::WaitForSingleObject(c->process.get(), INFINITE);
    return fail(std::string("no thread for the command's input and output: ") + why.what());
  };
  try {
    output = std::thread([&] {
      try {
        copyOutput(outRead.get(), stop, io.Stdout, copyErr);
      } catch (...) {
        // The output cannot be taken: the command would wait on a full pipe.
        copyErr = thrownError();
        c->kill();
      }
      std::lock_guard lk(c->mu);
      c->copied = true;
      c->cond.notify_all();
    });
    // The task closes the pipe; until it starts, the pipe is the run's to close.
    input = std::thread(copyInput, io.Stdin, inWrite.get(), std::ref(inErr));
    (void)inWrite.release();
    waiter = std::thread([&] {
      ::WaitForSingleObject(c->process.get(), INFINITE);
      DWORD status = 0;
      ::GetExitCodeProcess(c->process.get(), &status);
      std::unique_lock lk(c->mu);
      if (!c->cond.wait_for(lk, kGrace, [&] { return c->copied; })) stop.store(true);
      lk.unlock();
      output.join();
      lk.lock();
      c->status = status;
      c->done = true;
      c->cond.notify_all();
    });
  } catch (const std::system_error& e) {
    return cannotStart(e);
  }

  {
    std::unique_lock lk(c->mu);
    std::optional<std::chrono::steady_clock::time_point> killedAt;
    bool killedTwice = false;
    while (!c->done) {
      if (!io.interrupt || killedTwice) {
        c->cond.wait(lk, [&] { return c->done; });
        break;
      }
      if (c->cond.wait_for(lk, 20ms, [&] { return c->done; })) break;
      lk.unlock();
      if (!killedAt && io.interrupt->Wait(0)) {
        c->kill();
        killedAt = std::chrono::steady_clock::now();
      } else if (killedAt && std::chrono::steady_clock::now() - *killedAt >= kKillWait) {
        c->kill();
        killedTwice = true;
      }
      lk.lock();
    }
  }
  waiter.join();
  // The command is over: its input ends now, and what it left running goes.
  stop.store(true);
  if (io.Stdin) io.Stdin->Cancel();
  c->job.reset();
  input.join();

  // Output made from part of the input is not the command's answer to it.
  if (inErr) return std::unexpected(*inErr);
  if (c->status == 0) {
    if (copyErr) return std::unexpected(*copyErr);
    return {};
  }
  Error ended(exitText(c->status));
  // A status of the system's (an interrupt, a crash), not one the program chose.
  ended.bySignal = c->status >= 0xC0000000;
  return std::unexpected(std::move(ended));
}

std::size_t OSShell::outputLimit() {
  return kOutputLimit;
}

std::string OSShell::shell() const {
  if (!Shell.empty()) return Shell;
  if (const wchar_t* s = ::_wgetenv(L"COMSPEC"); s && *s) return win::narrow(s);
  return "cmd.exe";
}

Status OSShell::Run(const std::string& command, ShellIO io) {
  return runOnConsole(commandLineFor(shell(), command), io);
}

Status OSShell::Interactive(ShellIO io) {
  return runOnConsole(interactiveLineFor(shell()), io);
}

}  // namespace pembit

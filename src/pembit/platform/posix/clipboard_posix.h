// The clipboard of a POSIX session: the helper programs of a Wayland or X
// desktop or of tmux, else the terminal's own clipboard through OSC 52.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/core/registers.h"

namespace pembit {

// How the clipboard is reached: the argument lists of the helper that reads
// it and of the one that writes it (argv[0] the path where it was found on
// PATH, else its bare name: not installed), or, with both empty, the
// terminal.
struct clipboardChoice {
  std::vector<std::string> get, set;
  std::vector<std::string> primary;  // reads the primary selection; empty where there is none
  bool terminal() const { return get.empty() && set.empty(); }
};

// An environment variable's value; null when it is not set.
using envLookup = std::function<const char*(const char*)>;

// The clipboard of the session the environment describes, in this order: a
// Wayland session (WAYLAND_DISPLAY) with wl-paste and wl-copy; an X session
// (DISPLAY) with xclip, else xsel; tmux (TMUX); otherwise, and so over SSH,
// the terminal. A session whose helpers are not on PATH gives way to the
// next; when none has its helpers, the first session named keeps its
// (missing) helper, so that the user learns what to install.
clipboardChoice chooseClipboard(const envLookup& env);

// A clipboard through helper programs, each call limited to kLimit.
class helperClipboard : public Clipboard {
 public:
  explicit helperClipboard(clipboardChoice c) : c_(std::move(c)) {}

  static constexpr std::chrono::milliseconds kLimit{1000};
  // More than the registers keep of another program's text (cleanClipboard
  // cuts at 1 MiB, whole characters), so a longer clipboard is read no
  // further; unless the editor's own text was longer, which comes back whole.
  static constexpr std::size_t kReadMax = 0x100000 + 4;

  Result<std::string> Get() override;
  Status Set(const std::string& text) override;
  // With the same time limit and size cap as Get.
  std::optional<Result<std::string>> GetPrimary() override;

 private:
  clipboardChoice c_;
  std::size_t lastSet_ = 0;  // bytes of the last text set
};

// The terminal's clipboard: written with OSC 52 through the screen; it
// cannot be read, so it reads as nothing copied and a put takes the unnamed
// register.
class terminalClipboard : public Clipboard {
 public:
  explicit terminalClipboard(corvane::screen::Screen& scr) : scr_(scr) {}
  Result<std::string> Get() override;
  Status Set(const std::string& text) override;

 private:
  corvane::screen::Screen& scr_;
};

// The clipboard chosen once, at start, from the environment.
std::unique_ptr<Clipboard> systemClipboard(
    corvane::screen::Screen& scr, const envLookup& env = [](const char* name) {
      return static_cast<const char*>(std::getenv(name));
    });

}  // namespace pembit

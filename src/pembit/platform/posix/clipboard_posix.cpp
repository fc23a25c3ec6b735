#include "pembit/platform/posix/clipboard_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "pembit/platform/shell_runner.h"

namespace pembit {

namespace {

// The path of an executable `name` in the directories of `path`; empty when
// there is none. An empty entry is skipped rather than taken for the current
// directory: a clipboard helper is never run from the folder being edited.
std::string findOnPath(const std::string& name, std::string_view path) {
  for (;;) {
    const std::size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    if (!dir.empty()) {
      const std::string file = std::string(dir) + "/" + name;
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(file.c_str(), X_OK) == 0)
        return file;
    }
    if (colon == std::string_view::npos) return {};
    path.remove_prefix(colon + 1);
  }
}

struct session {
  const char* variable;
  clipboardChoice helpers;
};

// The name in messages: the program as the user would type it.
std::string programName(const std::vector<std::string>& argv) {
  const std::string& p = argv.at(0);
  return p.substr(p.rfind('/') + 1);
}

// What the helpers answer when the clipboard merely holds no text; that
// reads as empty, not as a failure.
bool nothingCopied(const std::string& said) {
  for (std::string_view s : {"not available", "Nothing is copied", "No selection",
                             "No suitable type of content", "no buffers"})
    if (said.find(s) != std::string::npos) return true;
  return false;
}

}  // namespace

clipboardChoice chooseClipboard(const envLookup& env) {
  const session sessions[] = {
      {"WAYLAND_DISPLAY",
       {{"wl-paste", "--no-newline"}, {"wl-copy"}, {"wl-paste", "--primary", "--no-newline"}}},
      {"DISPLAY",
       {{"xclip", "-selection", "clipboard", "-o"},
        {"xclip", "-selection", "clipboard"},
        {"xclip", "-selection", "primary", "-o"}}},
      {"DISPLAY",
       {{"xsel", "--clipboard", "--output"},
        {"xsel", "--clipboard", "--input"},
        {"xsel", "--primary", "--output"}}},
      {"TMUX", {{"tmux", "save-buffer", "-"}, {"tmux", "load-buffer", "-"}, {}}},
  };
  auto set = [&](const char* name) {
    const char* v = env(name);
    return v && *v;
  };
  const char* pathVar = env("PATH");
  const std::string_view path = pathVar ? pathVar : "/bin:/usr/bin";  // as execvp without PATH
  const session* first = nullptr;
  for (const session& s : sessions) {
    if (!set(s.variable)) continue;
    if (!first) first = &s;
    clipboardChoice found = s.helpers;
    bool all = true;
    for (auto* argv : {&found.get, &found.set}) {
      std::string p = findOnPath((*argv)[0], path);
      all = all && !p.empty();
      (*argv)[0] = p;
    }
    if (all) {
      if (!found.primary.empty()) found.primary[0] = found.get[0];  // the reading helper
      return found;
    }
  }
  if (first) return first->helpers;
  return {};
}

namespace {

// A helper that was not found at the start is not looked for again.
Status installed(const std::vector<std::string>& argv) {
  if (argv.at(0).find('/') == std::string::npos) return fail(argv[0] + ": not found");
  return {};
}

}  // namespace

Result<std::string> helperClipboard::Get() {
  if (auto st = installed(c_.get); !st) return std::unexpected(st.error());
  // One byte more than the editor's own text: a longer one is not that text.
  auto r = runHelper(c_.get, std::nullopt, true, kLimit, std::max(kReadMax, lastSet_ + 1));
  if (r) return std::move(r->output);
  if (nothingCopied(r.error().message)) return std::string();
  return fail(programName(c_.get) + ": " + r.error().message);
}

std::optional<Result<std::string>> helperClipboard::GetPrimary() {
  if (c_.primary.empty() || !installed(c_.primary)) return std::nullopt;
  auto r = runHelper(c_.primary, std::nullopt, true, kLimit, kReadMax);
  if (r) return std::move(r->output);
  if (nothingCopied(r.error().message)) return std::string();
  return Result<std::string>(fail(programName(c_.primary) + ": " + r.error().message));
}

Status helperClipboard::Set(const std::string& text) {
  if (auto st = installed(c_.set); !st) return st;
  // The text goes as it is: no line end is added or taken away.
  auto r = runHelper(c_.set, text, false, kLimit);
  if (r) {
    lastSet_ = text.size();
    return {};
  }
  return fail(programName(c_.set) + ": " + r.error().message);
}

Result<std::string> terminalClipboard::Get() {
  return std::string();  // it can only be written: nothing copied, and no failure to report
}

Status terminalClipboard::Set(const std::string& text) {
  if (auto st = scr_.SetClipboard(text); !st) return fail(st.error().message);
  return {};
}

std::unique_ptr<Clipboard> systemClipboard(corvane::screen::Screen& scr, const envLookup& env) {
  clipboardChoice c = chooseClipboard(env);
  if (c.terminal()) return std::make_unique<terminalClipboard>(scr);
  return std::make_unique<helperClipboard>(std::move(c));
}

}  // namespace pembit

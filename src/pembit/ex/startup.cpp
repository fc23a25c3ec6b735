// The start-up commands and «:source».
#include "pembit/ex/startup.h"

#include <new>

namespace pembit {

namespace {

// Sets a flag of the session for a scope, and puts back what it was.
class Flag {
 public:
  Flag(bool& f, bool on) : f_(f), was_(f) { f_ = on; }
  ~Flag() { f_ = was_; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& f_;
  bool was_;
};

// Deep enough for files that source each other on purpose, and short of
// the stack's end for a file that sources itself.
constexpr int kMostSourceDepth = 16;

std::string joinPath(std::string_view dir, std::string_view rest, StartupRules rules) {
  const char sep = rules == StartupRules::windows ? '\\' : '/';
  std::string out(dir);
  if (!out.empty() && out.back() != sep && out.back() != '/') out += sep;
  out += rest;
  return out;
}

bool absolute(std::string_view path, StartupRules rules) {
  if (path.starts_with('/')) return true;
  if (rules == StartupRules::posix) return false;
  // C:\ or \\server\share
  return path.starts_with("\\\\") ||
         (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// The start-up files to look for, in order.
std::vector<std::string> startupFiles(Editor& e, StartupRules rules, const std::string& home) {
  std::vector<std::string> out;
  if (rules == StartupRules::windows) {
    if (auto appData = e.files->Variable("APPDATA"); appData && absolute(*appData, rules))
      out.push_back(joinPath(*appData, "pembit\\exrc", rules));
    return out;
  }
  if (auto xdg = e.files->Variable("XDG_CONFIG_HOME"); xdg && absolute(*xdg, rules))
    out.push_back(joinPath(*xdg, "pembit/exrc", rules));
  else if (!home.empty())
    out.push_back(joinPath(home, ".config/pembit/exrc", rules));
  if (!home.empty()) out.push_back(joinPath(home, ".exrc", rules));
  return out;
}

// Whether two names lead to one file, where the store can tell.
bool sameFile(Editor& e, const std::string& a, const std::string& b) {
  auto ia = e.files->Identify(a), ib = e.files->Identify(b);
  return ia && ib && ia->id != FileId{} && ia->id == ib->id;
}

}  // namespace

std::string shownPath(std::string_view home, std::string_view path) {
  if (home.size() > 1 && path.starts_with(home) &&
      (path.size() == home.size() || path[home.size()] == '/' || path[home.size()] == '\\'))
    return "~" + std::string(path.substr(home.size()));
  return std::string(path);
}

void runLines(Editor& e, std::string_view place, std::string_view text, LineNumbers numbered,
              Output& out, std::vector<std::string>& errors) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string where =
        std::string(place) +
        (numbered == LineNumbers::shown ? " line " + std::to_string(number) : "") + ": ";
    Status st;
    if (e.ses.startingUp) {
      // At start-up each line is a command of its own, so that one that
      // runs out of memory is taken back alone and the rest still run.
      e.doc().buf.beginCommand();
      try {
        st = exLine(e, line, out, false);
      } catch (const std::bad_alloc&) {
        e.abandonChange();
        st = fail(std::string(Editor::kNoMemory));
      }
    } else {
      st = exLine(e, line, out, false);
    }
    if (!st) errors.push_back(where + st.error().message);
  }
}

Status sourceFile(Editor& e, std::string_view arg, Output& out) {
  if (e.ses.restricted) return exError(std::string(Session::kRestricted));
  auto name = fileName(e, arg);
  if (!name) return std::unexpected(name.error());
  if (name->empty()) return exError("E471: Argument required");
  if (e.ses.sourceDepth >= kMostSourceDepth) return exError("E169: Command too recursive");
  auto bytes = e.files->ReadFile(*name);
  if (!bytes) return exError("E484: Can't open file " + *name + ": " + bytes.error().message);
  std::string home;
  if (auto h = e.files->HomeFolder("")) home = *h;
  std::vector<std::string> errors;
  ++e.ses.sourceDepth;
  runLines(e, shownPath(home, *name), bytes->view(), LineNumbers::shown, out,
           e.ses.startupErrors ? *e.ses.startupErrors : errors);
  --e.ses.sourceDepth;
  if (errors.size() == 1) return exError(errors[0]);
  // Several are shown together, as the output is.
  out.insert(out.end(), errors.begin(), errors.end());
  return {};
}

std::vector<std::string> runStartup(Editor& e, const StartupChoice& choice, StartupRules rules) {
  std::vector<std::string> errors;
  if (choice.kind == StartupChoice::Kind::none) return errors;
  const Flag startingUp(e.ses.startingUp, true);
  e.ses.startupErrors = &errors;
  struct Unsink {
    Editor& e;
    ~Unsink() { e.ses.startupErrors = nullptr; }
  } unsink{e};
  const auto watch = e.watchKeys();  // Ctrl-C gives up a long command here too
  Output out;                        // what the commands print is not shown
  std::string home;
  if (auto h = e.files->HomeFolder("")) home = *h;

  // The file read, to tell the current folder's .exrc apart from it.
  std::string read;
  const auto runFile = [&](const std::string& path, Result<Bytes> bytes) {
    const std::string place = shownPath(home, path);
    if (!bytes) {
      errors.push_back(place + ": not read: " + bytes.error().message);
      return;
    }
    read = path;
    runLines(e, place, bytes->view(), LineNumbers::shown, out, errors);
  };

  if (choice.kind == StartupChoice::Kind::file) {
    // The user named it: it is read whoever owns it.
    runFile(choice.file, e.files->ReadFile(choice.file));
  } else if (auto exinit = e.files->Variable("EXINIT")) {
    runLines(e, "EXINIT", *exinit, LineNumbers::hidden, out, errors);
  } else {
    for (const std::string& path : startupFiles(e, rules, home)) {
      auto bytes = e.files->ReadOwnFile(path);
      if (!bytes && bytes.error().notFound()) continue;
      runFile(path, std::move(bytes));
      break;
    }
  }

  if (e.ses.opt.exrc) {
    const std::string local = ".exrc";
    if (read.empty() || !sameFile(e, local, read)) {
      auto bytes = e.files->ReadOwnFile(local);
      if (bytes) {
        const Flag restricted(e.ses.restricted, true);
        runLines(e, local, bytes->view(), LineNumbers::shown, out, errors);
      } else if (!bytes.error().notFound()) {
        errors.push_back(local + ": not read: " + bytes.error().message);
      }
    }
  }
  // Whatever a start-up line left, the editor starts.
  e.ses.quit = false;
  return errors;
}

}  // namespace pembit

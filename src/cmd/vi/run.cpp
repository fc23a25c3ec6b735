/*
 * Turns the argument list into an Invocation, answers the version and help options itself, and
 * hands the rest to edit, whose status it returns. Arguments are read left to right, and an
 * informational or unknown option returns at once, so what follows it is not looked at. Status 2
 * means a command line that was refused.
 */
#include "cmd/vi/run.h"

#include <system_error>

#include "corvane/buildinfo/buildinfo.h"

namespace pembit::cmd {

bool startsReadOnly(const std::string& programPath) {
#ifdef _WIN32
  // Either separator may come last: "C:\bin/view.exe" leaves "view.exe", then "view" once the
  // suffix is cut.
  const std::size_t sep = programPath.find_last_of("/\\");
#else
  const std::size_t sep = programPath.rfind('/');
#endif
  std::string base = sep == std::string::npos ? programPath : programPath.substr(sep + 1);
  if (base.ends_with(".exe")) base.resize(base.size() - 4);
  // "view" itself, and installed names such as "pembit-view".
  return base.ends_with("view");
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Invocation inv;
  if (!args.empty() && startsReadOnly(args[0])) inv.readOnly = true;
  const std::size_t n = args.size();
  for (std::size_t i = 1; i < n; ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // What follows "--" is taken as file names unread, so "-- -R" edits a file named "-R".
      inv.files.insert(inv.files.end(), args.begin() + static_cast<std::int64_t>(i) + 1, args.end());
      break;
    }
    if (a == "-") {
      inv.standardInput = true;
    } else if (a == "-R") {
      inv.readOnly = true;
    } else if (a == "-r") {
      inv.recover = true;
    } else if (a == "-c" && i + 1 < n) {
      // The increment consumes the value, so it is never read as an option; a last "-c" or "-u"
      // without one ends as an unknown option.
      inv.commands.push_back(args[++i]);
    } else if (a == "-u" && i + 1 < n) {
      const std::string& file = args[++i];
      inv.startup = file == "NONE" ? StartupChoice{StartupChoice::Kind::none, {}}
                                   : StartupChoice{StartupChoice::Kind::file, file};
    } else if (a == "+") {
      inv.commands.push_back("$");
    } else if (a.size() > 1 && a[0] == '+') {
      inv.commands.push_back(a.substr(1));
    } else if (a == "--version" || a == "-version" || (a == "-v" && n == 2)) {
      // "-v" counts only as the sole argument.
      auto info = corvane::buildinfo::Read("pembit", std::string(corvane::buildinfo::linkVersion()));
      out << info.Line() << "\n";
      out.flush();
      return 0;
    } else if (a == "--verbose-version") {
      auto info = corvane::buildinfo::Read("pembit", std::string(corvane::buildinfo::linkVersion()));
      out << info.Verbose();
      out.flush();
      return 0;
    } else if (a == "-h" || a == "--help") {
      out << Usage;
      out.flush();
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "vi: unknown option " << a << "\n" << Usage;
      err.flush();
      return 2;
    } else {
      inv.files.push_back(a);
    }
  }
  // Tested after the loop, since "-" may stand before or after the names.
  if (inv.standardInput && (!inv.files.empty() || inv.recover)) {
    err << "vi: - edits standard input alone, without file names or -r\n" << Usage;
    err.flush();
    return 2;
  }
  try {
    return edit(inv, out, err);
  } catch (const std::system_error& e) {
    // A thread the session needs (the signal thread, the terminal's readers)
    // could not start: the session unwinds, giving the terminal back.
    err << "vi: " << e.what() << "\n";
    err.flush();
    return 1;
  }
}

}  // namespace pembit::cmd

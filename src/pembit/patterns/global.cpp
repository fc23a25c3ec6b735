// The global command: lines are marked by identity first, so that what the
// command does to one line (deleting it, adding lines) cannot disturb which
// of the others it visits. A request to end the editor is looked at between
// lines.
#include "pembit/patterns/patterns.h"

namespace pembit {

Status global(Editor& e, std::int64_t first, std::int64_t last, std::string_view argument, bool inverted,
              const lineRunner& run, const markedRunner& runAll) {
  if (argument.empty()) return fail("E476: Invalid command");
  const Decoded d = decodeRune(argument, 0);
  if (badDelim(d.rune)) return fail("E146: Regular expressions can't be delimited by letters");
  auto [pat, command] = splitRep(argument.substr(static_cast<std::size_t>(d.len)), d.rune);
  if (pat.empty()) pat = e.ses.lastSearch;
  if (pat.empty()) return fail("E35: No previous regular expression");
  e.ses.lastSearch = pat;
  auto p = compilePattern(pat, e.ses.opt.ignoreCase);
  if (!p) return std::unexpected(p.error());
  const bool blank = command.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
  const std::string_view cmd = blank ? std::string_view("p") : command;

  std::vector<std::uint64_t> marked;
  const std::int64_t from = std::max(first, std::int64_t{1}) - 1;
  if (from < last) {
    auto it = e.lines().iteratorAt(static_cast<std::size_t>(from));
    for (std::int64_t row = from; row < last; ++row, ++it) {
      if (e.stopping()) return stopped();
      if (matchesAnywhere(*p, it->text) != inverted) marked.push_back(it->id);
    }
  }
  if (marked.empty()) {
    std::string msg = inverted ? "Pattern found in every line: " : "Pattern not found: ";
    msg += pat;
    e.setMsg(std::move(msg));
    return {};
  }
  // Cut short, by a request to end or by input failing under a command it
  // runs, it leaves the text as it was before: never half applied.
  try {
    std::optional<Status> all;
    if (runAll) all = runAll(cmd, marked);
    if (all && !*all && !e.stopping()) return *all;
    for (std::size_t i = 0; !all && i < marked.size(); ++i) {
      if (e.stopping()) break;
      const auto row = e.findLine(marked[i]);
      if (!row) continue;
      e.view.cur = {*row, 0};
      if (auto st = run(cmd); !st) {
        if (e.stopping()) break;
        return st;
      }
    }
  } catch (...) {
    e.abandonChange();
    throw;
  }
  if (e.stopping()) {
    e.abandonChange();
    return stopped();
  }
  const LineIndex row = std::clamp<LineIndex>(e.view.cur.line, 0, e.lineCount() - 1);
  e.view.cur = {row, firstNonBlank(e.line(row))};
  return {};
}

}  // namespace pembit

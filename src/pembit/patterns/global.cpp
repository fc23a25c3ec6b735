// The global command: lines are marked by identity first, so that what the
// command does to one line (deleting it, adding lines) cannot disturb which
// of the others it visits. A request to end the editor is looked at between
// lines.
#include "pembit/patterns/patterns.h"

namespace pembit {

namespace {

// The one message of a global command: its substitutions, else the lines it
// added or removed, else the lines it yanked, each with the threshold one
// command has; below them the commands' own messages stay.
void reportSummed(Editor& e, const reportSum& sums, std::int64_t linesBefore) {
  const std::int64_t grown = e.lineCount() - linesBefore;
  if (sums.substitutions > 2)
    e.setMsg(substitutionReport(sums.substitutions, sums.substitutedLines));
  else if (sums.matches > 0)
    e.setMsg(matchReport(sums.matches, sums.matchedLines));
  else if (grown >= 3 || grown <= -3)
    e.setMsg(std::to_string(grown > 0 ? grown : -grown) + (grown > 0 ? " more lines" : " fewer lines"));
  else if (sums.yanked >= 3)
    e.setMsg(std::to_string(sums.yanked) + " lines yanked");
}

}  // namespace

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
  // The commands' reports are summed while they run.
  const std::int64_t linesBefore = e.lineCount();
  const Document* const shown = &e.doc();
  e.ses.sums = reportSum{};
  e.ses.sums.summing = true;
  struct EndSum {
    reportSum& sums;
    ~EndSum() { sums.summing = false; }
  } endSum{e.ses.sums};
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
  // A command that went to another file leaves its lines uncounted.
  if (&e.doc() == shown) reportSummed(e, e.ses.sums, linesBefore);
  return {};
}

}  // namespace pembit

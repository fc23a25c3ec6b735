// The moves and copies that global runs most («g/x/m0», «m$», «t.», «t$»,
// «t0») in one pass over the line list, instead of cutting and joining the
// list once per marked line. Where each marked line goes under such a
// command follows from where it stood and how many marked lines came
// before it, so the whole result, the cursor and the undo snapshot's cursor
// are known without running the commands one by one.
#include <algorithm>
#include <optional>
#include <vector>

#include "pembit/ex/ex.h"

namespace pembit {

namespace {

enum class Target { top, end, below };  // «0», «$», «.»

struct MoveForm {
  bool move = false;
  Target to = Target::top;
};

// The command as exLine would read it: no address of its own, the name of
// move, copy or t (with a "!", which they ignore), one of the three targets
// and nothing but white space after it. Anything else runs line by line.
std::optional<MoveForm> moveForm(std::string_view s) {
  s.remove_prefix(std::min(s.find_first_not_of(" \t:"), s.size()));
  std::size_t len = 0;
  while (len < s.size() && isNameByte(static_cast<unsigned char>(s[len]))) ++len;
  const exCommandDef* def = len == 0 ? nullptr : lookupCommand(s.substr(0, len));
  if (!def || (def->name != "move" && def->name != "copy" && def->name != "t")) return std::nullopt;
  std::string_view arg = s.substr(len);
  if (!arg.empty() && arg[0] == '!') arg.remove_prefix(1);
  arg.remove_prefix(std::min(arg.find_first_not_of(" \t"), arg.size()));
  if (arg.empty() || arg.substr(1).find_first_not_of(" \t\n\r\v\f") != std::string_view::npos)
    return std::nullopt;
  MoveForm f{def->name == "move", Target::top};
  switch (arg[0]) {
    case '0': f.to = Target::top; break;
    case '$': f.to = Target::end; break;
    case '.': f.to = Target::below; break;
    default: return std::nullopt;
  }
  // Moving a line below itself changes nothing: not worth a form of its own.
  if (f.move && f.to == Target::below) return std::nullopt;
  return f;
}

// A new line of the same characters, as the copy command makes, with the
// identity it is to have.
LineEntry copyOf(const LineEntry& le, std::uint64_t id) {
  return LineEntry{Line(le.text.str()), id};
}

}  // namespace

std::optional<Status> moveMarked(Editor& e, std::string_view command,
                                 std::span<const std::uint64_t> marked) {
  const auto form = moveForm(command);
  if (!form || marked.empty()) return std::nullopt;
  const Lines& old = e.lines();
  const std::int64_t n = e.lineCount();
  const auto k = static_cast<std::int64_t>(marked.size());

  // One walk: the rows of the marked lines and, as the form needs them, the
  // marked lines, the others, or the whole text with a copy after each
  // marked line.
  std::vector<std::int64_t> rows;
  rows.reserve(marked.size());
  std::vector<LineEntry> picked;  // the marked lines, or their copies
  Lines::Builder rest;            // the lines that are not moved, or the text with copies
  const bool keepRest = form->move;
  const bool interleave = !form->move && form->to == Target::below;
  if (form->move || form->to != Target::below) picked.reserve(marked.size());
  const std::uint64_t firstId = e.doc().buf.nextID() + 1;
  std::int64_t row = 0;
  for (const auto& le : old) {
    if ((row & 0xFFF) == 0 && e.stopping()) return stopped();
    const bool isMarked = rows.size() < marked.size() && le.id == marked[rows.size()];
    if (isMarked) rows.push_back(row);
    const std::uint64_t copyId = firstId + rows.size() - 1;
    if (interleave) {
      rest.push_back(le);
      if (isMarked) rest.push_back(copyOf(le, copyId));
    } else if (isMarked) {
      picked.push_back(form->move ? le : copyOf(le, copyId));
    } else if (keepRest) {
      rest.push_back(le);
    }
    ++row;
  }
  if (rows.size() != marked.size()) return std::nullopt;  // not in buffer order: line by line

  // The line-by-line run takes the undo snapshot at its first change, with
  // the cursor on the line it was run for; a move of a line to where it
  // already is changes nothing. Under «m0» only the first line can be there
  // already (at the top), under «m$» only the last.
  std::optional<std::int64_t> snapRow = rows.front();
  std::int64_t curRow = 0;
  if (form->move && form->to == Target::top) {
    if (rows.front() == 0) snapRow = k > 1 ? std::optional(rows[1]) : std::nullopt;
    curRow = 0;
  } else if (form->move) {
    if (rows.front() == n - 1) snapRow.reset();
    curRow = n - 1;
  } else if (form->to == Target::top) {
    curRow = 0;
  } else if (form->to == Target::end) {
    curRow = n + k - 1;
  } else {
    curRow = rows.back() + k;
  }

  if (snapRow) {
    // The copies carry the identities from nextID()+1 on, in the order the
    // commands would have made them: they are handed out now.
    if (!form->move)
      for (std::int64_t i = 0; i < k; ++i) e.doc().buf.freshID();
    Lines text;
    if (interleave) {
      text = std::move(rest).finish();
    } else {
      // Under «m0» and «t0» each line goes above the ones before it.
      if (form->to == Target::top) std::reverse(picked.begin(), picked.end());
      const Lines block{std::span<const LineEntry>(picked)};
      const Lines others = keepRest ? std::move(rest).finish() : old;
      text = form->to == Target::top ? block + others : others + block;
    }
    e.view.cur = {*snapRow, 0};
    e.replaceAll(std::move(text));
  }
  e.view.cur = {curRow, firstNonBlank(e.line(curRow))};
  return Status{};
}

}  // namespace pembit

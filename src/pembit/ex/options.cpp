// The options: the table from names to the fields of the options, the words of
// the set command, and how values are shown.
#include <algorithm>
#include <array>

#include "pembit/ex/ex.h"

namespace pembit {

namespace {

// setOne takes a value only when it equals one of these words whole, letter case included, so
// "DOS" is refused.
constexpr std::array<std::string_view, 2> kFileFormats = {"unix", "dos"};
constexpr std::array<std::string_view, 3> kClipboardUses = {"all", "yank", "none"};
// The languages colour knows; the empty value colours nothing.
constexpr std::array<std::string_view, 12> kSyntaxes = {"",     "bash", "c",          "cpp",  "go",  "javascript",
                                                        "json", "lua",  "make", "python", "rust", "yaml"};

// The name must match in full, long or short form; a shortened word such as "numb" finds nothing.
// The result points into `defs`, so the table must outlive it.
const optionDef* findOption(const std::vector<optionDef>& defs, std::string_view name) {
  for (const optionDef& d : defs)
    if (d.name == name || d.shortName == name) return &d;
  return nullptr;
}

// Each option lives where it belongs: the file's format and read-only
// state with the document, what only changes the drawing with the view,
// the rest with the session.
std::vector<optionDef> defsOf(documentOptions& d, viewOptions& v, sessionOptions& o) {
  // A row points at the field it sets: the three pointers are for a flag, a number and a string,
  // and the one that is not null decides how setOne and optionShown treat it. The structs must
  // therefore outlive the table.
  return {
      {"autoindent", "ai", "a new line starts with the indent of the line before", &o.autoIndent, nullptr, nullptr, {}},
      {"clipboard", "cb", "what reaches the system clipboard: all, yank (only yanks) or none", nullptr, nullptr, &o.clipboard, kClipboardUses},
      {"expandtab", "et", "a typed or shifted tab becomes spaces", &o.expandTab, nullptr, nullptr, {}},
      {"exrc", "ex", "read the current folder's .exrc too (in a start-up file)", &o.exrc, nullptr, nullptr, {}},
      {"fileformat", "ff", "the line ends written: unix or dos", nullptr, nullptr, &d.fileFormat, kFileFormats},
      {"flash", "flash", "the bell flashes the screen instead of sounding", &o.flash, nullptr, nullptr, {}},
      {"ignorecase", "ic", "patterns match either case", &o.ignoreCase, nullptr, nullptr, {}},
      // Megabytes; 0 lets every unchanged document go as soon as it is left.
      {"keptsize", "keptsize", "megabytes of files kept while not shown", nullptr, &o.keptSize, nullptr, {}, 0, 1000000},
      {"list", "list", "show tabs as ^I and line ends as $", &v.list, nullptr, nullptr, {}},
      {"number", "nu", "show line numbers", &v.number, nullptr, nullptr, {}},
      {"readonly", "ro", "refuse to write the file unless forced", &d.readOnly, nullptr, nullptr, {}},
      {"remap", "remap", "the keys a map gives are mapped again", &o.remap, nullptr, nullptr, {}},
      {"shiftwidth", "sw", "the columns of a shift and of an indent step", nullptr, &o.shiftWidth, nullptr, {}},
      {"syntax", "syn", "the language the text is coloured as (empty: none)", nullptr, nullptr, &d.syntax, kSyntaxes},
      // Megabytes.
      {"syntaxmax", "syntaxmax", "megabytes over which a file starts without colour", nullptr, &o.syntaxMax, nullptr, {}, 0, 1000000},
      {"tabstop", "ts", "the columns between tab stops", nullptr, &o.tabStop, nullptr, {}},
      {"timeout", "to", "a map's lhs waits timeoutlen for a longer one", &o.timeout, nullptr, nullptr, {}},
      // Milliseconds; 0 takes the shorter map at once.
      {"timeoutlen", "tm", "milliseconds a map waits for the rest of a longer lhs", nullptr, &o.timeoutLen, nullptr, {}, 0, 1000000},
      {"wrap", "wrap", "long lines wrap onto the next rows", &v.wrap, nullptr, nullptr, {}},
  };
}

}  // namespace

// Built anew on each call, because the rows point into the options of the document and view in use
// at that moment.
std::vector<optionDef> optionDefs(Editor& e) {
  return defsOf(e.doc().opt, e.view.opt, e.ses.opt);
}

Status set(Editor& e, std::string_view arg, Output& out) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const std::size_t a = arg.find_first_not_of(ws);
  if (a == std::string_view::npos) {
    out.push_back(optionsShown(e, false));
    return {};
  }
  // Only "all" standing alone lists everything; in "all nu" it goes to setOne as a name and ends
  // in E518.
  if (arg.substr(a, arg.find_last_not_of(ws) - a + 1) == "all") {
    const Output all = optionColumns(e, e.scr ? e.scr->Size().first : 80);
    out.insert(out.end(), all.begin(), all.end());
    return {};
  }
  // Words take effect from left to right and the first bad one stops the rest, but what came
  // before it stays: "nu foo wrap" turns number on and never reaches wrap.
  for (std::size_t at = a; at < arg.size();) {
    const std::size_t end = std::min(arg.find_first_of(ws, at), arg.size());
    if (auto st = setOne(e, arg.substr(at, end - at), out); !st) return st;
    at = std::min(arg.find_first_not_of(ws, end), arg.size());
  }
  return {};
}

Status setOne(Editor& e, std::string_view word, Output& out) {
  std::size_t sep = word.find('=');
  // The colon separates only when there is no equals sign: "sw:4" does the same as "sw=4".
  if (sep == std::string_view::npos) sep = word.find(':');
  const bool hasValue = sep != std::string_view::npos;
  std::string_view name = word.substr(0, sep);
  const std::string_view value = hasValue ? word.substr(sep + 1) : std::string_view();
  // The marks are taken off the name, not the value, and "?" goes first: "nu!?" is a query of nu,
  // while "nu?!" leaves the unknown name "nu?".
  const bool query = name.ends_with('?');
  if (query) name.remove_suffix(1);
  bool invert = name.ends_with('!');
  if (invert) name.remove_suffix(1);

  const std::vector<optionDef> defs = optionDefs(e);
  bool off = false;
  const optionDef* row = findOption(defs, name);
  // The prefixes are tried only after the whole name has failed, so an option whose own name
  // begins with "no" or "inv" would still be found.
  if (!row && name.size() > 1 && name.starts_with("no")) {
    row = findOption(defs, name.substr(2));
    off = row != nullptr;
  }
  if (!row && name.starts_with("inv")) {
    row = findOption(defs, name.substr(3));
    invert = invert || row != nullptr;
  }
  if (!row) return exError("E518: Unknown option: " + std::string(word));

  // A number or string without a value is shown, not changed, so past this point those two kinds
  // have one. A query wins over a value: "sw?=4" only shows.
  if (query || (!row->b && !hasValue)) {
    out.push_back(optionShown(*row));
    return {};
  }
  if (row->s) {
    if (std::find(row->values.begin(), row->values.end(), value) == row->values.end())
      return exError("E474: Invalid argument: " + std::string(word));
    // Other line ends make different file contents: the buffer counts as
    // changed; at start-up they are the default, and no file is read yet.
    if (*row->s != value && row->s == &e.doc().opt.fileFormat && !e.ses.startingUp) e.doc().buf.touch();
    *row->s = std::string(value);
    return {};
  }
  // Inverting wins over "no": "nonu!" flips number instead of clearing it.
  if (row->b) {
    if (hasValue) return exError("E474: Invalid argument: " + std::string(word));
    *row->b = invert ? !*row->b : !off;
    return {};
  }
  std::int64_t n = 0;
  // At most nine digits keep n under 1000000000, so the sum cannot overflow. Signs and blanks fail
  // the digit test, and leading zeros count towards the nine.
  bool ok = !value.empty() && value.size() <= 9;
  for (char c : value) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) n = n * 10 + (c - '0');
  }
  if (!ok || n < row->least || n > row->most)
    return exError("E487: Argument must be positive: " + std::string(word));
  *row->n = n;
  return {};
}

// The blanks before a set flag or a value take the place of "no", so the names line up in a
// column.
std::string optionShown(const optionDef& row) {
  const std::string name(row.name);
  if (row.b) return *row.b ? "  " + name : "no" + name;
  if (row.s) return "  " + name + "=" + *row.s;
  return "  " + name + "=" + std::to_string(*row.n);
}

Output optionColumns(Editor& e, std::int64_t width) {
  std::vector<std::string> shown;
  std::size_t widest = 0;
  for (const optionDef& d : optionDefs(e)) {
    shown.push_back(optionShown(d));
    widest = std::max(widest, shown.back().size());
  }
  // Down the columns, as many as the width takes with two blanks between
  // them; a value wider than the screen wraps in the pager.
  constexpr std::size_t gap = 2;
  // A width of zero or less would become a huge number in the unsigned cast.
  const auto room = static_cast<std::size_t>(std::max<std::int64_t>(width, 1));
  // The first column takes `widest` and each further one `widest + gap`. With a width of 80 and a
  // widest of 17, 63 / 19 + 1 gives 4 columns, 74 cells in all. The test beforehand keeps the
  // unsigned subtraction from wrapping round.
  const std::size_t columns = room > widest ? std::max<std::size_t>(1, (room - widest) / (widest + gap) + 1) : 1;
  // Rounded up: 19 options in 4 columns need 5 rows.
  const std::size_t height = (shown.size() + columns - 1) / columns;
  Output out{"--- Options ---"};
  for (std::size_t r = 0; r < height; ++r) {
    std::string row;
    // The last column may run short: with 19 entries in 5 rows, the bottom row ends after its
    // third.
    for (std::size_t c = 0; c < columns && c * height + r < shown.size(); ++c) {
      // The padding belongs to the entry on the left and is added only when another follows, so no
      // row ends in blanks.
      if (c > 0) row.append(widest + gap - shown[(c - 1) * height + r].size(), ' ');
      row += shown[c * height + r];
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string optionsShown(Editor& e, bool all) {
  documentOptions freshDoc;
  viewOptions freshView;
  sessionOptions fresh;
  // Both tables come from defsOf and so have the same order, which lets index i name the same
  // option in each.
  const std::vector<optionDef> now = optionDefs(e), defaults = defsOf(freshDoc, freshView, fresh);
  std::string line;
  for (std::size_t i = 0; i < now.size(); ++i) {
    std::string shown = optionShown(now[i]);
    if (!all && shown == optionShown(defaults[i])) continue;
    // Without its leading blanks each entry is a word that setOne can read back, such as "nowrap"
    // or "shiftwidth=4".
    shown.erase(0, shown.find_first_not_of(' '));
    if (!line.empty()) line += ' ';
    line += shown;
  }
  return line.empty() ? "--- Options ---" : line;
}

}  // namespace pembit

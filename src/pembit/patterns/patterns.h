// Patterns: compiling vi patterns for the engine, finding their matches in
// lines, searching the buffer, substitute and global.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pembit/core/editor.h"
#include "pembit/patterns/translate.h"

namespace pembit {

// ---- Compiled patterns and matches in one line ----

// A compiled pattern; copies share the engine's program.
struct Pattern {
  std::shared_ptr<const re2::RE2> re;
  int groups() const { return re->NumberOfCapturingGroups(); }
};

// The pattern is UTF-8 text; the error is "E383: Invalid search string: %s".
[[nodiscard]] Result<Pattern> compilePattern(std::string_view pattern, bool ignoreCase);

// A line as the engine reads it: the stored bytes of a pure-ASCII line as
// they are, any other line encoded as UTF-8 (raw-byte characters too, so that
// each stays one character), with the way back from byte offsets to columns.
class LineText {
 public:
  LineText() = default;
  explicit LineText(const Line& l) { assign(l); }
  void assign(const Line& l);
  std::string_view text() const { return text_; }
  // The column of the character that starts at byte `offset` (or the line's
  // length for the end).
  std::int64_t column(std::size_t offset) const;

 private:
  std::string owned_;
  std::string_view text_;
  std::vector<std::uint32_t> starts_;  // byte start of each character; empty for ASCII
};

// Every successive non-overlapping match, leftmost-first; an empty match
// right where the previous one ended is not reported. `groups` receives the
// whole match and each group (data() null for a group that took no part),
// or only the first `pieces` of them; `each` returns false to stop.
void forEachMatch(const re2::RE2& re, std::string_view text,
                  const std::function<bool(std::span<const re2::StringPiece> groups)>& each,
                  int pieces = 0);

struct colMatch {
  std::int64_t start = 0, end = 0;
  friend bool operator==(const colMatch&, const colMatch&) = default;
};
// The matches in a line as character columns, in order.
std::vector<colMatch> matchesIn(const Pattern& p, const Line& l);
bool matchesAnywhere(const Pattern& p, const Line& l);

// ---- Search ----

struct searchHit {
  LineIndex line = 0;
  CharIndex col = 0;
  bool found = false;
  bool wrapped = false;
};
searchHit searchFwd(const Editor& e, const Pattern& p, pos from);
searchHit searchBack(const Editor& e, const Pattern& p, pos from);
// The count-th match from the cursor, with the wrap message; errors are set
// on the message line and give nothing.
std::optional<pos> search(Editor& e, std::string_view pattern, bool backward, std::int64_t count);

// ---- Substitute ----

// A character that may not delimit a pattern.
bool badDelim(char32_t c);
// The field up to the next delimiter not escaped by a backslash (a backslash
// before the delimiter is dropped, before anything else kept) and the rest
// after that delimiter; without one, the whole text and nothing.
std::pair<std::string, std::string_view> splitRep(std::string_view text, char32_t delim);
std::string expandTilde(std::string_view rep, std::string_view previous);
// The text replacing one match; `groups` as forEachMatch gives them.
std::string expandRep(std::string_view rep, std::span<const re2::StringPiece> groups);

// How the line of the "p", "#" and "l" flags is shown; plain UTF-8 when unset.
using linePrinter = std::function<std::string(Editor&, LineIndex row)>;

// first and last are 1-based, count the number of addresses given. A
// non-empty patternArg starts with the delimiter; an empty one repeats the
// last substitution with `flags` (after the last flags when keepFlags).
[[nodiscard]] Status substitute(Editor& e, std::int64_t first, std::int64_t last, int count,
                                std::string_view patternArg, bool keepFlags, std::string_view flags,
                                const linePrinter& print = {});
// The same substitution run by global on each of the `marked` lines (in
// buffer order), done in one pass over the text: it ends as a run line by
// line would, a marked line without a match stopping it with the error.
// Answers nothing, with nothing changed or remembered, when the lines must be
// done one at a time (a count after the flags, "n", a "~" in the replacement).
[[nodiscard]] std::optional<Status> substituteMarked(Editor& e,
                                                     std::span<const std::uint64_t> marked,
                                                     std::string_view patternArg, bool keepFlags,
                                                     std::string_view flags,
                                                     const linePrinter& print = {});

// A substitution's report, "N substitutions on M lines", and that of the
// «n» flag, "N matches on M lines".
std::string substitutionReport(std::int64_t total, std::int64_t lines);
std::string matchReport(std::int64_t total, std::int64_t lines);

// ---- Global ----

// Runs one command line for a marked line; ex passes its interpreter, nested.
using lineRunner = std::function<Status(std::string_view commandLine)>;
// Runs the command on all the marked lines at once, when that ends exactly as
// running it line by line would; answers nothing when it cannot.
using markedRunner = std::function<std::optional<Status>(std::string_view command,
                                                         std::span<const std::uint64_t> marked)>;
[[nodiscard]] Status global(Editor& e, std::int64_t first, std::int64_t last, std::string_view argument,
                            bool inverted, const lineRunner& run, const markedRunner& runAll = {});

}  // namespace pembit

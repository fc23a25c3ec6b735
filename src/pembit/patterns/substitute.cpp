// The substitute command: its arguments and remembered parts, the
// replacement language, and the replacing itself, which builds every changed
// line before the buffer is touched and then changes it in one step.

#include <algorithm>
#include <cstring>
#include <limits>

#include "pembit/patterns/patterns.h"
#include "pembit/patterns/substitute_pieces.h"

namespace pembit {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string_view trimSpace(std::string_view s) {
  const std::size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

std::string utf8Of(char32_t c) {
  std::string s;
  appendUTF8(s, c);
  return s;
}

// Case changes of the replacement: a one-character change waiting for the
// next character produced, and a running one.
struct caseState {
  char oneShot = 0;  // 'u', 'l' or 0
  char running = 0;  // 'U', 'L' or 0
  bool active() const { return oneShot != 0 || running != 0; }
  char32_t apply(char32_t c) {
    char mode = running;
    if (oneShot != 0) {
      mode = oneShot;
      oneShot = 0;
    }
    if (mode == 'u' || mode == 'U') return upperOf(c);
    if (mode == 'l' || mode == 'L') return lowerOf(c);
    return c;
  }
};

// Appends text produced by the match, a group or an ordinary character,
// with the case changes in force.
void produce(std::string& out, std::string_view text, caseState& cs) {
  if (!cs.active()) {
    out += text;
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decodeRune(text, i);
    // A byte that is not UTF-8 cannot come from a line; pass it on as it is.
    if (d.rune == RuneError && d.len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      out += text[i];
    } else {
      appendUTF8(out, cs.apply(d.rune));
    }
    i += static_cast<std::size_t>(d.len);
  }
}

bool isASCII(std::string_view s) {
  unsigned char acc = 0;
  for (const char c : s) acc |= static_cast<unsigned char>(c);
  return acc < 0x80;
}

// A line from UTF-8 text, or nothing when it holds more characters than a
// line can. New lines come from one arena when there is one: a command that
// changes a million lines makes no allocation per line.
std::optional<Line> lineOf(LineArena* arena, std::string_view s) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (isASCII(s)) {
    if (s.size() > kMax) return std::nullopt;
    if (!arena) return Line::fromLatin1(s);
    return arena->make(1, s.size(), [&](unsigned char* d) { std::memcpy(d, s.data(), s.size()); });
  }
  const std::u32string chars = fromUTF8(s);
  if (chars.size() > kMax) return std::nullopt;
  if (!arena) return Line(chars);
  char32_t widest = 0;
  for (const char32_t c : chars) widest = std::max(widest, c);
  const int width = widthFor(widest);
  return arena->make(width, chars.size(), [&](unsigned char* d) { storeChars(d, width, chars); });
}

}  // namespace

bool badDelim(char32_t c) {
  if (c == U'"' || c == U'\\' || c == U'|') return true;
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  return c == U' ' || (c >= U'\t' && c <= U'\r');
}

std::pair<std::string, std::string_view> splitRep(std::string_view text, char32_t delim) {
  const std::string d = utf8Of(delim);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, d.size(), d) == 0) return {std::move(out), text.substr(i + d.size())};
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text.compare(i + 1, d.size(), d) == 0) {
        out += d;
        i += 1 + d.size();
      } else {
        out.append(text, i, 2);
        i += 2;
      }
      continue;
    }
    out += text[i++];
  }
  return {std::move(out), {}};
}

std::string expandTilde(std::string_view rep, std::string_view previous) {
  std::string out;
  for (std::size_t i = 0; i < rep.size(); ++i) {
    if (rep[i] == '\\' && i + 1 < rep.size()) {
      out.append(rep, i, 2);
      ++i;
    } else if (rep[i] == '~') {
      out += previous;
    } else {
      out += rep[i];
    }
  }
  return out;
}

std::string expandRep(std::string_view rep, std::span<const re2::StringPiece> groups) {
  std::string out;
  caseState cs;
  auto group = [&](std::size_t k) {
    if (k < groups.size() && groups[k].data() != nullptr)
      produce(out, std::string_view(groups[k].data(), groups[k].size()), cs);
  };
  for (std::size_t i = 0; i < rep.size();) {
    const char c = rep[i];
    if (c == '&') {
      group(0);
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 == rep.size()) {
      const Decoded d = decodeRune(rep, i);
      produce(out, rep.substr(i, static_cast<std::size_t>(d.len)), cs);
      i += static_cast<std::size_t>(d.len);
      continue;
    }
    const char n = rep[i + 1];
    i += 2;
    switch (n) {
      case 'u':
      case 'l':
        cs.oneShot = n;
        break;
      case 'U':
      case 'L':
        cs.running = n;
        break;
      case 'e':
      case 'E':
        cs = caseState{};
        break;
      case 'n':
        out += '\0';
        break;
      case 'r':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      default:
        if (n >= '0' && n <= '9') {
          group(static_cast<std::size_t>(n - '0'));
        } else {
          // The escaped character itself, whole even when it is not ASCII.
          const Decoded d = decodeRune(rep, i - 1);
          produce(out, rep.substr(i - 1, static_cast<std::size_t>(d.len)), cs);
          i += static_cast<std::size_t>(d.len) - 1;
        }
    }
  }
  return out;
}

namespace {

// A substitution as its arguments ask for it, the remembered parts already
// taken in.
struct subRequest {
  std::string pat, rep;
  bool global = false, noError = false, countOnly = false, printIt = false;
  bool ignoreCase = false;
  bool counted = false;  // a count after the flags chose the lines
  std::int64_t first = 0, last = 0;
};

// Whether the replacement as typed holds a "~", which each run expands with
// the replacement of the run before.
bool hasTilde(std::string_view rep) {
  for (std::size_t i = 0; i < rep.size(); ++i) {
    if (rep[i] == '\\')
      ++i;
    else if (rep[i] == '~')
      return true;
  }
  return false;
}

// Reads the arguments, remembering the pattern, replacement and flags as the
// command does even when it then fails.
Result<subRequest> readRequest(Editor& e, std::int64_t first, std::int64_t last, std::string_view patternArg,
                               bool keepFlags, std::string_view flags, bool* tilde = nullptr) {
  subRequest q;
  std::string flagText;
  const bool fresh = !patternArg.empty();
  if (fresh) {
    const Decoded d = decodeRune(patternArg, 0);
    if (badDelim(d.rune)) return fail("E146: Regular expressions can't be delimited by letters");
    auto [p, afterPat] = splitRep(patternArg.substr(static_cast<std::size_t>(d.len)), d.rune);
    auto [r, afterRep] = splitRep(afterPat, d.rune);
    if (p.empty()) p = e.ses.lastSearch;
    if (p.empty()) return fail("E35: No previous regular expression");
    if (tilde) *tilde = hasTilde(r);
    q.pat = std::move(p);
    q.rep = expandTilde(r, e.ses.lastRep);
    e.ses.lastSearch = q.pat;
    e.ses.lastSubPat = q.pat;
    e.ses.lastRep = q.rep;
    flagText = afterRep;
  } else {
    if (e.ses.lastSubPat.empty()) return fail("E35: No previous regular expression");
    q.pat = e.ses.lastSubPat;
    q.rep = e.ses.lastRep;
    flagText = keepFlags ? e.ses.lastSubFlags + std::string(flags) : std::string(flags);
  }

  std::string_view ft = trimSpace(flagText);
  std::string expanded;
  if (!ft.empty() && ft[0] == '&') {
    expanded = e.ses.lastSubFlags + std::string(ft.substr(1));
    ft = expanded;
  }
  q.ignoreCase = e.ses.opt.ignoreCase;
  std::size_t k = 0;
  for (; k < ft.size() && std::string_view("gceinIrp#l").find(ft[k]) != std::string_view::npos;
       ++k) {
    switch (ft[k]) {
      case 'g':
        q.global = !q.global;
        break;
      case 'c':
        return fail("E474: Invalid argument: Pembit has no :s///c");
      case 'e':
        q.noError = true;
        break;
      case 'i':
        q.ignoreCase = true;
        break;
      case 'I':
        q.ignoreCase = false;
        break;
      case 'n':
        q.countOnly = true;
        break;
      case 'r':
        break;
      default:
        q.printIt = true;
        break;
    }
  }
  if (fresh) e.ses.lastSubFlags = std::string(ft.substr(0, k));
  q.first = first;
  q.last = last;
  if (const std::string_view rest = trimSpace(ft.substr(k)); !rest.empty()) {
    std::int64_t n = 0;
    bool digits = true;
    for (const char c : rest) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = std::min(n * 10 + (c - '0'), e.lineCount() + 1);
    }
    if (!digits || n < 1) return fail("E488: Trailing characters: " + std::string(rest));
    q.counted = true;
    q.first = last;
    q.last = std::min(last + n - 1, e.lineCount());
  }
  return q;
}

std::string plural(std::int64_t n, const char* s) {
  return n == 1 ? std::string() : std::string(s);
}

}  // namespace

std::string substitutionReport(std::int64_t total, std::int64_t lines) {
  return std::to_string(total) + " substitutions on " + std::to_string(lines) + " line" +
         plural(lines, "s");
}

std::string matchReport(std::int64_t total, std::int64_t lines) {
  return std::to_string(total) + " match" + plural(total, "es") + " on " + std::to_string(lines) + " line" +
         plural(lines, "s");
}

namespace {

// Below this many lines the new lines are allocated one by one: an arena
// block would outlive the command for the sake of a line or two (a global
// running the command once per line would keep a block per line).
constexpr std::int64_t kArenaLines = 32;

// Substitutes over lines from..last (1-based), or, with `marked`, over the
// lines with those identities only (in buffer order), each as a substitution
// of its own line would: a marked line without a match ends the run with the
// error, what was done before it kept.
Status apply(Editor& e, const subRequest& q, std::span<const std::uint64_t> marked,
             const linePrinter& print) {
  auto compiled = compilePattern(q.pat, q.ignoreCase);
  if (!compiled) return std::unexpected(compiled.error());
  const re2::RE2& re = *compiled->re;
  const auto nsub = static_cast<std::size_t>(1 + re.NumberOfCapturingGroups());
  const bool eachLine = !marked.empty();

  std::int64_t from = std::max(q.first, std::int64_t{1}) - 1, last = q.last;
  if (eachLine) {
    const auto at = e.findLine(marked.front());
    if (!at) return fail("E486: Pattern not found: " + q.pat);
    from = *at;
    last = e.lineCount();
  }
  std::int64_t total = 0, matchedLines = 0;
  // The changed stretch is built as the lines are read: changed lines keep
  // their identity in their first part (split-off parts get new ones), and
  // unchanged lines wait in `pending` until a later change shows they lie
  // inside the stretch.
  Lines::Builder stretch;
  std::vector<LineEntry> pending;
  std::int64_t lo = -1, hi = -1, added = 0;
  std::optional<LineArena> arena;
  if (eachLine || last - from >= kArenaLines)
    // Blocks sized to the range, so that one changed line does not hold a large block.
    arena.emplace(static_cast<std::size_t>(
                      std::clamp(eachLine ? static_cast<std::int64_t>(marked.size()) : last - from, std::int64_t{1},
                                 std::int64_t{1} << 14)) *
                  128);
  std::vector<re2::StringPiece> found;  // nsub pieces per match
  LineText t;
  std::string built;
  std::size_t next = 0;    // the next marked line
  std::optional<Error> failed;
  std::int64_t failedRow = 0;
  std::int64_t restRow = -1;  // where a last marked line left unchanged ("e") leaves the cursor
  if (from < last) {
    auto it = e.lines().iteratorAt(static_cast<std::size_t>(from));
    for (std::int64_t row = from; row < last; ++row, ++it) {
      // Nothing is changed yet: giving up leaves the text as it was.
      if (e.stopping()) return stopped();
      if (eachLine) {
        if (next == marked.size()) break;
        if (it->id != marked[next]) {
          if (lo >= 0) pending.push_back(*it);
          continue;
        }
        ++next;
      }
      // A long line is done in pieces, with the request to give up looked
      // at as it goes; a short one whole.
      std::optional<piecesResult> inPieces;
      std::string_view text;
      std::size_t used = 0;
      if (it->text.size() >= kSubstituteInPieces) {
        inPieces = substituteInPieces(re, it->text, q.rep, q.global, !q.countOnly,
                                      [&] { return e.stopping(); });
        if (inPieces->stopped) return stopped();
        used = inPieces->used;
      } else {
        t.assign(it->text);
        text = t.text();
        found.clear();
        forEachMatch(re, text, [&](std::span<const re2::StringPiece> g) {
          found.insert(found.end(), g.begin(), g.end());
          return q.global;
        });
        used = found.size() / nsub;
        if (used > 1 && q.global) {
          const re2::StringPiece& lastMatch = found[(used - 1) * nsub];
          if (lastMatch.empty() && lastMatch.data() == text.data() + text.size()) --used;
        }
      }
      if (used == 0) {
        if (eachLine && !q.noError) {
          failed = Error{"E486: Pattern not found: " + q.pat};
          failedRow = row;
          break;
        }
        if (lo >= 0 && !q.countOnly) pending.push_back(*it);
        restRow = row + added;
        continue;
      }
      restRow = -1;
      total += static_cast<std::int64_t>(used);
      ++matchedLines;
      if (q.countOnly) continue;
      if (inPieces) {
        if (inPieces->tooLong) return fail("E341: Line too long after substitution");
        if (lo < 0) lo = row;
        for (LineEntry& p : pending) stretch.push_back(std::move(p));
        pending.clear();
        for (std::size_t k = 0; k < inPieces->lines.size(); ++k) {
          const std::uint64_t id = k == 0 ? it->id : e.doc().buf.freshID();
          added += k > 0;
          stretch.push_back(LineEntry{std::move(inPieces->lines[k]), id});
        }
        hi = row + 1;
        continue;
      }
      built.clear();
      std::size_t at = 0;
      for (std::size_t m = 0; m < used; ++m) {
        const std::span<const re2::StringPiece> g(found.data() + m * nsub, nsub);
        const auto start = static_cast<std::size_t>(g[0].data() - text.data());
        built.append(text, at, start - at);
        built += expandRep(q.rep, g);
        at = start + g[0].size();
      }
      built.append(text, at);
      if (lo < 0) lo = row;
      for (LineEntry& p : pending) stretch.push_back(std::move(p));
      pending.clear();
      std::string_view rest = built;
      for (std::uint64_t id = it->id;; id = e.doc().buf.freshID(), ++added) {
        const std::size_t nl = rest.find('\n');
        auto l = lineOf(arena ? &*arena : nullptr, rest.substr(0, nl));
        if (!l) return fail("E341: Line too long after substitution");
        stretch.push_back(LineEntry{std::move(*l), id});
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
      hi = row + 1;
    }
  }
  if (eachLine && !failed && next < marked.size())
    // Not found in order below the first: cannot happen for lines marked
    // before any change, and nothing has been changed.
    return fail("E486: Pattern not found: " + q.pat);

  if (total == 0 && !failed) {
    if (eachLine && restRow >= 0) e.view.cur = {restRow, 0};
    if (q.noError) return {};
    return fail("E486: Pattern not found: " + q.pat);
  }
  reportSum& sums = e.ses.sums;
  if (q.countOnly) {
    if (sums.summing) {
      sums.matches += total;
      sums.matchedLines += matchedLines;
    } else {
      e.setMsg(matchReport(total, matchedLines));
    }
    return {};
  }

  if (lo >= 0) {
    const std::int64_t lastChanged = hi - 1 + added;
    // The text before the change comes back with the cursor on the first
    // line changed, where a run line by line would have stood.
    if (eachLine) e.view.cur = {lo, 0};
    e.replaceStretch(lo, hi, std::move(stretch).finish());
    e.view.cur = {lastChanged, firstNonBlank(e.line(lastChanged))};
    if (sums.summing) {
      sums.substitutions += total;
      sums.substitutedLines += matchedLines;
    } else if (total > 2) {
      e.setMsg(substitutionReport(total, matchedLines));
    }
    if (q.printIt) e.setMsg(print ? print(e, lastChanged) : toUTF8(e.line(lastChanged)));
    if (eachLine && restRow >= 0) e.view.cur = {restRow, 0};
  }
  if (failed) {
    e.view.cur = {failedRow + added, 0};
    return std::unexpected(std::move(*failed));
  }
  return {};
}

}  // namespace

Status substitute(Editor& e, std::int64_t first, std::int64_t last, int count, std::string_view patternArg,
                  bool keepFlags, std::string_view flags, const linePrinter& print) {
  (void)count;
  auto q = readRequest(e, first, last, patternArg, keepFlags, flags);
  if (!q) return std::unexpected(q.error());
  return apply(e, *q, {}, print);
}

std::optional<Status> substituteMarked(Editor& e, std::span<const std::uint64_t> marked,
                                       std::string_view patternArg, bool keepFlags,
                                       std::string_view flags, const linePrinter& print) {
  if (marked.empty()) return std::nullopt;
  // Where the first run line by line would stand, for an error in the arguments.
  if (const auto row = e.findLine(marked.front())) e.view.cur = {*row, 0};
  // What the arguments remember, to be put back when the lines are left to
  // be done one at a time.
  const std::string search = e.ses.lastSearch, subPat = e.ses.lastSubPat, rep = e.ses.lastRep,
                    subFlags = e.ses.lastSubFlags;
  bool tilde = false;
  auto q = readRequest(e, 1, 1, patternArg, keepFlags, flags, &tilde);
  if (!q) return Status(std::unexpected(q.error()));
  // A count reaches past the marked line; "n" reports each line by itself;
  // "~" grows the replacement at each line.
  if (q->counted || q->countOnly || tilde) {
    e.ses.lastSearch = search;
    e.ses.lastSubPat = subPat;
    e.ses.lastRep = rep;
    e.ses.lastSubFlags = subFlags;
    return std::nullopt;
  }
  return apply(e, *q, marked, print);
}

}  // namespace pembit

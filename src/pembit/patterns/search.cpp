// Compiling patterns, matches in one line, and the search over the buffer.
#include <algorithm>

#include "pembit/patterns/patterns.h"
#include "pembit/text/text.h"

namespace pembit {

Result<Pattern> compilePattern(std::string_view pattern, bool ignoreCase) {
  re2::RE2::Options o;
  o.set_log_errors(false);
  // A line can hold a line feed (typed with Ctrl-V Ctrl-J): "." matches it too.
  o.set_dot_nl(true);
  // Case folding is left to translatePattern rather than to the engine's options, and an error
  // quotes the pattern as given, not its translated form.
  auto re = std::make_shared<const re2::RE2>(translatePattern(fromUTF8(pattern), ignoreCase), o);
  if (!re->ok()) return fail("E383: Invalid search string: " + std::string(pattern));
  return Pattern{std::move(re)};
}

// For a pure-ASCII line text_ points into the line's own storage, so the line must outlive this
// object; otherwise it points into owned_. Either way the next assign invalidates earlier views.
void LineText::assign(const Line& l) {
  starts_.clear();
  if (const std::string_view narrow = l.narrow(); narrow.size() == l.size() && allASCII(narrow)) {
    text_ = narrow;
    return;
  }
  owned_.clear();
  starts_.reserve(l.size() + 1);
  for (const char32_t c : l) {
    starts_.push_back(static_cast<std::uint32_t>(owned_.size()));
    appendUTF8(owned_, c);
  }
  // One extra entry marks the end, so that column() can map the end of the text. For "aéb" the
  // starts are 0, 1, 3, 4: byte 3 gives column 2 and byte 4 gives column 3.
  starts_.push_back(static_cast<std::uint32_t>(owned_.size()));
  text_ = owned_;
}

std::int64_t LineText::column(std::size_t offset) const {
  if (starts_.empty()) return static_cast<std::int64_t>(offset);
  return std::lower_bound(starts_.begin(), starts_.end(), offset) - starts_.begin();
}

// The pieces point into `text`, and their array is reused for the next match, so a callback that
// keeps them must copy them and keep the text alive. For "b*" on "abc" the reported matches are
// 0-0, 1-2 and 3-3; the empty one at 2 is dropped because the previous match ended there.
void forEachMatch(const re2::RE2& re, std::string_view text,
                  const std::function<bool(std::span<const re2::StringPiece>)>& each, int pieces) {
  const int nsub = pieces > 0 ? pieces : 1 + re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(nsub));
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t at = 0;
  std::ptrdiff_t prevEnd = -1;
  // Equality lets an empty match at the end, or on an empty line, be found; the step of one taken
  // there then ends the loop.
  while (at <= text.size()) {
    if (!re.Match(whole, at, text.size(), re2::RE2::UNANCHORED, groups.data(), nsub)) break;
    const auto start = groups[0].data() - text.data();
    const auto end = start + static_cast<std::ptrdiff_t>(groups[0].size());
    bool accept = true;
    if (static_cast<std::size_t>(end) == at) {
      // An empty match: never one right after the previous match; the next
      // try starts one character on.
      if (start == prevEnd) accept = false;
      std::size_t step = 1;
      if (at < text.size()) {
        const auto b = static_cast<unsigned char>(text[at]);
        // The lead byte gives the character's length, so the next try does not start inside a
        // character.
        step = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      }
      at += step;
    } else {
      at = static_cast<std::size_t>(end);
    }
    prevEnd = end;
    if (accept && !each(groups)) return;
  }
}

std::vector<colMatch> matchesIn(const Pattern& p, const Line& l) {
  std::vector<colMatch> out;
  const LineText t(l);
  // Only the whole match is wanted: asking for no groups lets the engine use
  // its fastest way to find both ends.
  forEachMatch(
      *p.re, t.text(),
      [&](std::span<const re2::StringPiece> g) {
        const auto start = static_cast<std::size_t>(g[0].data() - t.text().data());
        out.push_back({t.column(start), t.column(start + g[0].size())});
        return true;
      },
      1);
  return out;
}

bool matchesAnywhere(const Pattern& p, const Line& l) {
  const LineText t(l);
  return p.re->Match(re2::StringPiece(t.text().data(), t.text().size()), 0, t.text().size(),
                     re2::RE2::UNANCHORED, nullptr, 0);
}

namespace {

// An empty match at the very end of a non-empty line stands on its last character.
std::int64_t startOf(const colMatch& m, const Line& l) {
  // With "$" on "abc" the match 3-3 becomes column 2; on an empty line it stays 0.
  const auto len = static_cast<std::int64_t>(l.size());
  return (m.start == m.end && m.start == len && len > 0) ? m.start - 1 : m.start;
}

// The count-th match from `from`, each line's matches found once: a walk
// that goes once around the text knows how many matches there are, and a
// count beyond them goes around again for the remainder only. So a count
// costs the lines up to its match, at most twice the text.
searchHit countedSearch(const Editor& e, const Pattern& p, pos from, bool backward,
                        std::int64_t count) {
  const std::int64_t n = e.lineCount();
  for (int round = 0; round < 2; ++round) {
    std::int64_t found = 0;
    bool wrapped = false;
    const Lines& text = e.lines();
    auto it = text.iteratorAt(static_cast<std::size_t>(from.line));
    for (std::int64_t i = 0; i <= n; ++i) {
      if (e.stopping()) return {};
      const std::int64_t r = backward ? ((from.line - i) % n + n) % n : (from.line + i) % n;
      if (!backward && i > 0) {
        ++it;
        if (r == 0) it = text.begin();
      }
      const Line l = backward ? e.line(r) : it->text;
      if (!matchesAnywhere(p, l)) continue;
      const std::vector<colMatch> ms = matchesIn(p, l);
      const bool past = backward ? from.line - i < 0 : from.line + i >= n;
      for (std::size_t k = 0; k < ms.size(); ++k) {
        const std::int64_t s = startOf(ms[backward ? ms.size() - 1 - k : k], l);
        if (backward) {
          if ((i == 0 && s >= from.col) || (i == n && s < from.col)) continue;
        } else if ((i == 0 && s <= from.col) || (i == n && s > from.col)) {
          continue;
        }
        wrapped = wrapped || past;
        if (++found == count) return {r, s, true, wrapped};
      }
    }
    if (found == 0) return {};
    count = (count - 1) % found + 1;
  }
  return {};
}

}  // namespace

searchHit searchFwd(const Editor& e, const Pattern& p, pos from) {
  const std::int64_t n = e.lineCount();
  const Lines& text = e.lines();
  auto it = text.iteratorAt(static_cast<std::size_t>(from.line));
  // The starting line is visited twice: first for matches past the cursor, and at i == n for those
  // at or before it. A lone match under the cursor is thus found again, as a wrapped hit.
  for (std::int64_t i = 0; i <= n; ++i) {
    if (e.stopping()) return {};
    const std::int64_t r = (from.line + i) % n;
    if (i > 0) {
      ++it;
      if (r == 0) it = text.begin();
    }
    const Line& l = it->text;
    if (!matchesAnywhere(p, l)) continue;
    for (const colMatch& m : matchesIn(p, l)) {
      const std::int64_t s = startOf(m, l);
      if (i == 0 && s <= from.col) continue;
      if (i == n && s > from.col) continue;
      return {r, s, true, from.line + i >= n};
    }
  }
  return {};
}

searchHit searchBack(const Editor& e, const Pattern& p, pos from) {
  const std::int64_t n = e.lineCount();
  for (std::int64_t i = 0; i <= n; ++i) {
    if (e.stopping()) return {};
    // The remainder of a negative number is negative, hence the added n: from row 1 of 10, i = 3
    // gives -2, then 8.
    const std::int64_t r = ((from.line - i) % n + n) % n;
    const Line l = e.line(r);
    if (!matchesAnywhere(p, l)) continue;
    const std::vector<colMatch> ms = matchesIn(p, l);
    for (auto m = ms.rbegin(); m != ms.rend(); ++m) {
      const std::int64_t s = startOf(*m, l);
      if (i == 0 && s >= from.col) continue;
      if (i == n && s < from.col) continue;
      return {r, s, true, from.line - i < 0};
    }
  }
  return {};
}

std::optional<pos> search(Editor& e, std::string_view pattern, bool backward, std::int64_t count) {
  if (pattern.empty()) {
    e.setMsg("E35: No previous regular expression", true);
    return std::nullopt;
  }
  auto p = compilePattern(pattern, e.ses.opt.ignoreCase);
  if (!p) {
    e.setMsg(p.error().message, true);
    return std::nullopt;
  }
  const std::string notFound = "E486: Pattern not found: " + std::string(pattern);
  // A search over a huge text may take long: Ctrl-C gives it up.
  const auto watch = e.watchKeys();
  count = std::max(count, std::int64_t{1});
  searchHit h;
  if (count > 1) {
    h = countedSearch(e, *p, e.view.cur, backward, count);
  } else {
    h = backward ? searchBack(e, *p, e.view.cur) : searchFwd(e, *p, e.view.cur);
  }
  if (!h.found) {
    e.setMsg(e.stopping() ? stopped().error().message : notFound, true);
    return std::nullopt;
  }
  const pos at{h.line, h.col};
  const bool wrapped = h.wrapped;
  if (wrapped)
    e.setMsg(backward ? "search hit TOP, continuing at BOTTOM"
                      : "search hit BOTTOM, continuing at TOP");
  return at;
}

}  // namespace pembit

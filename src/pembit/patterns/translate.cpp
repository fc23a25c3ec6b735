/*
 * Rewrites a vi pattern as RE2 text in one left-to-right pass. translatePattern carries two flags
 * from element to element, because the same character is an operator or plain text depending on
 * what came before it. Bracket expressions are cut out by bracketEnd and rewritten by bracket;
 * both ask classEnd where a "[:name:]" ends, so they agree on its extent. A misplaced star, an
 * unclosed "[" or a trailing backslash becomes literal text rather than an error.
 */
#include "pembit/patterns/translate.h"

#include <array>

#include "corvane/screen/utf8.h"

namespace pembit {

namespace {

constexpr std::u32string_view kSpecial = U"\\.+*?()|[]{}^$";

// Only the listed characters get a backslash: one before a letter could make an operator of it, as
// "\b" is a word boundary.
void literal(std::string& out, char32_t c) {
  if (kSpecial.find(c) != std::u32string_view::npos) out += '\\';
  corvane::screen::appendUTF8(out, c);
}

// "[:" at i opens a class when a ":]" follows somewhere after it; the index
// just past that ":]", or npos.
std::size_t classEnd(std::u32string_view p, std::size_t i) {
  if (i + 1 >= p.size() || p[i] != U'[' || p[i + 1] != U':') return std::u32string_view::npos;
  // The search starts past "[:" so that its colon cannot serve as the closing one too: "[:]" opens
  // no class.
  const std::size_t close = p.find(U":]", i + 2);
  return close == std::u32string_view::npos ? close : close + 2;
}

constexpr std::array<std::u32string_view, 12> kClasses = {U"alnum", U"alpha", U"blank", U"cntrl",
                                                          U"digit", U"graph", U"lower", U"print",
                                                          U"punct", U"space", U"upper", U"xdigit"};

bool knownClass(std::u32string_view name) {
  for (std::u32string_view c : kClasses)
    if (c == name) return true;
  return false;
}

}  // namespace

std::int64_t bracketEnd(std::u32string_view p, std::int64_t i) {
  auto j = static_cast<std::size_t>(i) + 1;
  if (j < p.size() && p[j] == U'^') ++j;
  // A "]" in first place, also after "^", is a member: "[]a]" closes at index 3, so the list cut
  // out is never empty.
  if (j < p.size() && p[j] == U']') ++j;
  while (j < p.size()) {
    // A class is stepped over whole, or its own "]" would end the list: "[[:alpha:]]" closes at
    // 10, not 9.
    if (const std::size_t end = classEnd(p, j); end != std::u32string_view::npos) {
      j = end;
      continue;
    }
    if (p[j] == U']') return static_cast<std::int64_t>(j);
    ++j;
  }
  return -1;
}

std::string bracket(std::u32string_view list) {
  std::string out = "[";
  std::size_t i = 0;
  if (!list.empty() && list[0] == U'^') {
    out += '^';
    i = 1;
  }
  while (i < list.size()) {
    const char32_t c = list[i];
    if (c == U'[' && i + 1 < list.size() && list[i + 1] == U':') {
      const std::size_t end = classEnd(list, i);
      // An unknown name falls apart into plain members: "[:foo:]" comes out as "[\[:foo:\]]".
      if (end != std::u32string_view::npos && knownClass(list.substr(i + 2, end - 2 - (i + 2)))) {
        for (std::size_t k = i; k < end; ++k) corvane::screen::appendUTF8(out, list[k]);
        i = end;
        continue;
      }
      out += "\\[";
      ++i;
      continue;
    }
    // A backslash is an ordinary member in the vi list but an escape to the engine, so "\d" here
    // becomes "\\d".
    if (c == U'[' || c == U'\\' || c == U']') out += '\\';
    corvane::screen::appendUTF8(out, c);
    ++i;
  }
  out += ']';
  return out;
}

std::string translatePattern(std::u32string_view p, bool ignoreCase) {
  std::string out;
  out.reserve(p.size() + 8);
  // atStart: a "^" here would be an anchor. afterAtom: the text just written can be repeated.
  bool atStart = true, afterAtom = false;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n;) {
    const char32_t c = p[i];
    // Most elements are atoms.
    bool nextStart = false, nextAtom = true;
    if (c == U'^') {
      // Both flags stay as they were, so a star after the anchor is literal: "^*" gives "^\*".
      if (atStart) {
        out += '^';
        ++i;
        continue;
      }
      literal(out, c);
      ++i;
    } else if (c == U'$') {
      // An anchor only at the end of the pattern, a group or an alternative: "a$\|b" gives "a$|b",
      // but "a$b" gives "a\$b".
      const bool end =
          i + 1 == n || (i + 2 < n && p[i + 1] == U'\\' && (p[i + 2] == U')' || p[i + 2] == U'|'));
      if (end) {
        out += '$';
        nextAtom = false;
      } else {
        literal(out, c);
      }
      ++i;
    } else if (c == U'*') {
      // A repetition is no atom itself, so "a**" gives "a*\*".
      if (afterAtom) {
        out += '*';
        nextAtom = false;
      } else {
        literal(out, c);
      }
      ++i;
    } else if (c == U'.') {
      out += '.';
      ++i;
    } else if (c == U'[') {
      const std::int64_t close = bracketEnd(p, static_cast<std::int64_t>(i));
      if (close < 0) {
        literal(out, c);
        ++i;
      } else {
        out += bracket(p.substr(i + 1, static_cast<std::size_t>(close) - i - 1));
        i = static_cast<std::size_t>(close) + 1;
      }
    } else if (c != U'\\') {
      literal(out, c);
      ++i;
    } else if (i + 1 == n) {
      out += "\\\\";
      ++i;
    } else {
      const char32_t d = p[i + 1];
      i += 2;
      switch (d) {
        case U'(':
          out += '(';
          nextStart = true;
          nextAtom = false;
          break;
        case U')':
          out += ')';
          break;
        case U'+':
        case U'=':
        case U'?':
          // After a star, "\?" must stay literal: a bare "?" there would make the star lazy.
          if (afterAtom) {
            out += d == U'+' ? '+' : '?';
            nextAtom = false;
          } else {
            literal(out, d);
          }
          break;
        case U'<':
        case U'>':
          out += "\\b";
          nextAtom = false;
          break;
        case U'|':
          out += '|';
          nextStart = true;
          nextAtom = false;
          break;
        case U'c':
        case U'C':
          // Skips the flag update, so "a\c*" still repeats the "a". The last of these wins for the
          // whole pattern, wherever it stands.
          ignoreCase = d == U'c';
          continue;
        case U'd':
        case U'D':
        case U's':
        case U'S':
        case U'w':
        case U'W':
          out += '\\';
          out += static_cast<char>(d);
          break;
        case U't':
          out += "\\t";
          break;
        default:
          literal(out, d);
          break;
      }
    }
    atStart = nextStart;
    afterAtom = nextAtom;
  }
  if (ignoreCase) out.insert(0, "(?i)");
  return out;
}

}  // namespace pembit

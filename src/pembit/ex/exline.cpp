// The command line: the entry points, the front of the interpreter up to the
// command name, and the address and range grammar.
#include <cstdint>
#include <limits>

#include "pembit/ex/command_split.h"
#include "pembit/ex/ex.h"
#include "pembit/patterns/patterns.h"
#include "pembit/shell/key_pump.h"

namespace pembit {

namespace {

// A command line passes through `Ex` or `ex` to `exLine`, which splits it at bars and hands the
// pieces one by one to `exOne`. That reads a range, finds the command's handler, checks what
// start-up files may do and runs the handler with the remaining text. `parseRange` loops over
// `parseAddressFrom`, and both consume text by returning the unread rest. Addresses count lines
// from 1 while the cursor counts from 0, so conversions add or subtract one. Errors travel back as
// values, and the first one ends the line.
constexpr std::string_view kBlanks = " \t";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view skipBlanks(std::string_view s) {
  const std::size_t at = s.find_first_not_of(kBlanks);
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// A run of decimal digits at the start of s; false when it does not fit.
bool readNumber(std::string_view& s, std::int64_t& value) {
  // The result goes through a local, so on failure neither `s` nor `value` has changed. With no
  // digit at the front it succeeds with 0, so callers test `isDigit` first. For "12x" it gives 12
  // and leaves "x".
  std::int64_t v = 0;
  std::size_t i = 0;
  // long is 32 bits on Windows: a number must fit the type it goes to.
  for (; i < s.size() && isDigit(s[i]); ++i)
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, s[i] - '0', &v) ||
        v > std::numeric_limits<std::int64_t>::max())
      return false;
  value = static_cast<std::int64_t>(v);
  s.remove_prefix(i);
  return true;
}

auto invalidRange() {
  return exError("E16: Invalid range");
}

// Start-up commands cannot end the editor before it starts; those of the
// current folder's .exrc cannot start a command or read more commands, nor
// write a file (a cloned project's file could fill ~/.bashrc). The shell
// commands and «:source» refuse on their own too; here a line such as
// «:w !cmd» is refused before anything of it runs.
Status allowedNow(const Editor& e, std::string_view name, std::string_view arg) {
  if (e.ses.startingUp && (name == "quit" || name == "wq" || name == "xit" || name == "exit"))
    return exError("E12: A start-up file cannot end the editor");
  if (!e.ses.restricted) return {};
  const bool shellArg = name == "read" && arg.starts_with('!');
  if (shellArg || name == "write" || name == "wnext" || name == "!" || name == "shell" || name == "source")
    return exError(std::string(Session::kRestricted));
  return {};
}

}  // namespace

// Takes one byte, not a decoded character, and unsigned so that the high range compares correctly.
// Digits are not name bytes, which is why "m5" splits into the name "m" and the argument "5".
bool isNameByte(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Latin-1 letters: the two ordinal indicators, micro, and the accented ranges.
  return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

void ExCommands::watchKeys(Editor& e, bool on) {
  if (on)
    startWatch(e);
  else
    finishPump(e);
}

// Hands an error back to the caller, unlike `ex`, which turns it into the editor's message. On an
// error, lines already collected in `out` are dropped.
Status Ex(Editor& e, std::string_view line) {
  Output out;
  Status st;
  {
    // The inner braces end the life of `watch` before any message is set.
    const auto watch = e.watchKeys();
    st = exLine(e, line, out, false);
  }
  if (!st) return st;
  // Without output the current message stays, so one set by the command itself, such as the report
  // of a write, is not wiped.
  if (!out.empty()) {
    std::string joined;
    for (const std::string& l : out) {
      if (!joined.empty()) joined += ' ';
      joined += l;
    }
    e.setMsg(std::move(joined));
  }
  return {};
}

void ex(Editor& e, std::string_view line) {
  Output out;
  Status st;
  {
    const auto watch = e.watchKeys();
    st = exLine(e, line, out, false);
  }
  if (!st) {
    e.setMsg(st.error().message, true);
    return;
  }
  show(e, out);
}

Status exLine(Editor& e, std::string_view line, Output& out, bool nested) {
  if (line.find('|') == std::string_view::npos) return exOne(e, line, out, nested);
  // Commands before a failing one stay done; those after it do not run.
  for (const std::string& command : splitCommands(line))
    if (auto st = exOne(e, command, out, nested); !st) return st;
  return {};
}

Status exOne(Editor& e, std::string_view line, Output& out, bool nested) {
  // Counts every piece between bars, even a blank one or a comment. `write` relies on this: a
  // forced write refused for want of a backup at count 7 is accepted as repeated only at count 8.
  // Nested commands leave the count alone.
  if (!nested) ++e.ses.exLines;
  const std::string_view whole = line;
  std::string_view s = line;
  const std::size_t lead = s.find_first_not_of(" \t:");
  if (lead == std::string_view::npos || s[lead] == '"') return {};
  s.remove_prefix(lead);

  auto range = parseRange(e, s);
  if (!range) return std::unexpected(range.error());
  s = skipBlanks(range->rest);
  std::int64_t first = range->first, last = range->last;
  const int count = range->count;

  if (s.empty()) {
    if (count == 0) return {};
    // Must come before the cursor moves, since it records where the jump started.
    e.doc().prevMark = mark{e.doc().buf.id(e.view.cur.line), e.view.cur.col};
    const std::int64_t to = std::min(std::max(last, std::int64_t{1}), e.lineCount()) - 1;
    e.view.cur = {to, firstNonBlank(e.line(to))};
    e.view.jumped = true;
    return {};
  }

  exHandler run = nullptr;
  std::string_view name;
  std::size_t nameLen = 1;
  if (kSymbolCommands.find(s[0]) != std::string_view::npos) {
    run = symbolCommand(s[0]);
    name = s.substr(0, 1);
  } else {
    nameLen = 0;
    while (nameLen < s.size() && isNameByte(static_cast<unsigned char>(s[nameLen]))) ++nameLen;
    if (nameLen == 0) return exError("E492: Not an editor command: " + std::string(whole));
    const std::string_view typed = s.substr(0, nameLen);
    if (const exCommandDef* def = lookupCommand(typed)) {
      run = def->run;
      // The table's full name replaces the typed abbreviation; `allowedNow` and the comparisons
      // below match full names only.
      name = def->name;
    } else if (nameLen == 2 && typed[0] == 'k') {
      // «ka»: the mark command with its letter written straight after it.
      const exCommandDef* k = lookupCommand("k");
      run = k->run;
      name = k->name;
      // Leaves the letter in `rest`, so "ka" runs as "k" with the argument "a". A two-letter
      // command found in the table wins over this reading.
      nameLen = 1;
    } else {
      return exError("E492: Not an editor command: " + std::string(trimSpace(whole)));
    }
  }
  std::string_view rest = s.substr(nameLen);

  bool forced = false;
  // For these three the "!" belongs to the argument, so the handler of "g!/x/" receives "!/x/".
  if (!rest.empty() && rest[0] == '!' && name != "global" && name != "vglobal" && name != "!") {
    forced = true;
    rest.remove_prefix(1);
  }
  rest = skipBlanks(rest);
  if (auto st = allowedNow(e, name, rest); !st) return st;
  // These two keep address 0, which for "read" means above the first line; for others it becomes
  // 1.
  if (name != "read" && name != "=") {
    first = std::max(first, std::int64_t{1});
    last = std::max(last, std::int64_t{1});
  }
  exCmd cmd{name, first, last, count, rest, forced, nested, out};
  return run(e, cmd);
}

Result<exRange> parseRange(Editor& e, std::string_view text) {
  const std::int64_t n = e.lineCount();
  if (!text.empty() && text[0] == '%') return exRange{1, n, 2, text.substr(1)};

  std::int64_t base = e.view.cur.line + 1;
  std::int64_t prev = 0, latest = 0;
  int read = 0;
  for (;;) {
    text = skipBlanks(text);
    auto a = parseAddressFrom(e, text, base);
    if (!a) return std::unexpected(a.error());
    std::int64_t at = a->line;
    text = a->rest;
    // A negative line means no address was read. Before a separator it stands for the base line,
    // so ",5" runs from the current line to 5.
    if (at < 0) {
      if (text.empty() || (text[0] != ',' && text[0] != ';')) break;
      at = base;
    }
    prev = latest;
    latest = at;
    ++read;
    text = skipBlanks(text);
    if (!text.empty() && text[0] == ',') {
      text.remove_prefix(1);
    } else if (!text.empty() && text[0] == ';') {
      // After ";" later addresses count from this one: "5;+2" gives 5 to 7. The clamp keeps the
      // base on a real line even after 0.
      base = std::clamp(at, std::int64_t{1}, n);
      text.remove_prefix(1);
    } else {
      break;
    }
    // A separator with nothing after it adds no address.
    if (skipBlanks(text).empty()) break;
  }

  exRange r;
  r.rest = text;
  if (read == 0) {
    r.first = r.last = e.view.cur.line + 1;
  } else if (read == 1) {
    r.first = r.last = latest;
    r.count = 1;
  } else {
    // Only the last two addresses count, in either order: "1,9,4" gives 4 to 9. Earlier ones are
    // dropped without a check against the line count.
    r.first = std::min(prev, latest);
    r.last = std::max(prev, latest);
    r.count = 2;
  }
  if (r.last > n || r.first < 0) return invalidRange();
  return r;
}

Result<exAddress> parseAddress(Editor& e, std::string_view text) {
  return parseAddressFrom(e, skipBlanks(text), e.view.cur.line + 1);
}

// Returns line -1 with the text untouched when no address starts here, which is not an error. The
// upper end is not checked: "$+5" succeeds, and `parseRange` does the refusing.
Result<exAddress> parseAddressFrom(Editor& e, std::string_view text, std::int64_t base) {
  if (text.empty()) return exAddress{-1, text};
  std::int64_t at = 0;
  const char c = text[0];
  if (isDigit(c)) {
    if (!readNumber(text, at)) return invalidRange();
  } else if (c == '.') {
    at = base;
    text.remove_prefix(1);
  } else if (c == '$') {
    at = e.lineCount();
    text.remove_prefix(1);
  } else if (c == '\'') {
    const char m = text.size() > 1 ? text[1] : '\0';
    std::optional<std::int64_t> found;
    if (m >= 'a' && m <= 'z') {
      // Marks hold a line's id, not its number, so the present position is looked up on each use.
      if (auto it = e.doc().marks.find(static_cast<char32_t>(m)); it != e.doc().marks.end())
        found = e.findLine(it->second.id);
    } else if (m == '\'' || m == '`') {
      found = e.findLine(e.doc().prevMark.id);
    }
    if (!found) return exError("E20: Mark not set");
    at = *found + 1;
    text.remove_prefix(2);
  } else if (c == '+' || c == '-') {
    // The sign is not consumed here; the offset loop below reads it.
    at = base;
  } else if (c == '/' || c == '?') {
    auto [pat, rest] = splitDelim(text.substr(1), c);
    // An empty pattern, as in "//", reuses the last one. The new pattern is stored before it is
    // compiled, so it is remembered even if compiling fails.
    if (!pat.empty()) e.ses.lastSearch = pat;
    if (e.ses.lastSearch.empty()) return exError("E35: No previous regular expression");
    auto p = compilePattern(e.ses.lastSearch, e.ses.opt.ignoreCase);
    if (!p) return std::unexpected(p.error());
    // Start outside every match of the base line, so that it is tried last.
    const std::int64_t row = std::clamp(base - 1, std::int64_t{0}, e.lineCount() - 1);
    const searchHit h = c == '/' ? searchFwd(e, *p, {row, static_cast<std::int64_t>(e.line(row).size())})
                                 : searchBack(e, *p, {row, 0});
    if (!h.found) return exError("E486: Pattern not found: " + e.ses.lastSearch);
    at = h.line + 1;
    text = rest;
  } else {
    return exAddress{-1, text};
  }

  while (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const bool minus = text[0] == '-';
    text.remove_prefix(1);
    // A sign without a number counts as one, and offsets add up: "5++-3" gives 4.
    std::int64_t off = 1;
    if (!text.empty() && isDigit(text[0]) && !readNumber(text, off)) return invalidRange();
    if (minus ? __builtin_sub_overflow(at, off, &at) : __builtin_add_overflow(at, off, &at))
      return invalidRange();
  }
  // A negative result has to fail here, or "1-2" would come back as -1 and read as no address.
  if (at < 0) return invalidRange();
  return exAddress{at, text};
}

std::pair<std::string, std::string_view> splitDelim(std::string_view text, char d) {
  std::string field;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      // Only an escaped delimiter loses its backslash. Taking both characters at once also keeps a
      // doubled backslash from escaping what follows: with "/" as delimiter, "a\\/b" splits into
      // "a\\" and "b". Without a closing delimiter the whole text is the field.
      if (text[i + 1] != d) field += c;
      field += text[++i];
    } else if (c == d) {
      return {std::move(field), text.substr(i + 1)};
    } else {
      field += c;
    }
  }
  return {std::move(field), std::string_view()};
}

Result<regCount> regAndCount(Editor& e, std::int64_t first, std::int64_t last, int count, std::string_view arg) {
  // Register 0 stands for none named. An argument that starts with a digit is read as a count,
  // never as a register.
  regCount r{0, first, last, count};
  std::string_view countText = arg;
  if (!arg.empty() && !isDigit(arg[0])) {
    // The register name is one character, which may take several bytes.
    const Decoded d = decodeRune(arg, 0);
    r.reg = d.rune;
    countText = arg.substr(static_cast<std::size_t>(d.len));
    // `find_first_not_of` gives `npos` when only spaces are left; the minimum turns that into
    // removing them all.
    countText.remove_prefix(std::min(countText.find_first_not_of(' '), countText.size()));
  }
  if (!countText.empty()) {
    std::string_view digits = countText;
    std::int64_t n = 0;
    // The whole text must be one number of at least 1, so "3x" and "0" are refused.
    if (!isDigit(digits[0]) || !readNumber(digits, n) || !digits.empty() || n < 1)
      return exError("E488: Trailing characters: " + std::string(countText));
    r.first = last;
    r.last = n - 1 > e.lineCount() - last ? e.lineCount() : last + n - 1;
  }
  r.first = std::max(r.first, std::int64_t{1});
  return r;
}

}  // namespace pembit

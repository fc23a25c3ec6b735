// The commands that shape the keys: maps, abbreviations, and the ex lines a
// register holds («:@», «:*»).
#include <algorithm>

#include "pembit/core/key_names.h"
#include "pembit/ex/ex.h"

namespace pembit {

namespace {

constexpr std::string_view kBlanks = " \t";

// The lhs is the first word; the rhs everything after the blanks that follow
// it, to the end of the line ("|" included).
std::pair<std::string_view, std::string_view> sides(std::string_view arg) {
  const std::size_t end = std::min(arg.find_first_of(kBlanks), arg.size());
  std::string_view rest = arg.substr(end);
  rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
  return {arg.substr(0, end), rest};
}

void list(std::span<const keyMap> table, std::span<const Code> prefix, Output& out) {
  for (const keyMap& m : table) {
    if (!std::ranges::equal(std::span(m.lhs).first(std::min(m.lhs.size(), prefix.size())),
                            prefix) ||
        m.lhs.size() < prefix.size())
      continue;
    std::string line = keyNames(m.lhs);
    line.resize(std::max<std::size_t>(line.size() + 2, 16), ' ');
    out.push_back(line + keyNames(m.rhs));
  }
}

bool abbreviates(std::string_view word, std::string_view full, std::size_t shortest) {
  return word.size() >= shortest && full.starts_with(word);
}

// The refusal of a restricted session, naming what was refused.
std::string restrictedError(std::string_view what) {
  return std::string(Session::kRestricted) + ": " + std::string(what);
}

Status cmdMap(Editor& e, exCmd& c) {
  const MapMode mode = c.forced ? MapMode::insert : MapMode::normal;
  const auto [lhsText, rhsText] = sides(c.arg);
  std::vector<Code> lhs = parseKeys(lhsText);
  if (rhsText.empty()) {
    const std::size_t before = c.out.size();
    list(e.ses.maps.of(mode), lhs, c.out);
    if (c.out.size() == before) c.out.push_back("No mapping found");
    return {};
  }
  std::vector<Code> rhs = parseKeys(rhsText);
  if (e.ses.restricted && wouldRunShell(rhs, mode == MapMode::insert))
    return exError(restrictedError(c.arg));
  e.ses.maps.set(mode, std::move(lhs), std::move(rhs), e.ses.restricted);
  return {};
}

Status cmdUnmap(Editor& e, exCmd& c) {
  const MapMode mode = c.forced ? MapMode::insert : MapMode::normal;
  const std::string_view lhs = sides(c.arg).first;
  if (lhs.empty()) return exError("E474: Invalid argument");
  if (!e.ses.maps.remove(mode, parseKeys(lhs))) return exError("E31: No such mapping");
  return {};
}

Status cmdAbbreviate(Editor& e, exCmd& c) {
  const auto [lhsText, rhsText] = sides(c.arg);
  std::vector<Code> lhs = parseKeys(lhsText);
  if (rhsText.empty()) {
    const std::size_t before = c.out.size();
    list(e.ses.maps.abbrevs, lhs, c.out);
    if (c.out.size() == before) c.out.push_back("No abbreviation found");
    return {};
  }
  std::vector<Code> rhs = parseKeys(rhsText);
  if (e.ses.restricted && wouldRunShell(rhs, false))
    return exError(restrictedError(c.arg));
  e.ses.maps.abbreviate(std::move(lhs), std::move(rhs));
  return {};
}

Status cmdUnabbreviate(Editor& e, exCmd& c) {
  const std::string_view lhs = sides(c.arg).first;
  if (lhs.empty()) return exError("E474: Invalid argument");
  if (!e.ses.maps.unabbreviate(parseKeys(lhs))) return exError("E24: No such abbreviation");
  return {};
}

// Deep enough for any use; a register that runs itself stops here, well
// before the stack would.
constexpr int kMostRegisterLines = 100;

Status cmdRegisterLines(Editor& e, exCmd& c) {
  if (e.ses.restricted) return exError(restrictedError(c.name));
  std::string_view arg = c.arg;
  char32_t name = U'@';
  if (!arg.empty()) name = decodeRune(arg, 0).rune;
  Input& in = e.ses.input;
  if (name == U'@') {
    if (!in.lastMacro) return exError("E748: No previously used register");
    name = in.lastMacro;
  }
  const Registers::regValue r = e.getReg(name);
  if (!r.held) {
    std::string msg = "E353: Nothing in register ";
    appendUTF8(msg, name);
    return exError(std::move(msg));
  }
  if (in.exRegisterDepth >= kMostRegisterLines) return exError("E169: Command too recursive");
  in.lastMacro = name;
  ++in.exRegisterDepth;
  struct Out {
    int& depth;
    ~Out() { --depth; }
  } out{in.exRegisterDepth};
  if (c.count > 0) e.view.cur = {c.last - 1, firstNonBlank(e.line(c.last - 1))};
  std::string_view text = r.text;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (auto st = exLine(e, text.substr(0, end), c.out, c.nested); !st) return st;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return {};
}

}  // namespace

bool wouldRunShell(std::span<const Code> keys, bool atPrompt) {
  using corvane::screen::CodeCtrl;
  // "!" is the filter operator, «:!», «:r !», «:w !» and a filter's prompt;
  // "@" runs a register, which may hold anything.
  if (std::ranges::any_of(keys, [](Code k) { return k == U'!' || k == U'@'; })) return true;
  bool inLine = atPrompt;
  std::string word;
  auto shellWord = [&] {
    // Writes too: a project's file must not be able to overwrite the user's
    // files at a key press («:w! ~/.profile»).
    const bool runs =
        inLine && (abbreviates(word, "shell", 2) || abbreviates(word, "source", 2) ||
                   abbreviates(word, "write", 1) || abbreviates(word, "wq", 2) ||
                   abbreviates(word, "wnext", 2) || abbreviates(word, "xit", 1) ||
                   abbreviates(word, "exit", 3));
    word.clear();
    return runs;
  };
  for (const Code k : keys) {
    if (!inLine) {
      inLine = k == U':';
      continue;
    }
    if ((k >= U'a' && k <= U'z') || (k >= U'A' && k <= U'Z')) {
      word.push_back(static_cast<char>(k));
      continue;
    }
    // Any word of an ex line that names «:sh» or «:so», wherever it stands
    // (after a range, in «:g»): a pattern that holds one is refused too.
    if (shellWord() || k == U'*') return true;
    if (k == corvane::screen::CodeEnter || k == CodeCtrl + U'j' ||
        k == corvane::screen::CodeEscape || k == CodeCtrl + U'c')
      inLine = false;
  }
  return shellWord();
}

Status mapCommand(Editor& e, exCmd& c) {
  if (c.name == "map") return cmdMap(e, c);
  if (c.name == "unmap") return cmdUnmap(e, c);
  if (c.name == "abbreviate") return cmdAbbreviate(e, c);
  if (c.name == "unabbreviate") return cmdUnabbreviate(e, c);
  return cmdRegisterLines(e, c);
}

}  // namespace pembit

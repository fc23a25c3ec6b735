// «:help»: what the command tables say of each command and option, which
// are the one place a command is described.
#include <algorithm>

#include "pembit/core/key_names.h"
#include "pembit/ex/ex.h"
#include "pembit/vi/normal_table.h"

namespace pembit {

namespace {

using corvane::screen::CodeCtrl;

// The name column's width.
constexpr std::size_t kColumn = 25;

std::string row(std::string name, std::string_view desc) {
  name = "  " + name;
  // At least two blanks between the columns.
  name += std::string(name.size() + 1 < kColumn ? kColumn - name.size() : 2, ' ');
  name += desc;
  return name;
}

// A command as typed, with what may be left off in brackets: "co[py]".
std::string commandRow(const exCommandDef& d) {
  std::string name = ":" + std::string(d.shortest);
  if (d.name.size() > d.shortest.size()) name += "[" + std::string(d.name.substr(d.shortest.size())) + "]";
  if (const std::string_view a = argWord(d.arg); !a.empty()) name += " {" + std::string(a) + "}";
  return row(std::move(name), d.desc);
}

std::string optionRow(const optionDef& d) {
  std::string name = std::string(d.name);
  if (d.shortName != d.name) name += " (" + std::string(d.shortName) + ")";
  name += d.b ? " on/off" : d.n ? " =number" : " =text";
  return row(std::move(name), d.desc);
}

}  // namespace

std::string_view argWord(argKind k) {
  switch (k) {
    case argKind::none: return "";
    case argKind::fileName: return "file";
    case argKind::fileNames: return "files";
    case argKind::option: return "option";
    case argKind::pattern: return "pattern";
    case argKind::shellCommand: return "command";
    case argKind::reg: return "register";
    case argKind::regCount: return "register count";
    case argKind::count: return "count";
    case argKind::address: return "address";
    case argKind::mark: return "mark";
    case argKind::keys: return "keys";
    case argKind::topic: return "topic";
  }
  return "";
}

namespace {

// A key as help names it: "^F" for Ctrl with a character, "<PageDown>" for
// a named key, the character itself otherwise.
std::string keyShown(Code k) {
  if (k == corvane::screen::CodePasteStart) return "<Paste>";
  if (k >= CodeCtrl && k - CodeCtrl <= 0x7F) {
    const char c = static_cast<char>(k - CodeCtrl);
    return std::string("^") + static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  const Code one[] = {k};
  return keyNames(one);
}

// The normal-mode rows, the keys of a run of rows that say the same put
// together: "h <Left> <BS> ^H".
std::vector<std::string> normalRows(const std::vector<vi::keyHelp>& keys) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < keys.size();) {
    std::string names = keyShown(keys[i].key);
    std::size_t j = i + 1;
    for (; j < keys.size() && keys[j].desc == keys[i].desc; ++j) names += " " + keyShown(keys[j].key);
    out.push_back(row(std::move(names), keys[i].desc));
    i = j;
  }
  return out;
}

// The keys a topic names: "^F" is Ctrl-F, "<C-f>" and "<PageDown>" as a
// map writes them, anything else its characters.
std::vector<Code> topicKeys(std::string_view topic) {
  if (topic.size() == 2 && topic[0] == '^') {
    char c = topic[1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return {CodeCtrl + static_cast<unsigned char>(c)};
  }
  return parseKeys(topic);
}

void keyEntry(const std::vector<vi::keyHelp>& keys, Code k, Output& out) {
  for (const vi::keyHelp& h : keys)
    if (h.key == k) {
      out.push_back(row(keyShown(k), h.desc));
      return;
    }
}

bool hasKey(const std::vector<vi::keyHelp>& keys, Code k) {
  return std::any_of(keys.begin(), keys.end(), [&](const vi::keyHelp& h) { return h.key == k; });
}

}  // namespace

Status help(Editor& e, std::string_view topic, Output& out) {
  const std::vector<optionDef> options = optionDefs(e);
  const std::vector<vi::keyHelp> keys = vi::normalHelp();
  if (topic.empty()) {
    out.push_back("Ex commands (:help name for one)");
    for (const exCommandDef& d : exCommands()) out.push_back(commandRow(d));
    for (const exCommandDef& d : symbolCommands()) out.push_back(commandRow(d));
    out.push_back("");
    out.push_back("Normal-mode commands and motions (a count may come first)");
    const std::vector<std::string> rows = normalRows(keys);
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back("");
    out.push_back("Options (:set name, :set noname, :set name=value)");
    for (const optionDef& d : options) out.push_back(optionRow(d));
    return {};
  }
  const std::size_t before = out.size();
  // An ex command, by its name or an abbreviation, with or without the colon.
  std::string_view name = topic;
  if (name.size() > 1 && name.front() == ':') name.remove_prefix(1);
  if (name.size() == 1 && kSymbolCommands.find(name[0]) != std::string_view::npos) {
    for (const exCommandDef& d : symbolCommands())
      if (d.name == name) out.push_back(commandRow(d));
  } else if (std::all_of(name.begin(), name.end(), [](char c) { return isNameByte(static_cast<unsigned char>(c)); })) {
    if (const exCommandDef* d = lookupCommand(name)) out.push_back(commandRow(*d));
  }
  for (const optionDef& d : options)
    if (d.name == name || d.shortName == name) out.push_back(optionRow(d));
  // A normal-mode key; an operator with its motion shows both; a command
  // that reads more keys («ZZ», «gg», «ma») shows its first, unless the
  // topic named a command or an option («wn», «ts»).
  if (topic.front() != ':') {
    const std::vector<Code> typed = topicKeys(topic);
    if (typed.size() == 1) {
      keyEntry(keys, typed[0], out);
    } else if (typed.size() == 2 && vi::isOperatorKey(typed[0]) && (typed[1] == typed[0] || vi::isMotion(typed[1]))) {
      keyEntry(keys, typed[0], out);
      if (typed[1] != typed[0]) keyEntry(keys, typed[1], out);
    } else if (typed.size() == 2 && out.size() == before && hasKey(keys, typed[0]) && !vi::isOperatorKey(typed[0])) {
      keyEntry(keys, typed[0], out);
    }
  }
  if (out.size() == before) return exError("E149: Sorry, no help for " + std::string(topic));
  return {};
}

std::vector<std::string> helpTopics(Editor& e) {
  std::vector<std::string> topics;
  for (const exCommandDef& d : exCommands()) topics.emplace_back(d.name);
  for (const optionDef& d : optionDefs(e)) topics.emplace_back(d.name);
  std::sort(topics.begin(), topics.end());
  topics.erase(std::unique(topics.begin(), topics.end()), topics.end());
  return topics;
}

}  // namespace pembit

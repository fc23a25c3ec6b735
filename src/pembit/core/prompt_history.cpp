/*
 * Turns the history file's text into three bounded lists, one for each prompt, and back. Loading
 * and merging both go through parse and keepNewest, so the same rules on repeats and length hold
 * for what is recalled and what is written. The session's own lines are also logged apart, and at
 * saving that log, not the recall lists, is laid over the file's current text.
 */
#include "pembit/core/prompt_history.h"

#include <algorithm>

#include "pembit/core/editor.h"

namespace pembit {

namespace {

// A character's position here is its list's index in keepNewest, and must agree with
// History::slot.
constexpr std::string_view kKinds = ":/?";

// Each list newest last, once each, no more than kMost.
std::array<std::deque<std::string>, 3> keepNewest(const std::vector<std::pair<char, std::string>>& entries) {
  std::array<std::deque<std::string>, 3> out;
  // Going from the newest end lets the latest copy of a repeated line win, and push_front restores
  // the order: a, b, a comes out as b, a.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::size_t k = kKinds.find(it->first);
    if (k == std::string_view::npos) continue;
    auto& list = out[k];
    if (list.size() >= History::kMost) continue;
    if (std::find(list.begin(), list.end(), it->second) != list.end()) continue;
    list.push_front(it->second);
  }
  return out;
}

// A line of the file: the prompt's character, then the line typed there.
std::vector<std::pair<char, std::string>> parse(std::string_view text) {
  std::vector<std::pair<char, std::string>> out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view l = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l.size() >= 2 && kKinds.find(l[0]) != std::string_view::npos) out.emplace_back(l[0], std::string(l.substr(1)));
  }
  return out;
}

}  // namespace

void History::add(char kind, std::string_view line) {
  // A line end typed with Ctrl-V would split it in the file.
  if (line.empty() || line.front() == ' ' || line.find('\n') != std::string_view::npos) return;
  auto& list = lists_[slot(kind)];
  if (auto it = std::find(list.begin(), list.end(), line); it != list.end()) list.erase(it);
  list.emplace_back(line);
  while (list.size() > kMost) list.pop_front();
  // Repeats may pile up in this log; merged drops them.
  added_.emplace_back(kKinds[slot(kind)], std::string(line));
}

void History::load(std::string_view fileText) {
  lists_ = keepNewest(parse(fileText));
}

std::string History::merged(std::string_view fileText) const {
  std::vector<std::pair<char, std::string>> all = parse(fileText);
  all.insert(all.end(), added_.begin(), added_.end());
  const auto lists = keepNewest(all);
  std::string out;
  for (std::size_t k = 0; k < lists.size(); ++k)
    for (const std::string& l : lists[k]) {
      out += kKinds[k];
      out += l;
      out += '\n';
    }
  return out;
}

Status loadHistory(Editor& e) {
  if (!e.files) return {};
  const auto path = e.files->HistoryPath();
  if (!path) return {};
  auto bytes = e.files->ReadPrivateFile(*path);
  if (!bytes) {
    if (bytes.error().notFound()) return {};
    // Keeps saveHistory from writing over a file that could not be read.
    e.ses.historyRefused = true;
    return std::unexpected(bytes.error());
  }
  e.ses.history.load(bytes->view());
  return {};
}

// The file is read again because another editor may have written it since loadHistory; a read
// error other than a missing file returns before anything is written.
Status saveHistory(Editor& e) {
  if (!e.files || e.ses.historyRefused) return {};
  const auto path = e.files->HistoryPath();
  if (!path) return {};
  std::string now;
  if (auto bytes = e.files->ReadPrivateFile(*path))
    now = std::string(bytes->view());
  else if (!bytes.error().notFound())
    return std::unexpected(bytes.error());
  return e.files->WritePrivateFile(*path, e.ses.history.merged(now));
}

}  // namespace pembit

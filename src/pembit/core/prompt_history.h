// The lines typed at the prompts («:», «/», «?»), for Up and Down to recall,
// kept across sessions in one file that every editor of the user merges
// into, so that two editors running side by side lose neither's lines.
#pragma once

#include <array>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pembit/core/error.h"

namespace pembit {

class Editor;

class History {
 public:
  // Lines kept for each prompt.
  static constexpr std::size_t kMost = 100;

  // The lines of the prompt `kind` (':', '/' or '?'), oldest first.
  const std::deque<std::string>& lines(char kind) const { return lists_[slot(kind)]; }
  // A line accepted at the prompt: it becomes the newest, once. An empty
  // line, or one that starts with a space (a command may hold a secret), is
  // not kept.
  void add(char kind, std::string_view line);
  // The lines of a history file, in place of those held.
  void load(std::string_view fileText);
  // The file's text once this session's lines are merged into what it holds
  // now: the file's lines, then those added here, newest last, kMost of each
  // prompt.
  std::string merged(std::string_view fileText) const;

 private:
  static std::size_t slot(char kind) { return kind == '/' ? 1 : kind == '?' ? 2 : 0; }
  std::array<std::deque<std::string>, 3> lists_;
  std::vector<std::pair<char, std::string>> added_;
};

// Reads the history file into the session, when there is one and it may be
// read. A file that is refused (another user's) is left alone for good, and
// the error says why; no file is no error.
[[nodiscard]] Status loadHistory(Editor& e);
// Merges the session's lines into the history file, written whole and
// renamed into place.
[[nodiscard]] Status saveHistory(Editor& e);

}  // namespace pembit

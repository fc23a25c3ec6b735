// What each change did to a document's text, kept for whatever follows the
// text without starting over after every change: a view that is not the
// current one, a colourer that parses it incrementally. A change is told in
// lines and in bytes, so that a reader need not compare texts.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "pembit/text/position.h"

namespace pembit {

// The `removed` lines from row `at` gave way to `inserted` lines (a line
// changed in place is one for one). In bytes of the text as its UTF-8 with a
// LF after each line, [start, oldEnd) of the text before became
// [start, newEnd) of the text after.
struct Change {
  std::uint64_t seq = 0;  // its place in the log, from 1 on
  LineIndex at = 0;
  std::int64_t removed = 0;
  std::int64_t inserted = 0;
  std::uint64_t start = 0;
  std::uint64_t oldEnd = 0;
  std::uint64_t newEnd = 0;

  // The change that takes the text after back to the text before.
  Change inverse() const;
  // Where a line of the text before stands after the change: a removed line
  // that was replaced stays where it was, one removed without a replacement
  // goes to the line after the inserted ones (which may be one past the end).
  LineIndex mapLine(LineIndex line) const;
  friend bool operator==(const Change&, const Change&) = default;
};

// Two changes one after the other as one change that covers both.
Change merged(const Change& first, const Change& second);

// The changes of one document's text, oldest first. Positions are change
// numbers: a reader that has seen everything up to position p asks for the
// changes after p. Readers hold their positions, and the changes every
// reader has read are dropped when the log is trimmed.
class ChangeLog {
 public:
  // The position after the last change recorded.
  std::uint64_t end() const { return end_; }
  // The changes after position `pos`, oldest first; nothing when some of
  // them were dropped, and a reader must look at the whole text again.
  std::optional<std::span<const Change>> since(std::uint64_t pos) const;
  // Appends a change, numbered next. With `fold`, it is folded into the last
  // change instead when no reader stands between them (a command that makes
  // thousands of changes keeps a few).
  void record(Change c, bool fold);

  void hold(std::uint64_t pos) { readers_.insert(pos); }
  void release(std::uint64_t pos) {
    if (auto it = readers_.find(pos); it != readers_.end()) readers_.erase(it);
  }
  // Drops the changes that every reader has read (all of them without
  // readers).
  void trim();

 private:
  std::vector<Change> changes_;
  std::uint64_t end_ = 0;
  // Changes up to here were dropped.
  std::uint64_t dropped_ = 0;
  std::multiset<std::uint64_t> readers_;
};

}  // namespace pembit

#include "pembit/core/buffer.h"

#include <algorithm>

#include "pembit/text/compact.h"

namespace pembit {

namespace {
constexpr std::size_t kRepackBelow = 256;
}  // namespace

Buffer::Buffer() { lines_ = Lines{LineEntry{Line(), freshID()}}; }

std::optional<LineIndex> Buffer::findLine(std::uint64_t id) const {
  auto at = lines_.findIf([id](const LineSum::type& r) { return r.holds(id); },
                          [id](const auto& e) { return e.id == id; });
  if (!at) return std::nullopt;
  return static_cast<std::int64_t>(*at);
}

void Buffer::reset(Lines text) {
  lines_ = std::move(text);
  undo_.clear();
  redo_.clear();
  gen_ = savedGen_ = newGen();
}

void Buffer::load(std::span<const Line> text) {
  if (text.empty()) {
    reset(Lines{LineEntry{Line(), freshID()}});
    return;
  }
  Lines numbered = numberLines(text, nextID_ + 1);
  nextID_ += text.size();
  reset(std::move(numbered));
}

void Buffer::loadNumbered(Lines text) {
  if (text.empty()) {
    reset(Lines{LineEntry{Line(), freshID()}});
    return;
  }
  nextID_ += text.size();
  reset(std::move(text));
}

void Buffer::snapshot(pos cur) {
  if (undoSaved_) return;
  if (undo_.size() >= kUndoLimit) {
    droppedBefore_ = std::move(undo_.front());
    undo_.erase(undo_.begin());
  }
  undo_.push_back(state{lines_, cur, gen_});
  redoBefore_ = std::move(redo_);
  redo_.clear();
  undoSaved_ = true;
  gen_ = newGen();
}

void Buffer::setLine(LineIndex index, Line text, pos cur) {
  snapshot(cur);
  const auto i = static_cast<std::size_t>(index);
  lines_ = lines_.set(i, LineEntry{std::move(text), lines_[i].id});
}

void Buffer::replaceLines(LineIndex from, LineIndex to, std::span<const Line> newLines, pos cur) {
  snapshot(cur);
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  // Lines replaced one for one keep their identities; added lines get fresh ones.
  const std::size_t k = std::min(newLines.size(), t - f);
  std::vector<LineEntry> entries;
  entries.reserve(newLines.size());
  auto old = lines_.iteratorAt(f);
  for (std::size_t i = 0; i < k; ++i, ++old) entries.push_back(LineEntry{newLines[i], old->id});
  for (std::size_t i = k; i < newLines.size(); ++i) entries.push_back(LineEntry{newLines[i], freshID()});
  lines_ = lines_.replace(f, t, entries);
  if (lines_.empty()) lines_ = Lines{LineEntry{Line(), freshID()}};
}

void Buffer::replaceEntries(LineIndex from, LineIndex to, std::span<const LineEntry> entries, pos cur) {
  snapshot(cur);
  std::vector<LineEntry> numbered(entries.begin(), entries.end());
  for (LineEntry& en : numbered)
    if (en.id == 0) en.id = freshID();
  lines_ = lines_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to), numbered);
  if (lines_.empty()) lines_ = Lines{LineEntry{Line(), freshID()}};
}

void Buffer::replaceStretch(LineIndex from, LineIndex to, Lines text, pos cur) {
  snapshot(cur);
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  // A short stretch is packed into the leaves beside it: joined as it is,
  // each one-line change would leave a leaf of its own, and a run of them
  // (a global changing a line at a time) a tree of nearly empty leaves.
  if (text.size() <= kRepackBelow)
    lines_ = lines_.replace(f, t, text.toVector());
  else
    lines_ = lines_.slice(0, f) + text + lines_.slice(t, lines_.size());
  if (lines_.empty()) lines_ = Lines{LineEntry{Line(), freshID()}};
}

void Buffer::replaceAll(Lines text, pos cur) {
  snapshot(cur);
  lines_ = std::move(text);
  if (lines_.empty()) lines_ = Lines{LineEntry{Line(), freshID()}};
}

void Buffer::moveLines(LineIndex from, LineIndex to, LineIndex at, pos cur) {
  snapshot(cur);
  lines_ = lines_.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to),
                       static_cast<std::size_t>(at));
}

// Each step keeps the current text on the other list with the cursor of the
// snapshot taken.
std::optional<pos> Buffer::travel(std::vector<state>& from, std::vector<state>& to, std::int64_t count) {
  std::optional<pos> at;
  for (std::int64_t i = 0; i < count && !from.empty(); ++i) {
    state s = std::move(from.back());
    from.pop_back();
    to.push_back(state{lines_, s.cur, gen_});
    lines_ = std::move(s.lines);
    gen_ = s.gen;
    at = s.cur;
  }
  return at;
}

std::optional<pos> Buffer::abandonCommand() {
  if (!undoSaved_) return std::nullopt;
  state s = std::move(undo_.back());
  undo_.pop_back();
  lines_ = std::move(s.lines);
  gen_ = s.gen;
  if (droppedBefore_) undo_.insert(undo_.begin(), std::move(*droppedBefore_));
  redo_ = std::move(redoBefore_);
  redoBefore_.clear();
  droppedBefore_.reset();
  undoSaved_ = false;
  return s.cur;
}

// Redo does not apply the undo limit: the two lists together never exceed it.
std::optional<pos> Buffer::undoChange(std::int64_t count) { return travel(undo_, redo_, count); }
std::optional<pos> Buffer::redoChange(std::int64_t count) { return travel(redo_, undo_, count); }

void Buffer::compactStorage() {
  // The command is over: what it took off the history is not given back now,
  // and must not keep the storage of old text alive.
  redoBefore_.clear();
  droppedBefore_.reset();
  if (!compactionDue()) return;
  std::vector<Lines*> versions{&lines_};
  for (state& s : undo_) versions.push_back(&s.lines);
  for (state& s : redo_) versions.push_back(&s.lines);
  compactLines(versions);
}

}  // namespace pembit

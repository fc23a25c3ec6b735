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
  log_.record(Change{0, 0, static_cast<std::int64_t>(lines_.size()),
                     static_cast<std::int64_t>(text.size()), 0, textBytes(lines_), textBytes(text)},
              false);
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
  undo_.push_back(state{lines_, cur, gen_, {}});
  redoBefore_ = std::move(redo_);
  redo_.clear();
  undoSaved_ = true;
  gen_ = newGen();
}

void Buffer::commit(Lines next, std::size_t from, std::size_t to) {
  if (next.empty()) next = Lines{LineEntry{Line(), freshID()}};
  Change c;
  c.at = static_cast<std::int64_t>(from);
  c.removed = static_cast<std::int64_t>(to - from);
  c.inserted = static_cast<std::int64_t>(next.size() + (to - from) - lines_.size());
  c.start = byteOffset(lines_, from);
  c.oldEnd = byteOffset(lines_, to);
  c.newEnd = byteOffset(next, from + static_cast<std::size_t>(c.inserted));
  lines_ = std::move(next);
  record(c, true);
}

void Buffer::record(const Change& c, bool ofCommand) {
  const bool fold = ++commandChanges_ > kChangesKept;
  log_.record(c, fold);
  if (!ofCommand || !undoSaved_ || undo_.empty()) return;
  std::vector<Change>& list = undo_.back().changes;
  if (fold && !list.empty())
    list.back() = merged(list.back(), c);
  else
    list.push_back(c);
}

void Buffer::setLine(LineIndex index, Line text, pos cur) {
  snapshot(cur);
  const auto i = static_cast<std::size_t>(index);
  touchOne(lines_[i].id);
  commit(lines_.set(i, LineEntry{std::move(text), lines_[i].id}), i, i + 1);
}

void Buffer::replaceLines(LineIndex from, LineIndex to, std::span<const Line> newLines, pos cur) {
  snapshot(cur);
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  // Lines replaced one for one keep their identities; added lines get fresh ones.
  // One line for one: set in place, so that a long line is measured only
  // where it changed.
  if (t - f == 1 && newLines.size() == 1) {
    touchOne(lines_[f].id);
    commit(lines_.set(f, LineEntry{newLines[0], lines_[f].id}), f, t);
    return;
  }
  const std::size_t k = std::min(newLines.size(), t - f);
  touchMany();
  std::vector<LineEntry> entries;
  entries.reserve(newLines.size());
  auto old = lines_.iteratorAt(f);
  for (std::size_t i = 0; i < k; ++i, ++old) entries.push_back(LineEntry{newLines[i], old->id});
  for (std::size_t i = k; i < newLines.size(); ++i) entries.push_back(LineEntry{newLines[i], freshID()});
  commit(lines_.replace(f, t, entries), f, t);
}

void Buffer::replaceEntries(LineIndex from, LineIndex to, std::span<const LineEntry> entries, pos cur) {
  snapshot(cur);
  touchMany();
  std::vector<LineEntry> numbered(entries.begin(), entries.end());
  for (LineEntry& en : numbered)
    if (en.id == 0) en.id = freshID();
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  commit(lines_.replace(f, t, numbered), f, t);
}

void Buffer::replaceStretch(LineIndex from, LineIndex to, Lines text, pos cur) {
  snapshot(cur);
  touchMany();
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  // A short stretch is packed into the leaves beside it: joined as it is,
  // each one-line change would leave a leaf of its own, and a run of them
  // (a global changing a line at a time) a tree of nearly empty leaves.
  if (text.size() <= kRepackBelow)
    commit(lines_.replace(f, t, text.toVector()), f, t);
  else
    commit(lines_.slice(0, f) + text + lines_.slice(t, lines_.size()), f, t);
}

void Buffer::replaceAll(Lines text, pos cur) {
  snapshot(cur);
  touchMany();
  commit(std::move(text), 0, lines_.size());
}

void Buffer::moveLines(LineIndex from, LineIndex to, LineIndex at, pos cur) {
  snapshot(cur);
  touchMany();
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to),
             a = static_cast<std::size_t>(at);
  Lines next = lines_.move(f, t, a);
  if (next.sameAs(lines_)) return;
  // As two changes: the run taken out, then put in at its new place.
  const std::int64_t n = static_cast<std::int64_t>(t - f);
  const std::uint64_t s = byteOffset(lines_, f), e = byteOffset(lines_, t);
  const std::size_t dest = a < f ? a : a - (t - f);
  const std::uint64_t d = byteOffset(next, dest);
  lines_ = std::move(next);
  record(Change{0, static_cast<std::int64_t>(f), n, 0, s, e, s}, true);
  record(Change{0, static_cast<std::int64_t>(dest), 0, n, d, d, d + (e - s)}, true);
}

// Each step keeps the current text on the other list with the cursor of the
// snapshot taken.
std::optional<pos> Buffer::travel(std::vector<state>& from, std::vector<state>& to,
                                  std::int64_t count, bool back) {
  std::optional<pos> at;
  for (std::int64_t i = 0; i < count && !from.empty(); ++i) {
    state s = std::move(from.back());
    from.pop_back();
    touchMany();
    if (back)
      for (auto c = s.changes.rbegin(); c != s.changes.rend(); ++c) record(c->inverse(), false);
    else
      for (const Change& c : s.changes) record(c, false);
    to.push_back(state{lines_, s.cur, gen_, std::move(s.changes)});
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
  for (auto c = s.changes.rbegin(); c != s.changes.rend(); ++c) record(c->inverse(), false);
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
std::optional<pos> Buffer::undoChange(std::int64_t count) {
  return travel(undo_, redo_, count, true);
}
std::optional<pos> Buffer::redoChange(std::int64_t count) {
  return travel(redo_, undo_, count, false);
}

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

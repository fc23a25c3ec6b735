// The text being edited: lines with their identities, the generations that
// tell whether it was changed, and the undo and redo snapshots. Every change
// of the text goes through setLine and replaceLines, which take one snapshot
// per command; nothing else edits the line list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pembit/core/change_log.h"
#include "pembit/text/position.h"
#include "pembit/text/text.h"

namespace pembit {

// A cursor position: a line index and a character index within the line.
struct pos {
  LineIndex line = 0;
  CharIndex col = 0;
  friend bool operator==(const pos&, const pos&) = default;
};

// One undo or redo snapshot: the whole buffer as it was, shared with the
// buffer itself.
struct state {
  Lines lines;
  pos cur;
  std::int64_t gen = 0;
  // The changes that led from this text to the one after it.
  std::vector<Change> changes;
};

inline constexpr std::size_t kUndoLimit = 1000;

class Buffer {
 public:
  // One empty line with identity 1; every generation 1.
  Buffer();

  std::int64_t lineCount() const { return static_cast<std::int64_t>(lines_.size()); }
  // By value: a handle stays valid across later changes.
  Line line(LineIndex i) const { return lines_[static_cast<std::size_t>(i)].text; }
  std::uint64_t id(LineIndex i) const { return lines_[static_cast<std::size_t>(i)].id; }
  const Lines& lines() const { return lines_; }
  // The line that has identity `id`, if it is still in the buffer.
  std::optional<LineIndex> findLine(std::uint64_t id) const;

  std::uint64_t nextID() const { return nextID_; }
  std::uint64_t freshID() { return ++nextID_; }
  std::int64_t newGen() { return ++nextGen_; }
  std::int64_t gen() const { return gen_; }
  std::int64_t savedGen() const { return savedGen_; }
  std::int64_t nextGen() const { return nextGen_; }
  // New generations and line identities count on from at least these: a
  // text that replaces another (a file read again) must not reuse its
  // generations, nor one document the identities of another.
  void continueCounts(std::int64_t genFloor, std::uint64_t idFloor) {
    nextGen_ = std::max(nextGen_, genFloor);
    nextID_ = std::max(nextID_, idFloor);
  }
  bool Modified() const { return gen_ != savedGen_; }
  // The text now matches the file.
  void markSaved() { savedGen_ = gen_; }
  // The file no longer matches any state of the text (part of it was written
  // over it): no generation is 0.
  void markUnsaved() { savedGen_ = 0; }
  // The file's contents would change without a change of text (other line
  // ends): a new generation, so the buffer counts as changed.
  void touch() { gen_ = newGen(); }

  // Replaces the text by loaded lines, giving each a fresh identity, and
  // forgets the history. `numbered` lines already carry identities from
  // nextID()+1 on (the decoder numbers them as it goes).
  void load(std::span<const Line> text);
  void loadNumbered(Lines text);

  // A new command begins: its first change takes the undo snapshot.
  void beginCommand() {
    touched_ = {};
    log_.trim();
    commandChanges_ = 0;
    undoSaved_ = false;
    redoBefore_.clear();
    droppedBefore_.reset();
  }
  bool undoSaved() const { return undoSaved_; }
  // What the current command changed: no line, one line (by identity, set
  // in place), or more than that (lines added, removed or moved, several
  // lines set, the history travelled).
  struct touched {
    std::uint64_t one = 0;  // 0: none, unless `many`
    bool many = false;
  };
  touched touchedLines() const { return touched_; }
  // `cur` is the cursor to restore when the change is undone.
  void setLine(LineIndex index, Line text, pos cur);
  void replaceLines(LineIndex from, LineIndex to, std::span<const Line> newLines, pos cur);
  // The same with lines that keep the identities they bring (lines moved
  // within the buffer take their marks along); an entry with identity 0
  // gets a fresh one.
  void replaceEntries(LineIndex from, LineIndex to, std::span<const LineEntry> entries, pos cur);
  // Lines from..to, or the whole text, by lines that keep the identities
  // they bring (none is 0).
  void replaceStretch(LineIndex from, LineIndex to, Lines text, pos cur);
  void replaceAll(Lines text, pos cur);
  // Lines from..to (not holding `at`) moved to stand before line `at`, with
  // their identities.
  void moveLines(LineIndex from, LineIndex to, LineIndex at, pos cur);
  // Moves up to `count` steps back or forward; returns the cursor of the last
  // snapshot taken, or nothing when there was no step to take.
  std::optional<pos> undoChange(std::int64_t count);
  std::optional<pos> redoChange(std::int64_t count);
  // Puts back the text from before the current command's first change and
  // takes its snapshot off the undo list, the redo list as it was; returns
  // that snapshot's cursor, or nothing when the command changed nothing.
  std::optional<pos> abandonCommand();
  const std::vector<state>& undoList() const { return undo_; }
  // Gives back line storage that edits left mostly dead, across the text and
  // every snapshot; cheap when there is none to give back.
  void compactStorage();
  const std::vector<state>& redoList() const { return redo_; }

  // What every change did, for the views and services that follow the text;
  // undo and redo record theirs too. Trimmed as each command begins.
  ChangeLog& log() { return log_; }
  const ChangeLog& log() const { return log_; }
  std::optional<std::span<const Change>> changesSince(std::uint64_t pos) const {
    return log_.since(pos);
  }

 private:
  // A command's changes beyond this many are folded into one.
  static constexpr std::size_t kChangesKept = 64;
  // The lines [from, to) gave way to what stands there in `next`, which
  // becomes the text.
  void commit(Lines next, std::size_t from, std::size_t to);
  // Into the log, and into the current command's snapshot unless the change
  // is an undo or a redo, which already has one.
  void record(const Change& c, bool ofCommand);
  void snapshot(pos cur);
  void touchOne(std::uint64_t id) {
    if (touched_.one != 0 && touched_.one != id) touched_.many = true;
    touched_.one = id;
  }
  void touchMany() { touched_.many = true; }
  void reset(Lines text);
  std::optional<pos> travel(std::vector<state>& from, std::vector<state>& to, std::int64_t count,
                            bool back);

  Lines lines_;
  std::uint64_t nextID_ = 0;
  std::int64_t gen_ = 1, savedGen_ = 1, nextGen_ = 1;
  std::vector<state> undo_, redo_;
  // What the current command's first change took off the history: the redo
  // list, and the oldest undo step when the list was full.
  std::vector<state> redoBefore_;
  std::optional<state> droppedBefore_;
  bool undoSaved_ = false;
  touched touched_;
  ChangeLog log_;
  std::size_t commandChanges_ = 0;
};

}  // namespace pembit

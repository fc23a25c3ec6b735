// Recovery copies: while the buffer holds changes that are not written, a
// copy of the whole text is kept in a per-user directory, so that an editor
// that dies without writing loses at most about a second of work. The file
// store may offer the copies beside `Files`; whoever builds the editor hands
// that store to the copies, which follow the editor through its events.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "pembit/core/bytes.h"
#include "pembit/core/clock.h"
#include "pembit/core/error.h"
#include "pembit/core/events.h"
#include "pembit/storage/copy_writer.h"
#include "pembit/text/fileformat.h"

namespace pembit {

class Editor;

class RecoveryStore {
 public:
  virtual ~RecoveryStore() = default;
  // A missing copy gives an error that answers notFound().
  virtual Result<Bytes> LoadRecovery(const std::string& name, CopySlot slot) = 0;
  // The copy's stamp, from its metadata alone; none when there is no copy.
  virtual Result<std::optional<CopyStamp>> StatRecovery(const std::string& name, CopySlot slot) = 0;
  // With `only`, a copy that is no longer that one (another editor's since)
  // stays. A missing copy is no error.
  virtual Status RemoveRecovery(const std::string& name, CopySlot slot,
                                std::optional<CopyStamp> only) = 0;
  // Called from the writer's thread: must be safe beside the store's other
  // calls. The copy is every block of `data`, taken as it is written, so no
  // second whole text is ever held; what making a block throws goes on to
  // the caller once the copy half written is gone. The stamp of the copy
  // stored. A store that overrides it says `using RecoveryStore::SaveRecovery;`
  // to keep the one below.
  virtual Result<CopyStamp> SaveRecovery(const std::string& name, ByteSource& data, CopySlot slot) = 0;
  Result<CopyStamp> SaveRecovery(const std::string& name, std::string_view data, CopySlot slot) {
    ViewSource s(data);
    return SaveRecovery(name, s, slot);
  }
};

// The editor's side of the copies: when a copy is due, removing it, the check
// on opening a file, recovering. One per editor; its writer's thread lives
// as long as it. A copy is this editor's only while the store still holds
// the copy it stored (or recovered): an editor that finds another's copy in
// the first place keeps its own in the second, and takes the first over
// once the other is gone.
class RecoveryCopies : public Subscriber {
 public:
  // Without a store no copies are kept.
  explicit RecoveryCopies(RecoveryStore* store = nullptr) : store_(store) {}
  // Keeps the copies of `e` in `store`, following its events: a copy after
  // every command and when input fails, none once the text is written or
  // given up, a look for an earlier editor's copy whenever a file is opened.
  void attach(Editor& e, RecoveryStore* store);
  void notify(Editor& e, const EditNotice& ev) override;
  std::optional<Clock::time_point> dueAt(Editor& e) override { return copyDue(e); }
  void due(Editor& e) override { storeDue(e); }

  // After every command (and with `force` when input fails, which waits until
  // the copy is on disk). Text equal to the file needs no copy: one kept
  // before goes. A copy that fails at once is reported after the command it
  // follows: the command waits for it at most `settle`. A failure found later
  // is reported after the next command. Either is shown beside what the
  // command itself said.
  void saveRecovery(Editor& e, bool force);
  std::chrono::milliseconds settle{50};
  // Deletes the editor's copies; a copy on its way to disk is stopped first.
  void removeRecovery(Editor& e);
  // Blocks the editor when the file just opened has a copy; reads only
  // what the store knows of the copies, never their text.
  void checkRecovery(Editor& e);
  // Waits for the writer and reports what it finished.
  void flush(Editor& e);
  // Between two commands: the text is whole, and becomes what storeSnapshot
  // and storeDue store (nothing when it holds no unwritten changes). O(1):
  // the line list is shared.
  void keepSnapshot(Editor& e);
  // When the text kept between commands, not yet on disk, is due to be
  // stored; none when nothing waits.
  std::optional<Clock::time_point> copyDue(Editor& e);
  // Stores the text kept between commands, as saveRecovery would have after
  // its command: while the editor waits for a key, the last change does not
  // wait for the next one.
  void storeDue(Editor& e);
  // The error of the last forced copy when the changes it was to keep are
  // not on disk; no error otherwise.
  Status forcedCopy() const { return forced_; }

  // From another thread, when the editor's thread did not end in time: stores
  // the last snapshot kept, unless that text is already on disk, and waits
  // for it at most `limit`. No later snapshot is kept after this, and none
  // of the editor's own copies older than it replaces it. The error of the
  // copy, or one that says time ran out.
  Status storeSnapshot(std::chrono::milliseconds limit);

  // Opens `name` and replaces its text with the copy (`vi -r name`); the
  // copy becomes this editor's.
  [[nodiscard]] Status recover(Editor& e, const std::string& name);

 private:
  void report(Editor& e);
  Status snapshotNow(std::chrono::milliseconds limit);
  // Where this editor's copy goes now; blocks or unblocks the editor.
  CopySlot place(Editor& e);
  void submit(Editor& e, CopyJob job, Clock::time_point now);
  bool holdsCopy() const { return own_[0] || own_[1] || writingGen_ != 0; }
  // Copies are kept with a store, of a text that has a name.
  bool keeps(const Editor& e) const;

  RecoveryStore* store_;
  CopyWriter writer_;
  std::int64_t writingGen_ = 0;             // the generation on its way to disk, 0 for none
  bool timerCopy_ = false;          // the last copy was started by storeDue, not yet waited for
  Status latest_;                   // how the last copy of writingGen_ went
  Clock::time_point lastStored_{};  // when the last copy that reached disk was taken
  std::uint64_t seq_ = 0;           // snapshots kept so far
  // The copies this editor stored or recovered, by slot, while the store
  // may still hold them.
  std::optional<CopyStamp> own_[2];
  Status forced_;

  std::mutex snapMu_;  // guards the two below, shared with the thread that stores the snapshot
  std::optional<CopyJob> snapshot_;
  bool sealed_ = false;
};

// Opens `name` and replaces its text with the copy that `copies` then keeps.
[[nodiscard]] inline Status Recover(Editor& e, RecoveryCopies& copies, const std::string& name) {
  return copies.recover(e, name);
}

}  // namespace pembit

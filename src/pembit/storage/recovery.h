// Recovery copies: while the buffer holds changes that are not written, a
// copy of the whole text is kept in a per-user directory, so that an editor
// that dies without writing loses at most about a second of work. The file
// store may offer the copies beside `Files`; the editor asks for them by
// casting its store to `RecoveryStore`.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "pembit/bytes.h"
#include "pembit/clock.h"
#include "pembit/error.h"
#include "pembit/storage/writer.h"

namespace pembit {

class Editor;

class RecoveryStore {
 public:
  virtual ~RecoveryStore() = default;
  // A missing copy gives an error that answers notFound().
  virtual Result<Bytes> LoadRecovery(const std::string& name) = 0;
  virtual Status RemoveRecovery(const std::string& name) = 0;
  // Called from the writer's thread: must be safe beside the store's other calls.
  virtual Status SaveRecovery(const std::string& name, std::string_view data) = 0;
};

// The editor's side of the copies: when a copy is due, removing it, the check
// on opening a file. One per editor; its writer's thread lives as long as it.
class RecoveryCopies {
 public:
  // After every command (and with `force` when input fails, which waits until
  // the copy is on disk). A copy that fails at once is reported after the
  // command it follows: the command waits for it at most `settle`. A failure
  // found later is reported after the next command. Either is shown beside
  // what the command itself said.
  void saveRecovery(Editor& e, bool force);
  std::chrono::milliseconds settle{50};
  // Deletes the editor's copy; a copy on its way to disk is stopped first.
  void removeRecovery(Editor& e);
  // Blocks the editor when the file just opened has a copy.
  void checkRecovery(Editor& e);
  // Waits for the writer and reports what it finished.
  void flush(Editor& e);
  // Between two commands: the text is whole, and becomes what storeSnapshot
  // stores (nothing when it holds no unwritten changes of a file this
  // editor keeps copies for). O(1): the line list is shared.
  void keepSnapshot(Editor& e);

  // From another thread, when the editor's thread did not end in time: stores
  // the last snapshot kept, unless that text is already on disk, and waits
  // for it at most `limit`. No later snapshot is kept after this, and none
  // of the editor's own copies older than it replaces it. The error of the
  // copy, or one that says time ran out.
  Status storeSnapshot(std::chrono::milliseconds limit);

 private:
  void report(Editor& e);
  CopyJob jobOf(Editor& e, std::uint64_t seq) const;

  CopyWriter writer_;
  long writingGen_ = 0;             // the generation on its way to disk, 0 for none
  Clock::time_point lastStored_{};  // when the last copy that reached disk was taken
  std::uint64_t seq_ = 0;           // snapshots kept so far

  std::mutex snapMu_;  // guards the two below, shared with the thread that stores the snapshot
  std::optional<CopyJob> snapshot_;
  bool sealed_ = false;
};

// Opens `name` and replaces its text with the copy (`vi -r name`).
[[nodiscard]] Status Recover(Editor& e, const std::string& name);

}  // namespace pembit

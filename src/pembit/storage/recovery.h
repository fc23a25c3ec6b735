// Recovery copies: while the buffer holds changes that are not written, a
// copy of the whole text is kept in a per-user directory, so that an editor
// that dies without writing loses at most about a second of work. The file
// store may offer the copies beside `Files`; the editor asks for them by
// casting its store to `RecoveryStore`.
#pragma once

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
  // the copy is on disk). A failure of an earlier copy is reported here.
  void saveRecovery(Editor& e, bool force);
  // Deletes the editor's copy; a copy on its way to disk is stopped first.
  void removeRecovery(Editor& e);
  // Blocks the editor when the file just opened has a copy.
  void checkRecovery(Editor& e);
  // Waits for the writer and reports what it finished.
  void flush(Editor& e);

 private:
  void report(Editor& e);

  CopyWriter writer_;
  long writingGen_ = 0;             // the generation on its way to disk, 0 for none
  Clock::time_point lastStored_{};  // when the last copy that reached disk was taken
};

// Opens `name` and replaces its text with the copy (`vi -r name`).
[[nodiscard]] Status Recover(Editor& e, const std::string& name);

}  // namespace pembit

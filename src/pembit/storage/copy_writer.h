// Writes recovery copies on a thread of its own, so that encoding and
// flushing a large text never holds up typing. The editor hands over a
// snapshot of its lines, which costs O(1) because the line list is
// persistent; a newer snapshot replaces one that has not been started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pembit/core/error.h"
#include "pembit/text/text.h"

namespace pembit {

class RecoveryStore;

// Which of a file's copies: the first, or the second that an editor keeps
// while another editor's copy of the same file holds the first place.
enum class CopySlot { first, second };

// What tells one stored copy from another without reading it: every store
// makes a new file, and the time says when the copy was taken.
struct CopyStamp {
  std::uint64_t volume = 0, file = 0;
  std::int64_t size = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> modTime{};
  friend bool operator==(const CopyStamp&, const CopyStamp&) = default;
};

struct CopyJob {
  RecoveryStore* store = nullptr;
  std::string name;
  Lines text;
  bool dos = false;
  CopySlot slot = CopySlot::first;
  // The editor's copy in the second place, removed as soon as this one is
  // stored in the first: the editor has taken the first place over.
  std::optional<CopyStamp> drop;
  std::int64_t gen = 0;
  // When the text was taken, counted by its editor: a job taken earlier than
  // one already queued is dropped, so the newer text stays on disk whichever
  // thread hands its job over last.
  std::uint64_t seq = 0;
};

struct CopyDone {
  std::string name;
  CopySlot slot = CopySlot::first;
  std::int64_t gen = 0;
  Status status;
  CopyStamp stamp;  // when stored
};

class CopyWriter {
 public:
  CopyWriter() = default;
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;
  // A job not yet started is dropped; the one being written is finished.
  ~CopyWriter();

  // Queues `job`, replacing a job that waits; returns at once. A job older
  // than one queued before is dropped, and so is one whose text (the same
  // name, generation and line ends) is waiting, being written, or was the
  // last written without error. Safe from any thread.
  void submit(CopyJob job);
  // Drops the waiting job and waits for the one being written: the copy is
  // about to be removed.
  void cancel();
  // Waits until every queued job is written.
  void flush();
  // The same, for at most `limit`; false when time ran out.
  bool flushFor(std::chrono::milliseconds limit);
  // How the last job written went (no error when none was).
  Status lastStatus();
  // The outcomes of the jobs finished since the last call, oldest first.
  std::vector<CopyDone> take();

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cond_;  // every change of the fields below wakes all waiters
  std::optional<CopyJob> waiting_;
  bool writing_ = false;
  // The text being written, and the last written with its outcome.
  struct textKey {
    std::string name;
    std::int64_t gen = 0;
    bool dos = false;
    CopySlot slot = CopySlot::first;
    friend bool operator==(const textKey&, const textKey&) = default;
  };
  std::optional<textKey> inHand_, last_;
  Status lastStatus_;
  std::uint64_t newestSeq_ = 0;
  bool stopping_ = false;
  std::vector<CopyDone> done_;
  std::thread th_;  // started with the first job
};

}  // namespace pembit

// Writes recovery copies on a thread of its own, so that encoding and
// flushing a large text never holds up typing. The editor hands over a
// snapshot of its lines, which costs O(1) because the line list is
// persistent; a newer snapshot replaces one that has not been started.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pembit/error.h"
#include "pembit/text.h"

namespace pembit {

class RecoveryStore;

struct CopyJob {
  RecoveryStore* store = nullptr;
  std::string name;
  Lines text;
  bool dos = false;
  long gen = 0;
};

struct CopyDone {
  std::string name;
  long gen = 0;
  Status status;
};

class CopyWriter {
 public:
  CopyWriter() = default;
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;
  // A job not yet started is dropped; the one being written is finished.
  ~CopyWriter();

  // Queues `job`, replacing a job that waits; returns at once.
  void submit(CopyJob job);
  // Drops the waiting job and waits for the one being written.
  void cancel();
  // Waits until every queued job is written.
  void flush();
  // The outcomes of the jobs finished since the last call, oldest first.
  std::vector<CopyDone> take();

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cond_;  // every change of the fields below wakes all waiters
  std::optional<CopyJob> waiting_;
  bool writing_ = false;
  bool stopping_ = false;
  std::vector<CopyDone> done_;
  std::thread th_;  // started with the first job
};

}  // namespace pembit

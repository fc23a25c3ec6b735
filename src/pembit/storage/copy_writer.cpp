#include "pembit/storage/copy_writer.h"

#include <iterator>
#include <new>
#include <system_error>

#include "pembit/storage/recovery.h"
#include "pembit/text/fileformat.h"

namespace pembit {

CopyWriter::~CopyWriter() {
  {
    std::lock_guard lock(mu_);
    waiting_.reset();
    stopping_ = true;
  }
  cond_.notify_all();
  if (th_.joinable()) th_.join();
}

void CopyWriter::submit(CopyJob job) {
  {
    std::lock_guard lock(mu_);
    if (job.seq < newestSeq_) return;
    newestSeq_ = job.seq;
    const textKey key{job.name, job.gen, job.dos, job.slot};
    auto same = [&](const std::optional<textKey>& k) { return k && *k == key; };
    if (waiting_ && same(textKey{waiting_->name, waiting_->gen, waiting_->dos, waiting_->slot})) return;
    // A job that waits is older: the text in hand or last written would follow it.
    if (!waiting_ && (same(inHand_) || (same(last_) && lastStatus_))) return;
    // Room for the outcome first: the writer must be able to report it.
    done_.reserve(done_.size() + 2);  // the job in hand and this one
    if (!th_.joinable()) {
      try {
        th_ = std::thread([this] { run(); });
      } catch (const std::system_error& e) {
        // No thread: the copy fails as a write would, and the next command
        // tries again.
        done_.push_back(CopyDone{job.name, job.slot, job.gen,
                                 fail(std::string("no thread to write it: ") + e.what()), {}});
        lastStatus_ = done_.back().status;
        return;
      }
    }
    waiting_ = std::move(job);
  }
  cond_.notify_all();
}

void CopyWriter::cancel() {
  std::unique_lock lock(mu_);
  waiting_.reset();
  cond_.notify_all();
  cond_.wait(lock, [&] { return !writing_; });
  // The copy is about to go: the same text must be written again if asked.
  last_.reset();
}

void CopyWriter::flush() {
  std::unique_lock lock(mu_);
  cond_.wait(lock, [&] { return !writing_ && !waiting_; });
}

bool CopyWriter::flushFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cond_.wait_for(lock, limit, [&] { return !writing_ && !waiting_; });
}

Status CopyWriter::lastStatus() {
  std::lock_guard lock(mu_);
  return lastStatus_;
}

std::vector<CopyDone> CopyWriter::take() {
  std::lock_guard lock(mu_);
  // The outcomes are copied out on this thread: the room the writer's thread
  // pushes into stays.
  std::vector<CopyDone> out(std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.end()));
  done_.clear();
  return out;
}

namespace {

// Stores one copy, streamed through the encoder a block at a time so that
// no second whole text is held. Whatever the work throws (a block there is
// no memory for) is the copy's error: the writer's thread never ends by it.
CopyDone write(CopyJob& job) noexcept {
  CopyDone d{{}, job.slot, job.gen, {}, {}};
  try {
    // The lines are immutable and shared, so reading them here needs no lock.
    FileEncoder blocks(job.text, job.dos);
    Result<CopyStamp> stored = job.store->SaveRecovery(job.name, blocks, job.slot);
    if (stored) {
      d.stamp = *stored;
      if (job.drop && job.slot == CopySlot::first)
        (void)job.store->RemoveRecovery(job.name, CopySlot::second, job.drop);  // listed at worst
    } else {
      d.status = std::unexpected(stored.error());
    }
  } catch (...) {
    d.status = std::unexpected(thrownError());
  }
  return d;
}

}  // namespace

void CopyWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cond_.wait(lock, [&] { return stopping_ || waiting_; });
    if (stopping_) return;
    CopyJob job = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    inHand_ = textKey{job.name, job.gen, job.dos, job.slot};
    lock.unlock();
    CopyDone d = write(job);
    job.text = Lines();  // the snapshot's last reference may go here, off the editor's thread
    d.name = std::move(job.name);
    lock.lock();
    last_ = std::exchange(inHand_, std::nullopt);
    try {
      lastStatus_ = d.status;
    } catch (const std::bad_alloc&) {
      lastStatus_ = std::unexpected(Error("out of memory"));  // a short message needs no memory
    }
    // The room was made when the job was handed over.
    done_.push_back(std::move(d));
    writing_ = false;
    cond_.notify_all();
  }
}

}  // namespace pembit

#include "pembit/storage/recovery.h"

#include "pembit/editor.h"
#include "pembit/fileformat.h"

namespace pembit {

namespace {

RecoveryStore* storeOf(const Editor& e) {
  return dynamic_cast<RecoveryStore*>(e.files);
}

bool owned(const Editor& e) {
  return storeOf(e) && !e.name.empty() && !e.recoveryBlocked;
}

}  // namespace

void RecoveryCopies::report(Editor& e) {
  for (CopyDone& d : writer_.take()) {
    const bool latest = d.gen == writingGen_;
    if (latest) writingGen_ = 0;
    if (d.status) {
      if (d.name == e.name) e.recoveryGen = d.gen;
      lastStored_ = e.recoverySaved;
    } else {
      e.message.add("Can't keep a recovery copy of the changes: " + d.status.error().message, true);
      // Nothing is recorded: the next command tries again, without the wait.
      if (latest) e.recoverySaved = lastStored_;
    }
  }
}

void RecoveryCopies::flush(Editor& e) {
  writer_.flush();
  report(e);
}

CopyJob RecoveryCopies::jobOf(Editor& e, std::uint64_t seq) const {
  return CopyJob{storeOf(e), e.name, e.lines(), e.opt.fileFormat == "dos", e.buf.gen(), seq};
}

void RecoveryCopies::keepSnapshot(Editor& e) {
  std::optional<CopyJob> job;
  if (owned(e) && e.Modified()) job = jobOf(e, ++seq_);
  std::lock_guard lock(snapMu_);
  // The one replaced goes when `job` does, after the lock.
  if (!sealed_) std::swap(snapshot_, job);
}

Status RecoveryCopies::storeSnapshot(std::chrono::milliseconds limit) {
  std::optional<CopyJob> job;
  {
    std::lock_guard lock(snapMu_);
    sealed_ = true;
    job = std::move(snapshot_);
    snapshot_.reset();
  }
  const bool any = job.has_value();
  if (job) writer_.submit(std::move(*job));
  // A copy the editor's thread handed over is finished too, not cut off.
  if (!writer_.flushFor(limit)) return fail("the copy did not reach the disk in time");
  if (!any) return {};
  return writer_.lastStatus();
}

void RecoveryCopies::saveRecovery(Editor& e, bool force) {
  if (force) writer_.flush();
  report(e);
  if (!owned(e)) return;
  const long gen = e.buf.gen();
  if (!e.Modified() || gen == e.recoveryGen || gen == writingGen_) return;
  const Clock::time_point now = e.clock->now();
  if (!force && now - e.recoverySaved < std::chrono::seconds(1)) return;
  // Between commands the text is the last snapshot's; a forced copy may hold
  // more (a command cut short by the end of input), so it counts as newer.
  writer_.submit(jobOf(e, force ? ++seq_ : seq_));
  writingGen_ = gen;
  e.recoverySaved = now;
  if (force) {
    flush(e);
    return;
  }
  // A full disk or a directory that can't be written fails within moments;
  // a large copy still on its way goes on while the editor waits for keys.
  if (writer_.flushFor(settle)) report(e);
}

void RecoveryCopies::removeRecovery(Editor& e) {
  if (!owned(e)) return;
  // A copy written after the removal would outlive the changes it keeps.
  writer_.cancel();
  (void)writer_.take();  // the copy goes, so how its last write went no longer matters
  writingGen_ = 0;
  (void)storeOf(e)->RemoveRecovery(e.name);  // a copy that stays is harmless
  e.recoveryGen = 0;
}

void RecoveryCopies::checkRecovery(Editor& e) {
  // The copies on their way belong to the file that was open before.
  writer_.flush();
  (void)writer_.take();
  writingGen_ = 0;
  RecoveryStore* store = storeOf(e);
  if (!store || e.name.empty() || !store->LoadRecovery(e.name)) return;
  e.recoveryBlocked = true;
  e.setMsg("E325: ATTENTION: " + quote(e.name) +
               " has a recovery copy of changes not written; vi -r " + e.name + " gets them back",
           true);
}

Status Recover(Editor& e, const std::string& name) {
  if (auto st = e.Open(name); !st) return st;
  RecoveryStore* store = storeOf(e);
  if (!store || e.name.empty())
    return fail("E305: No recovery file found for " + name + ": this editor keeps none");
  auto copy = store->LoadRecovery(e.name);
  if (!copy) {
    if (copy.error().notFound()) return fail("E305: No recovery file found for " + name);
    return std::unexpected(
        Error("recover " + name + ": " + copy.error().message, copy.error().code));
  }
  Decoding d = decodeFile(
      copy->view(), [&](std::size_t upTo) { copy->discard(upTo); }, e.buf.nextID() + 1);
  e.loadNumbered(std::move(d.lines));
  e.opt.fileFormat = d.format.dos ? "dos" : "unix";
  // The copy's text is not in the file: quitting must object until it is written or given up.
  e.buf.touch();
  e.recoveryBlocked = false;
  e.setMsg("Recovered " + quote(name) + ": check the text, then :w writes it, or :q! gives it up");
  return {};
}

}  // namespace pembit

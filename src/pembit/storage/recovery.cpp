#include "pembit/storage/recovery.h"

#include "pembit/core/editor.h"
#include "pembit/text/fileformat.h"

namespace pembit {

namespace {

std::size_t index(CopySlot s) {
  return s == CopySlot::first ? 0 : 1;
}

constexpr CopySlot kSlots[] = {CopySlot::first, CopySlot::second};

}  // namespace

void RecoveryCopies::attach(Editor& e, RecoveryStore* store) {
  store_ = store;
  e.events.subscribe(this);
}

bool RecoveryCopies::keeps(const Editor& e) const {
  return store_ && !e.doc().name.empty();
}

void RecoveryCopies::notify(Editor& e, const EditNotice& ev) {
  switch (ev.kind) {
    case EditEvent::started:
      keepSnapshot(e);
      break;
    case EditEvent::commandDone:
      keepSnapshot(e);
      saveRecovery(e, false);
      break;
    case EditEvent::fileWritten:
    case EditEvent::fileClosed:
      removeRecovery(e);
      break;
    case EditEvent::fileOpened:
      checkRecovery(e);
      break;
    case EditEvent::inputFailed:
      saveRecovery(e, true);
      break;
    case EditEvent::textChanged:
      break;  // the copy is taken when the command is done
  }
}

void RecoveryCopies::report(Editor& e) {
  for (CopyDone& d : writer_.take()) {
    const bool latest = d.gen == writingGen_;
    if (latest) {
      writingGen_ = 0;
      latest_ = d.status;
    }
    if (d.status) {
      if (d.name == e.doc().name) {
        e.doc().recoveryGen = d.gen;
        own_[index(d.slot)] = d.stamp;
        // Back in the first place: the writer removed the second copy.
        if (d.slot == CopySlot::first) own_[1].reset();
      }
      lastStored_ = e.doc().recoverySaved;
    } else {
      e.ses.message.add("Can't keep a recovery copy of the changes: " + d.status.error().message, true);
      // Nothing is recorded: the next command tries again, without the wait.
      if (latest) e.doc().recoverySaved = lastStored_;
    }
  }
}

void RecoveryCopies::flush(Editor& e) {
  writer_.flush();
  report(e);
}

CopySlot RecoveryCopies::place(Editor& e) {
  // A copy of ours on its way keeps the place it was given: the store may
  // hold it already, under a stamp not yet reported.
  if (writingGen_ != 0) return e.doc().recoveryBlocked ? CopySlot::second : CopySlot::first;
  auto there = store_->StatRecovery(e.doc().name, CopySlot::first);
  // Unknown: the place stays as it was; the store's error shows when the copy fails.
  if (there) e.doc().recoveryBlocked = there->has_value() && *there != own_[0];
  return e.doc().recoveryBlocked ? CopySlot::second : CopySlot::first;
}

void RecoveryCopies::submit(Editor& e, CopyJob job, Clock::time_point now) {
  if (job.slot == CopySlot::first) job.drop = own_[1];
  writingGen_ = job.gen;
  writer_.submit(std::move(job));
  e.doc().recoverySaved = now;
}

void RecoveryCopies::keepSnapshot(Editor& e) {
  std::optional<CopyJob> job;
  if (keeps(e) && e.Modified())
    job = CopyJob{store_,
                  e.doc().name,
                  e.lines(),
                  e.doc().opt.fileFormat == "dos",
                  e.doc().recoveryBlocked ? CopySlot::second : CopySlot::first,
                  std::nullopt,
                  e.doc().buf.gen(),
                  ++seq_};
  std::lock_guard lock(snapMu_);
  // The one replaced goes when `job` does, after the lock.
  if (!sealed_) std::swap(snapshot_, job);
}

Status RecoveryCopies::storeSnapshot(std::chrono::milliseconds limit) {
  // On the thread that ends the process: what handing the job over throws is
  // the copy's error, told on the way out.
  try {
    return snapshotNow(limit);
  } catch (...) {
    return std::unexpected(thrownError());
  }
}

Status RecoveryCopies::snapshotNow(std::chrono::milliseconds limit) {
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

std::optional<Clock::time_point> RecoveryCopies::copyDue(Editor& e) {
  std::lock_guard lock(snapMu_);
  if (!snapshot_ || sealed_ || snapshot_->name != e.doc().name) return std::nullopt;
  if (snapshot_->gen == e.doc().recoveryGen || snapshot_->gen == writingGen_) return std::nullopt;
  return e.doc().recoverySaved + std::chrono::seconds(1);
}

void RecoveryCopies::storeDue(Editor& e) {
  report(e);
  std::optional<CopyJob> job;
  {
    std::lock_guard lock(snapMu_);
    if (snapshot_ && !sealed_) job = *snapshot_;  // the lines are shared: O(1)
  }
  if (!job || !store_ || job->name != e.doc().name) return;
  const bool wasBlocked = e.doc().recoveryBlocked;
  job->slot = place(e);
  if (e.doc().recoveryBlocked != wasBlocked) e.doc().recoveryGen = 0;
  if (job->gen == e.doc().recoveryGen || job->gen == writingGen_) return;
  submit(e, std::move(*job), e.clock->now());
  timerCopy_ = true;
}

void RecoveryCopies::saveRecovery(Editor& e, bool force) {
  if (force) {
    writer_.flush();
    forced_ = {};
  } else if (timerCopy_) {
    // A copy the wait for keys started fails within moments too: its failure
    // shows after this command, not the next.
    (void)writer_.flushFor(settle);  // one still on its way is reported later
  }
  timerCopy_ = false;
  report(e);
  if (!keeps(e)) return;
  if (!e.Modified()) {
    // Back to the file's text (an undo): a copy would only mislead.
    if (holdsCopy()) removeRecovery(e);
    return;
  }
  const Clock::time_point now = e.clock->now();
  if (!force && now - e.doc().recoverySaved < std::chrono::seconds(1)) return;
  const bool wasBlocked = e.doc().recoveryBlocked;
  const CopySlot slot = place(e);
  // Moved to the other place: the text there is not this generation's.
  if (e.doc().recoveryBlocked != wasBlocked) e.doc().recoveryGen = 0;
  const std::int64_t gen = e.doc().buf.gen();
  if (gen != e.doc().recoveryGen && gen != writingGen_) {
    // Between commands the text is the last snapshot's; a forced copy may hold
    // more (a command cut short by the end of input), so it counts as newer.
    submit(e,
           CopyJob{store_, e.doc().name, e.lines(), e.doc().opt.fileFormat == "dos", slot, std::nullopt, gen,
                   force ? ++seq_ : seq_},
           now);
    // A full disk or a directory that can't be written fails within moments;
    // a large copy still on its way goes on while the editor waits for keys.
    if (!force && writer_.flushFor(settle)) report(e);
  }
  if (!force) return;
  flush(e);
  if (e.doc().recoveryGen != e.doc().buf.gen())
    forced_ = latest_ ? fail("the copy was not stored") : latest_;
}

void RecoveryCopies::removeRecovery(Editor& e) {
  if (!keeps(e)) return;
  // A copy written after the removal would outlive the changes it keeps.
  writer_.cancel();
  for (CopyDone& d : writer_.take())
    if (d.status && d.name == e.doc().name) own_[index(d.slot)] = d.stamp;
  writingGen_ = 0;
  for (CopySlot s : kSlots) {
    // Only what this editor stored: another's copy since is left alone.
    if (own_[index(s)]) (void)store_->RemoveRecovery(e.doc().name, s, own_[index(s)]);  // a copy that stays is harmless
    own_[index(s)].reset();
  }
  e.doc().recoveryGen = 0;
  // The next change is copied at once (under a new name, after «:f»).
  e.doc().recoverySaved = {};
}

void RecoveryCopies::checkRecovery(Editor& e) {
  // A copy found for the file before does not block this one.
  e.doc().recoveryBlocked = false;
  // The copies on their way belong to the file that was open before.
  writer_.flush();
  (void)writer_.take();
  writingGen_ = 0;
  own_[0].reset();
  own_[1].reset();
  e.doc().recoveryGen = 0;
  if (!keeps(e)) return;
  auto first = store_->StatRecovery(e.doc().name, CopySlot::first);
  auto second = store_->StatRecovery(e.doc().name, CopySlot::second);
  e.doc().recoveryBlocked = first && first->has_value();
  if (!e.doc().recoveryBlocked && !(second && second->has_value())) return;
  e.setMsg("E325: ATTENTION: " + quote(e.doc().name) +
               " has a recovery copy of changes not written; vi -r " + e.doc().name + " gets them back",
           true);
}

Status RecoveryCopies::recover(Editor& e, const std::string& name) {
  if (auto st = e.Open(name); !st) return st;
  if (!keeps(e))
    return fail("E305: No recovery file found for " + name + ": this editor keeps none");
  // The first copy, else the second one that an editor kept beside another's.
  CopySlot slot = CopySlot::first;
  auto copy = store_->LoadRecovery(e.doc().name, slot);
  if (!copy && copy.error().notFound()) {
    slot = CopySlot::second;
    copy = store_->LoadRecovery(e.doc().name, slot);
  }
  if (!copy) {
    if (copy.error().notFound()) return fail("E305: No recovery file found for " + name);
    return std::unexpected(
        Error("recover " + name + ": " + copy.error().message, copy.error().code));
  }
  auto stamp = store_->StatRecovery(e.doc().name, slot);
  Decoding d = decodeFile(
      copy->view(), [&](std::size_t upTo) { copy->discard(upTo); }, e.doc().buf.nextID() + 1);
  e.loadNumbered(std::move(d.lines));
  e.doc().opt.fileFormat = d.format.dos ? "dos" : "unix";
  // The copy's text is not in the file: quitting must object until it is written or given up.
  e.doc().buf.touch();
  // From now on this editor owns the copy and replaces it with its own.
  e.doc().recoveryBlocked = false;
  if (stamp && *stamp) own_[index(slot)] = **stamp;
  // A file changed on disk after the copy was taken is not the text the
  // copy changed: writing over it must be asked for with "!".
  const bool changed = stamp && *stamp && e.doc().diskInfo && e.doc().diskInfo->ModTime > (*stamp)->modTime;
  if (changed) {
    e.doc().diskInfo = FileInfo{-1, (*stamp)->modTime};
    e.setMsg("Recovered " + quote(name) +
                 ", but the file has changed since the copy was kept: check the text, then :w! "
                 "replaces the file, or :q! gives the copy up",
             true);
    return {};
  }
  e.setMsg("Recovered " + quote(name) + ": check the text, then :w writes it, or :q! gives it up");
  return {};
}

}  // namespace pembit

#include "pembit/storage/recovery.h"

#include <gtest/gtest.h>

#include <thread>

#include "pembit/core/editor.h"
#include "pembit/storage/fake_store.h"
#include "support/thread_refusal.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() {
    store.files["a.txt"] = "v0\n";
    e = editorOver(&store);
  }
  // A test that stops early may leave the store held; the writer would then wait forever and the
  // copies could not be destroyed. This body runs before the members go.
  ~RecoveryTest() override { store.release(); }

  std::unique_ptr<Editor> editorOver(Files* f) {
    auto ed = New(nullptr, f, nullptr);
    // The cast gives null for a store that is only a Files, which is how the copies learn that it
    // keeps none.
    copies.attach(*ed, dynamic_cast<RecoveryStore*>(f));
    ed->clock = &clock;
    return ed;
  }
  // One command that changes the text, then the loop's copy; `wait` lets the
  // writer finish, as the time until the next command usually does.
  void change(bool wait = true) {
    // Cleared first, so that a message seen afterwards belongs to this command.
    e->ses.message.clear();
    command(*e, [&] { e->setLine(0, Line(fromUTF8("v" + std::to_string(++changes)))); });
    copies.saveRecovery(*e, false);
    if (wait) copies.flush(*e);
  }
  // A command that changes nothing.
  void idle() {
    // The clock stays put and the text keeps its generation, so a save here can only be one still
    // owed from an earlier command.
    e->ses.message.clear();
    copies.saveRecovery(*e, false);
    copies.flush(*e);
  }

  // Destroyed in reverse order: the editor goes first, then the copies with their writer, and the
  // clock and store they use last.
  FakeStore store;
  FakeClock clock;
  RecoveryCopies copies;
  std::unique_ptr<Editor> e;
  int changes = 0;
};

TEST_F(RecoveryTest, WhenACopyIsTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;  // change, idle, force, write, or +milliseconds
    std::vector<std::string> saves;
    std::optional<std::string> copy;
  };
  // In the second case v1 is copied at 0 ms and v2 typed at 500 ms. The idle at 999 ms is still
  // too early; the one at exactly 1000 ms copies v2.
  const Case cases[] = {
      {"the first change is copied when its command ends", {"change"}, {"v1\n"}, "v1\n"},
      {"a change within the second waits for a command a second after the copy",
       {"change", "+500", "change", "idle", "+499", "idle", "+1", "idle"},
       {"v1\n", "v2\n"},
       "v2\n"},
      {"a forced copy does not wait for the second",
       {"change", "+10", "change", "force"},
       {"v1\n", "v2\n"},
       "v2\n"},
      {"a generation is copied once", {"change", "+2000", "idle", "force"}, {"v1\n"}, "v1\n"},
      {"no copy without changes", {"idle", "force", "+5000", "idle"}, {}, std::nullopt},
      {"written text needs no copy and loses its copy",
       {"change", "write", "+2000", "idle", "force"},
       {"v1\n"},
       std::nullopt},
      {"changes after a write are copied again",
       {"change", "write", "+2000", "change"},
       {"v1\n", "v2\n"},
       "v2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStore s;
    s.files["a.txt"] = "v0\n";
    RecoveryCopies rc;
    auto ed = New(nullptr, &s, nullptr);
    rc.attach(*ed, &s);
    // The clock is shared and runs on from case to case; only differences in time matter.
    ed->clock = &clock;
    ASSERT_TRUE(ed->Open("a.txt"));
    int n = 0;
    for (const std::string& step : c.steps) {
      if (step == "change")
        command(*ed, [&] { ed->setLine(0, Line(fromUTF8("v" + std::to_string(++n)))); });
      // Stands for a successful write: the buffer counts as saved, then its copy is removed. No
      // file is touched.
      if (step == "write") {
        ed->doc().buf.markSaved();
        rc.removeRecovery(*ed);
      }
      if (step[0] == '+') clock.t += std::chrono::milliseconds(std::stoi(step.substr(1)));
      // Passing time and writing ask for no copy by themselves; a due copy waits until a command
      // ends.
      if (step == "change" || step == "idle") rc.saveRecovery(*ed, false);
      if (step == "force") rc.saveRecovery(*ed, true);
      // Flushing after every step keeps a waiting text from being replaced by a newer one, so the
      // list of saves is the same on every run.
      rc.flush(*ed);
      EXPECT_EQ(ed->ses.message.err, false) << step;
    }
    EXPECT_EQ(s.saves(), c.saves);
    EXPECT_EQ(s.copy("a.txt"), c.copy);
  }
}

TEST_F(RecoveryTest, NoCopyWhereTheEditorKeepsNone) {
  FakeFiles plain;
  plain.files["a.txt"] = "v0\n";
  struct Case {
    const char* what;
    Files* files;
    std::string name;
  };
  const Case cases[] = {
      {"no name", &store, ""},
      {"a store without copies", &plain, "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ed = editorOver(c.files);
    ed->doc().name = c.name;
    command(*ed, [&] { ed->setLine(0, Line(fromUTF8("x"))); });
    copies.saveRecovery(*ed, false);
    copies.saveRecovery(*ed, true);
    copies.flush(*ed);
    // Zero means that no copy of this text is on disk. Having nowhere to keep one is not an error,
    // so the message stays empty too.
    EXPECT_EQ(ed->doc().recoveryGen, 0);
    EXPECT_EQ(ed->ses.message.msg, "");
  }
  EXPECT_TRUE(store.saves().empty());
}

TEST_F(RecoveryTest, TheCopyHasTheFileFormatsLineEnds) {
  ASSERT_TRUE(e->Open("a.txt"));
  // Lines in memory hold no line ends; the format supplies them when the copy is made, so v1
  // becomes v1\r\n although the file on disk ends its line with \n.
  e->doc().opt.fileFormat = "dos";
  change();
  EXPECT_EQ(store.copy("a.txt"), "v1\r\n");
  EXPECT_EQ(e->doc().recoveryGen, e->doc().buf.gen());
}

TEST_F(RecoveryTest, AFailedCopyIsReportedAndTriedAfterEveryCommand) {
  ASSERT_TRUE(e->Open("a.txt"));
  store.saveError = "disk full";
  change();
  EXPECT_EQ(e->ses.message.msg, "Can't keep a recovery copy of the changes: disk full");
  EXPECT_TRUE(e->ses.message.err);
  // The generation is recorded only once a save succeeds, which is what makes the next command try
  // again.
  EXPECT_EQ(e->doc().recoveryGen, 0);
  idle();  // within the second: a failure does not count as the second's copy
  EXPECT_EQ(store.saves().size(), 2u);
  EXPECT_EQ(e->ses.message.msg, "Can't keep a recovery copy of the changes: disk full");
  // The flush in idle has left the writer with nothing to do, so the field can be changed without
  // a race.
  store.saveError.reset();
  idle();
  EXPECT_EQ(e->ses.message.msg, "");
  EXPECT_EQ(store.copy("a.txt"), "v1\n");
  EXPECT_EQ(e->doc().recoveryGen, e->doc().buf.gen());
}

// The encoder runs out of memory on the writer's thread: the editor is told,
// keeps going, and the next command tries the copy again.
TEST_F(RecoveryTest, ACopyThatRunsOutOfMemoryIsReportedAndTriedAgain) {
  ASSERT_TRUE(e->Open("a.txt"));
  store.outOfMemory = 1;
  change();
  EXPECT_EQ(e->ses.message.msg, "Can't keep a recovery copy of the changes: out of memory");
  EXPECT_TRUE(e->ses.message.err);
  EXPECT_EQ(e->doc().recoveryGen, 0);
  EXPECT_EQ(store.copy("a.txt"), std::nullopt);
  idle();  // the next command, within the second
  EXPECT_EQ(e->ses.message.msg, "");
  EXPECT_EQ(store.copy("a.txt"), "v1\n");
  EXPECT_EQ(e->doc().recoveryGen, e->doc().buf.gen());
  // The writer lives on.
  clock.t += 2s;
  change();
  EXPECT_EQ(store.copy("a.txt"), "v2\n");
}

// The writer's thread cannot start: the copy fails as a write would, and the
// next command starts it.
TEST_F(RecoveryTest, AWriterThatCannotStartIsReportedAndTriedAgain) {
  if (!testsupport::canRefuseThreads()) GTEST_SKIP() << "the sanitizers start threads their own way";
  ASSERT_TRUE(e->Open("a.txt"));
  testsupport::refuseThreads();
  change();
  testsupport::allowThreads();
  EXPECT_EQ(e->ses.message.msg,
            "Can't keep a recovery copy of the changes: no thread to write it: Resource temporarily unavailable");
  EXPECT_TRUE(e->ses.message.err);
  EXPECT_EQ(store.copy("a.txt"), std::nullopt);
  idle();
  EXPECT_EQ(e->ses.message.msg, "");
  EXPECT_EQ(store.copy("a.txt"), "v1\n");
}

TEST_F(RecoveryTest, CommandsDoNotWaitForTheWriterAndANewerTextReplacesOneWaiting) {
  ASSERT_TRUE(e->Open("a.txt"));
  store.hold();
  change(false);  // returns while the store holds the first copy
  // The writer must have taken v1 before the next change; otherwise v2 could replace it while it
  // waits and the saves would differ.
  store.waitStarted(1);
  clock.t += 1s;
  change(false);
  clock.t += 1s;
  // v2 is still waiting behind the held v1, so v3 takes its place: three changes make two saves.
  change(false);
  EXPECT_EQ(e->doc().recoveryGen, 0);  // nothing has reached the disk yet
  store.release();
  copies.flush(*e);
  EXPECT_EQ(store.saves(), (std::vector<std::string>{"v1\n", "v3\n"}));
  EXPECT_EQ(e->doc().recoveryGen, e->doc().buf.gen());
}

TEST_F(RecoveryTest, AForcedCopyWaitsForTheWriter) {
  ASSERT_TRUE(e->Open("a.txt"));
  store.hold();
  change(false);
  store.waitStarted(1);
  // Typed within the second after v1, so only a forced copy would take it now.
  command(*e, [&] { e->setLine(0, Line(fromUTF8("last"))); });
  // The forced call blocks this thread until its text is stored, so another thread has to release
  // the store.
  std::thread releaser([&] {
    store.waitStarted(1);
    store.release();
  });
  copies.saveRecovery(*e, true);
  releaser.join();
  // Back from the forced copy, the latest text is in the store.
  EXPECT_EQ(store.copy("a.txt"), "last\n");
  EXPECT_EQ(e->doc().recoveryGen, e->doc().buf.gen());
}

TEST_F(RecoveryTest, NoCopyOutlivesItsRemoval) {
  ASSERT_TRUE(e->Open("a.txt"));
  store.hold();
  change(false);
  store.waitStarted(1);
  clock.t += 1s;
  change(false);  // waits behind the one being written
  // Removal has to wait for the save in progress, so it runs on its own thread while this one
  // releases the store. Whichever comes first, neither the running copy nor the waiting one may be
  // left.
  std::thread remover([&] { copies.removeRecovery(*e); });
  store.release();
  remover.join();
  EXPECT_EQ(store.copy("a.txt"), std::nullopt);
  // With the copy gone, the text counts as not copied again.
  EXPECT_EQ(e->doc().recoveryGen, 0);
}

// When the editor's thread does not end, another thread stores the text of
// the last command that ended, never that of one cut short.
TEST_F(RecoveryTest, TheSnapshotIsTheTextBetweenCommands) {
  ASSERT_TRUE(e->Open("a.txt"));
  copies.keepSnapshot(*e);
  // Starts as a failure, so that success below proves the call ran and found nothing to do.
  Status st = fail("not run");
  // Joins before returning, so st can be read here without a lock.
  auto storeFromAnotherThread = [&] { std::thread([&] { st = copies.storeSnapshot(5s); }).join(); };
  storeFromAnotherThread();  // no changes: nothing to store
  EXPECT_TRUE(st);
  EXPECT_TRUE(store.saves().empty());

  RecoveryCopies fresh;  // the first call sealed the copies above
  // Leaves only the new copies listening to this editor's events.
  e->events.unsubscribe(&copies);
  fresh.attach(*e, &store);
  // v1 is copied at once. v2 falls within the same second and exists only as a snapshot until
  // storeSnapshot saves it.
  for (const char* text : {"v1", "v2"}) {
    command(*e, [&] { e->setLine(0, Line(fromUTF8(text))); });
    fresh.keepSnapshot(*e);
    fresh.saveRecovery(*e, false);  // the second is within the second: no copy yet
  }
  fresh.flush(*e);
  // Begun and not ended, as when a command is cut short: the buffer now holds text the snapshot
  // must not contain.
  e->doc().buf.beginCommand();
  e->setLine(0, Line(fromUTF8("half done")));
  std::thread([&] { st = fresh.storeSnapshot(5s); }).join();
  EXPECT_TRUE(st);
  EXPECT_EQ(store.saves(), (std::vector<std::string>{"v1\n", "v2\n"}));
  // Sealed: no later snapshot is kept; the editor's own forced copy still
  // follows, as when its thread ends after all.
  fresh.keepSnapshot(*e);
  std::thread([&] { st = fresh.storeSnapshot(5s); }).join();
  EXPECT_EQ(store.saves().size(), 2u);
  fresh.saveRecovery(*e, true);
  EXPECT_EQ(store.copy("a.txt"), "half done\n");
}

TEST_F(RecoveryTest, ASnapshotOnDiskIsNotWrittenAgain) {
  ASSERT_TRUE(e->Open("a.txt"));
  command(*e, [&] { e->setLine(0, Line(fromUTF8("v1"))); });
  copies.keepSnapshot(*e);
  copies.saveRecovery(*e, false);
  copies.flush(*e);
  // The snapshot kept after this has the generation already on disk, so storeSnapshot succeeds
  // without a save.
  command(*e, [&] { e->view.cur = {0, 1}; });  // a motion: the same text
  copies.keepSnapshot(*e);
  copies.saveRecovery(*e, false);
  EXPECT_TRUE(copies.storeSnapshot(5s));
  EXPECT_EQ(store.saves(), (std::vector<std::string>{"v1\n"}));
}

// Whichever thread hands its copy to the writer last, the newer text stays:
// the editor's forced copy (its thread ended late) is newer than the snapshot.
TEST_F(RecoveryTest, AnOlderSnapshotNeverReplacesANewerCopy) {
  // Both orders are run, since either thread may reach the writer first when the editor ends late.
  for (const bool snapshotFirst : {false, true}) {
    SCOPED_TRACE(snapshotFirst ? "the snapshot is being written"
                               : "the forced copy is being written");
    FakeStore s;
    s.files["a.txt"] = "v0\n";
    RecoveryCopies rc;
    auto ed = editorOver(&s);
    // editorOver attached the fixture's copies; they are taken off so that only rc serves this
    // editor.
    ed->events.unsubscribe(&copies);
    rc.attach(*ed, &s);
    ASSERT_TRUE(ed->Open("a.txt"));
    command(*ed, [&] { ed->setLine(0, Line(fromUTF8("snapshot"))); });
    rc.keepSnapshot(*ed);
    // The open command makes the two texts differ: the forced copy takes the buffer as it stands,
    // while the snapshot keeps the text from before.
    ed->doc().buf.beginCommand();
    ed->setLine(0, Line(fromUTF8("newer")));
    s.hold();
    Status st;
    std::thread first, second;
    auto fromSnapshot = [&] { st = rc.storeSnapshot(5s); };
    auto force = [&] { rc.saveRecovery(*ed, true); };
    first = snapshotFirst ? std::thread(fromSnapshot) : std::thread(force);
    // Once the first save has begun, its place is certain before the second thread starts.
    s.waitStarted(1);
    second = snapshotFirst ? std::thread(force) : std::thread(fromSnapshot);
    s.release();
    first.join();
    second.join();
    // The snapshot's caller gets success even when its text gave way to the newer one, since the
    // disk holds something later.
    EXPECT_TRUE(st);
    EXPECT_EQ(s.copy("a.txt"), "newer\n");
    // The last save must be the newer text. With the forced copy first, this shows that the older
    // snapshot was not written after it.
    EXPECT_EQ(s.saves().back(), "newer\n");
  }
}

TEST_F(RecoveryTest, AStoreThatDoesNotAnswerIsGivenUp) {
  ASSERT_TRUE(e->Open("a.txt"));
  command(*e, [&] { e->setLine(0, Line(fromUTF8("v1"))); });
  copies.keepSnapshot(*e);
  store.hold();
  // The held store cannot finish, so the call must come back by itself after 50 ms with an error.
  const Status st = copies.storeSnapshot(50ms);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "the copy did not reach the disk in time");
  store.release();
}

TEST_F(RecoveryTest, AFileWithACopyIsReportedAndItsCopyLeftAlone) {
  // Put there before Open, so it counts as another editor's copy.
  store.putCopy("a.txt", "kept\n");
  const int stats = store.stats();
  ASSERT_TRUE(e->Open("a.txt"));
  EXPECT_GT(store.stats(), stats);  // what the store knows of the copy, not its text
  // The first place is taken, so this editor's copies go to the second.
  EXPECT_TRUE(e->doc().recoveryBlocked);
  EXPECT_EQ(e->ses.message.msg,
            "E325: ATTENTION: \"a.txt\" has a recovery copy of changes not written; vi -r a.txt "
            "gets them back");
  EXPECT_TRUE(e->ses.message.err);
  // This editor's changes go to a copy of their own beside the other.
  change();
  // This generation is already in the second place; forcing it must not spill into the first.
  copies.saveRecovery(*e, true);
  EXPECT_EQ(store.copy("a.txt"), "kept\n");
  EXPECT_EQ(store.copy("a.txt", CopySlot::second), "v1\n");
  e->doc().buf.markSaved();
  // Removal touches only the place this editor uses.
  copies.removeRecovery(*e);
  EXPECT_EQ(store.copy("a.txt"), "kept\n");
  EXPECT_EQ(store.copy("a.txt", CopySlot::second), std::nullopt);
  // Another file without a copy is this editor's again.
  ASSERT_TRUE(e->Open("b.txt"));
  EXPECT_FALSE(e->doc().recoveryBlocked);
  change();
  // The counter runs on across files, so this is v2.
  EXPECT_EQ(store.copy("b.txt"), "v2\n");
}

TEST_F(RecoveryTest, ASecondCopyAloneIsReportedAndRecovered) {
  store.putCopy("a.txt", "second\n", CopySlot::second);
  ASSERT_TRUE(e->Open("a.txt"));
  EXPECT_FALSE(e->doc().recoveryBlocked);  // the first place is free
  EXPECT_TRUE(e->ses.message.msg.starts_with("E325: ATTENTION: \"a.txt\"")) << e->ses.message.msg;
  // Another editor over the same store, as when the user starts again to recover.
  auto r = editorOver(&store);
  // With the first place empty, the text comes from the second.
  ASSERT_TRUE(Recover(*r, copies, "a.txt"));
  EXPECT_EQ(textOf(r->lines()), (std::vector<std::string>{"second"}));
  // Its next copy takes the first place, and the second goes.
  copies.keepSnapshot(*r);
  copies.saveRecovery(*r, false);
  copies.flush(*r);
  EXPECT_EQ(store.copy("a.txt"), "second\n");
  EXPECT_EQ(store.copy("a.txt", CopySlot::second), std::nullopt);
}

TEST_F(RecoveryTest, ARecoveredFileChangedOnDiskSinceItsCopyMustBeForcedOver) {
  using std::chrono::sys_time;
  struct Case {
    const char* what;
    std::chrono::hours copyAt, fileAt;
    bool warned;
  };
  const Case cases[] = {
      {"the file is older than the copy", std::chrono::hours(2), std::chrono::hours(1), false},
      {"the file changed after the copy", std::chrono::hours(1), std::chrono::hours(2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStore s;
    RecoveryCopies rc;
    s.files["a.txt"] = "disk\n";
    s.infos["a.txt"] = FileInfo{5, sys_time<std::chrono::nanoseconds>(c.fileAt)};
    // Set before putCopy, which stamps the copy with it.
    s.copyTime = sys_time<std::chrono::nanoseconds>(c.copyAt);
    s.putCopy("a.txt", "copy\n");
    auto ed = editorOver(&s);
    ed->events.unsubscribe(&copies);
    rc.attach(*ed, &s);
    ASSERT_TRUE(Recover(*ed, rc, "a.txt"));
    EXPECT_EQ(ed->ses.message.err, c.warned) << ed->ses.message.msg;
    if (c.warned) {
      EXPECT_EQ(ed->ses.message.msg,
                "Recovered \"a.txt\", but the file has changed since the copy was kept: check "
                "the text, then :w! replaces the file, or :q! gives the copy up");
    }
    // What the write command compares with the file on disk.
    EXPECT_EQ(ed->doc().diskInfo != s.infos["a.txt"], c.warned);
  }
}

TEST_F(RecoveryTest, RecoverFailures) {
  FakeFiles plain;
  plain.files["a.txt"] = "v0\n";
  struct Case {
    const char* what;
    Files* files;
    std::function<void()> setup;
    std::string error;
  };
  // The setups add up, as the store is shared: loadError is still set in the last case, and yet
  // the file's own failure is the one reported.
  const Case cases[] = {
      {"a store without copies", &plain, [] {},
       "E305: No recovery file found for a.txt: this editor keeps none"},
      {"no copy", &store, [] {}, "E305: No recovery file found for a.txt"},
      {"an unreadable copy", &store, [&] { store.loadError = "permission denied"; },
       "recover a.txt: permission denied"},
      {"an unreadable file", &store, [&] { store.readErrors["a.txt"] = Error("boom"); },
       "open a.txt: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    auto ed = editorOver(c.files);
    auto st = Recover(*ed, copies, "a.txt");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, c.error);
  }
}

TEST_F(RecoveryTest, RecoverTakesTheCopyAsUnwrittenChangesAndOwnsIt) {
  // The copy ends its lines with \r\n while the file on disk uses \n, which shows that the
  // recovered text brings its own format.
  store.putCopy("a.txt", "new\r\nline\r\n");
  ASSERT_TRUE(Recover(*e, copies, "a.txt"));
  EXPECT_EQ(textOf(e->lines()), (std::vector<std::string>{"new", "line"}));
  EXPECT_EQ(e->doc().opt.fileFormat, "dos");
  EXPECT_TRUE(e->Modified());
  // The recovered copy now belongs to this editor, so its next save replaces it in the first
  // place.
  EXPECT_FALSE(e->doc().recoveryBlocked);
  EXPECT_TRUE(e->doc().diskInfo);  // what Open found for the file on disk
  EXPECT_EQ(e->ses.message.msg,
            "Recovered \"a.txt\": check the text, then :w writes it, or :q! gives it up");
  EXPECT_FALSE(e->ses.message.err);
  change();
  EXPECT_EQ(store.copy("a.txt"), "v1\r\nline\r\n");
}

}  // namespace
}  // namespace pembit

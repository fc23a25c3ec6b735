/*
 * Exercises the on-disk store of recovery copies against a real POSIX file system. Each fixture
 * test gets a fresh temporary tree, points the store at a folder in it that does not exist yet,
 * and checks both what the calls return and what is on disk. A saved text becomes two files that
 * share a hashed base name: `.kqr` holds the text and `.path` the edited file's absolute name,
 * which is what lets the list give names back. Saving returns a stamp that a later removal can
 * name. Two tests also attach the store to an editor through `RecoveryCopies`, in the order
 * attach, change, save, flush, to see what the user is told.
 */
#include "pembit/platform/recovery_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "pembit/core/editor.h"
#include "pembit/storage/fake_store.h"
#include "pembit/text/text.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

class OSStoreTest : public ::testing::Test {
 protected:
  // `mkdtemp` writes the chosen name into its argument, so the template must be a writable array
  // and not a string literal. Only `dir` exists afterwards: the three levels of `RecoveryDir` are
  // left for the first save to make.
  OSStoreTest() {
    char tmpl[] = "/tmp/pembit-recovery-XXXXXX";
    dir = ::mkdtemp(tmpl);
    store.RecoveryDir = dir + "/cache/pembit/recovery";
  }
  ~OSStoreTest() override { fs::remove_all(dir); }

  // Returns the permission bits alone; the mask drops the file type. `stat` follows links, so for
  // a link this is the mode of its target. When `stat` fails the test is marked failed and the
  // zeroed struct gives 0.
  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
  // Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
  // empty file, so a comparison with non-empty text also proves that the file exists.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  OSStore store;
};

TEST(RecoveryNames, AreTheFirstHalfOfTheSha256OfTheAbsolutePath) {
  // The 32 hex digits are 16 of the digest's 32 bytes. The values are fixed literals because
  // copies are found again by this name: another hash or length would orphan those already on
  // disk.
  EXPECT_EQ(recoveryBase("/home/u/a.txt"), "7f5d5e2be93fbb3727950301642c0561");
  EXPECT_EQ(recoveryBase("/tmp/\xc3\xbc x.txt"), "bcc57e2f207f1aca519d255ecf43dc8d");
}

TEST_F(OSStoreTest, ACopyAndItsPathAreWrittenPrivately) {
  const std::string name = dir + "/a.txt";
  ASSERT_TRUE(store.SaveRecovery(name, "one\ntwo\n", CopySlot::first));
  // The first slot uses the bare base name; the second adds `-2` before the extension.
  const std::string base = store.RecoveryDir + "/" + recoveryBase(name);
  EXPECT_EQ(contents(base + ".kqr"), "one\ntwo\n");
  EXPECT_EQ(contents(base + ".path"), name);
  EXPECT_EQ(modeOf(base + ".kqr"), 0600u);
  EXPECT_EQ(modeOf(base + ".path"), 0600u);
  EXPECT_EQ(modeOf(store.RecoveryDir), 0700u);
  EXPECT_EQ(modeOf(dir + "/cache/pembit"), 0700u);  // missing parents too
  auto back = store.LoadRecovery(name, CopySlot::first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->view(), "one\ntwo\n");
  // Nothing but the two files: no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.RecoveryDir), fs::directory_iterator()), 2);
}

TEST_F(OSStoreTest, TheNameIsTheAbsolutePathWithoutResolvingLinks) {
  fs::create_directory(dir + "/real");
  fs::create_directory_symlink(dir + "/real", dir + "/link");
  // The working directory belongs to the whole process, so it is put back before the first
  // assertion, which could leave the test early.
  const std::string cwd = fs::current_path();
  fs::current_path(dir);
  // `sub` does not exist, so `..` has to be cancelled in the text of the path and not by asking
  // the file system.
  auto relative = store.recoveryPath("./sub/../b.txt");
  fs::current_path(cwd);
  auto linked = store.recoveryPath(dir + "/link/b.txt");
  ASSERT_TRUE(relative);
  ASSERT_TRUE(linked);
  // The two expectations differ on purpose. A relative name is joined to the working directory,
  // which the system reports with links resolved, hence `canonical`. A name that is already
  // absolute keeps its links as typed.
  EXPECT_EQ(relative->absName, fs::canonical(dir).string() + "/b.txt");
  EXPECT_EQ(linked->absName, dir + "/link/b.txt");
  EXPECT_EQ(linked->copy, store.RecoveryDir + "/" + recoveryBase(dir + "/link/b.txt") + ".kqr");
  EXPECT_EQ(linked->pathFile,
            store.RecoveryDir + "/" + recoveryBase(dir + "/link/b.txt") + ".path");
}

TEST_F(OSStoreTest, RemovingDeletesBothFilesAndAMissingCopyIsNoError) {
  const std::string name = dir + "/a.txt";
  ASSERT_TRUE(store.SaveRecovery(name, "x\n", CopySlot::first));
  // Without a stamp the removal takes whichever copy is there.
  ASSERT_TRUE(store.RemoveRecovery(name, CopySlot::first, std::nullopt));
  EXPECT_TRUE(fs::is_empty(store.RecoveryDir));
  EXPECT_TRUE(store.RemoveRecovery(name, CopySlot::first, std::nullopt));
  // Removing a missing copy succeeds, but loading one is an error, marked `notFound` so that
  // callers can tell absence from a real failure.
  auto gone = store.LoadRecovery(name, CopySlot::first);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().notFound());
}

TEST_F(OSStoreTest, TheListHoldsThePathsThatHaveACopy) {
  auto none = store.RecoveryFiles();  // no directory yet
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  const std::string a = dir + "/a.txt", b = dir + "/b.txt", c = dir + "/c.txt";
  for (const std::string& n : {a, b, c}) ASSERT_TRUE(store.SaveRecovery(n, "x\n", CopySlot::first));
  // A path whose copy is gone is not listed.
  fs::remove(store.RecoveryDir + "/" + recoveryBase(c) + ".kqr");
  // The reverse case: a copy without a `.path` file has no name to report, so it must not appear
  // in the list either.
  std::ofstream(store.RecoveryDir + "/stray.kqr") << "x";
  auto list = store.RecoveryFiles();
  ASSERT_TRUE(list);
  std::vector<std::string> want{a, b};
  // The list is compared in order, and that order follows the hashed base names, not the paths
  // themselves.
  std::ranges::sort(want, {}, [](const std::string& n) { return recoveryBase(n); });
  std::vector<std::string> got;
  for (const auto& f : *list) got.push_back(f.path);
  EXPECT_EQ(got, want);
}

TEST_F(OSStoreTest, TheDefaultDirectoryIsInTheUsersCache) {
  // A null pointer means the variable is unset and "" means set but empty. A relative value counts
  // as absent: a relative `XDG_CACHE_HOME` falls back to `HOME`, and a relative `HOME` leaves no
  // directory at all.
  struct Case {
    const char* xdg;
    const char* home;
    std::string dir;  // empty: no directory
  };
  const Case cases[] = {
      {"/x/cache", "/h", "/x/cache/pembit/recovery"},
      {nullptr, "/h", "/h/.cache/pembit/recovery"},
      {"relative", "/h", "/h/.cache/pembit/recovery"},
      {nullptr, nullptr, ""},
      {"", "relative", ""},
  };
  // The values are copied into strings because a later `setenv` may invalidate the pointers that
  // `getenv` returned.
  const std::string oldXdg = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  const bool hadXdg = std::getenv("XDG_CACHE_HOME") != nullptr;
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // `RecoveryDir` stays unset here, so the environment decides. One store serves all the cases, so
  // the directory must be worked out at each call; a remembered one would fail the second case.
  OSStore def;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-"));
    c.xdg ? ::setenv("XDG_CACHE_HOME", c.xdg, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    auto d = def.recoveryDir();
    auto p = def.recoveryPath("/a.txt");
    if (c.dir.empty()) {
      EXPECT_FALSE(d);
      EXPECT_FALSE(p);
    } else {
      ASSERT_TRUE(d);
      EXPECT_EQ(*d, c.dir);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->copy, c.dir + "/" + recoveryBase("/a.txt") + ".kqr");
    }
  }
  hadXdg ? ::setenv("XDG_CACHE_HOME", oldXdg.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(OSStoreTest, AnUnwritableDirectoryIsReportedAfterEveryCommand) {
  std::ofstream(dir + "/file") << "x";
  // A path that runs through a regular file fails with "Not a directory" even for root, whereas a
  // folder made read-only would not stop root.
  store.RecoveryDir = dir + "/file/recovery";  // below a file: no one can make it
  FakeClock clock;
  RecoveryCopies copies;
  auto e = New(nullptr, &store, nullptr);
  copies.attach(*e, &store);
  e->clock = &clock;
  e->doc().name = dir + "/a.txt";
  // The message is cleared before each round, so the second one can only come from the second
  // attempt. The texts "x0" and "x1" differ, so each round really has a change to keep.
  for (int i = 0; i < 2; ++i) {
    e->ses.message.clear();
    command(*e, [&] { e->setLine(0, Line(fromUTF8("x" + std::to_string(i)))); });
    copies.saveRecovery(*e, false);
    copies.flush(*e);
    EXPECT_EQ(e->ses.message.msg, "Can't keep a recovery copy of the changes: Not a directory");
    EXPECT_TRUE(e->ses.message.err);
  }
}

// A copy is replaced whole: a reader sees the old text or the new, never a mix
// or a part.
TEST_F(OSStoreTest, ACopyOnDiskIsAlwaysWhole) {
  const std::string name = dir + "/a.txt";
  // Length and letter both differ, so a cut text or a mixture of the two equals neither.
  const std::string small(100, 's'), large(1 << 20, 'L');
  // A copy must exist before the reader starts: a missing file reads as empty and would be counted
  // as torn.
  ASSERT_TRUE(store.SaveRecovery(name, small, CopySlot::first));
  const std::string copy = store.RecoveryDir + "/" + recoveryBase(name) + ".kqr";
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string got = contents(copy);
      if (got != small && got != large) ++torn;
      ++reads;
    }
  });
  // Even rounds store the large text and odd ones the small, starting with large because small is
  // already there. So each save changes the content, with a shrinking and a growing replacement in
  // turn.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(store.SaveRecovery(name, i % 2 ? small : large, CopySlot::first));
  while (reads.load() < 10) std::this_thread::yield();
  // The wait above guarantees at least ten finished reads, so a count of zero torn ones cannot
  // come from a reader that never ran.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// Another user who can reach the directory could plant, read or break a copy:
// a directory that is not the user's own with mode 0700 is refused whole.
TEST_F(OSStoreTest, ADirectoryOthersCanReachIsRefused) {
  // `make` builds the directory at the given path, and `error` is the part of the message that
  // follows the quoted path.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string error;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"writable by others",
       [](const std::string& d) {
         // The mode is set in a second step because the umask would take bits away from one given
         // at creation.
         fs::create_directory(d);
         ::chmod(d.c_str(), 0777);
       },
       "is open to other users (mode 0777): recovery copies are kept only with mode 0700"},
      {"readable by the group",
       [](const std::string& d) {
         fs::create_directory(d);
         ::chmod(d.c_str(), 0750);
       },
       "is open to other users (mode 0750): recovery copies are kept only with mode 0700"},
      {"a link to a private directory",
       [](const std::string& d) {
         fs::create_directory(d + "-real");
         ::chmod((d + "-real").c_str(), 0700);
         // The target is private and the user's own, so the refusal can only be due to the link
         // itself.
         fs::create_directory_symlink(d + "-real", d);
       },
       "is not a directory"},
      {"another user's",
       [](const std::string& d) {
         fs::create_directory(d);
         ::chmod(d.c_str(), 0700);
         ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
       },
       "belongs to another user: no recovery copies are kept there", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a directory away
    // The pointer difference is the index of the case, which gives each one its own directory:
    // `/0`, `/1` and so on.
    const std::string rec = dir + "/" + std::to_string(&c - cases);
    c.make(rec);
    store.RecoveryDir = rec;
    const std::string want = "the recovery directory " + quote(rec) + " " + c.error;
    const std::string name = dir + "/a.txt";
    auto saved = store.SaveRecovery(name, "x\n", CopySlot::first);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, want);
    EXPECT_TRUE(fs::is_empty(rec));  // nothing was written into it
    // A copy someone put there is not trusted either.
    std::ofstream(rec + "/" + recoveryBase(name) + ".kqr") << "planted";
    // With its `.path` file the planted copy is a complete pair that would otherwise be listed, so
    // the errors below come from the directory and not from a missing half.
    std::ofstream(rec + "/" + recoveryBase(name) + ".path") << name;
    auto loaded = store.LoadRecovery(name, CopySlot::first);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, want);
    // This must be an error and not an empty result, since a successful stat without a stamp means
    // that there is no copy.
    auto seen = store.StatRecovery(name, CopySlot::first);
    ASSERT_FALSE(seen);
    EXPECT_EQ(seen.error().message, want);
    auto list = store.RecoveryFiles();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message, want);
    // The editor opening the file is not blocked by the planted copy, and
    // its first change says why no copy can be kept.
    FakeClock clock;
    RecoveryCopies copies;
    auto e = New(nullptr, &store, nullptr);
    copies.attach(*e, &store);
    e->clock = &clock;
    ASSERT_TRUE(e->Open(name));
    EXPECT_FALSE(e->doc().recoveryBlocked);
    command(*e, [&] { e->setLine(0, Line(fromUTF8("changed"))); });
    copies.saveRecovery(*e, false);
    copies.flush(*e);
    // Shown beside what the open said.
    EXPECT_TRUE(e->ses.message.msg.ends_with("Can't keep a recovery copy of the changes: " + want)) << e->ses.message.msg;
    // The failed save has neither replaced nor deleted the planted file.
    EXPECT_EQ(contents(rec + "/" + recoveryBase(name) + ".kqr"), "planted");
  }
}

// In the user's own directory, a copy that is not a plain file (a link, a
// pipe, a device) is refused without waiting or reading: nothing hangs, and
// opening the edited file reads no copy at all.
TEST_F(OSStoreTest, ACopyThatIsNotAPlainFileIsRefused) {
  const std::string name = dir + "/victim.txt";
  std::ofstream(name) << "mine\n";
  std::ofstream(dir + "/planted") << "planted\n";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // The kinds fail in different ways if opened carelessly: the first link would yield foreign
  // text, `/dev/zero` never ends, and opening a FIFO for reading waits for a writer.
  const Case cases[] = {
      {"a link to a planted text", [&](const std::string& p) { fs::create_symlink(dir + "/planted", p); }},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }},
  };
  ASSERT_TRUE(store.SaveRecovery(dir + "/other.txt", "x\n", CopySlot::first));  // makes the directory
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = store.recoveryPath(name);
    ASSERT_TRUE(p);
    // The previous case may have left a directory here, which a plain `remove` could not delete if
    // it held anything. A link is removed itself, not its target.
    fs::remove_all(p->copy);
    c.make(p->copy);
    std::ofstream(p->pathFile) << name;
    const auto started = std::chrono::steady_clock::now();
    auto loaded = store.LoadRecovery(name, CopySlot::first);
    ASSERT_FALSE(loaded);
    // A refused copy must not look like a missing one.
    EXPECT_FALSE(loaded.error().notFound());
    EXPECT_EQ(loaded.error().message, quote(recoveryBase(name) + ".kqr") +
                                          " in the recovery directory is not a regular file");
    EXPECT_FALSE(store.StatRecovery(name, CopySlot::first));
    auto list = store.RecoveryFiles();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);  // other.txt only
    FakeClock clock;
    RecoveryCopies copies;
    auto e = New(nullptr, &store, nullptr);
    copies.attach(*e, &store);
    e->clock = &clock;
    ASSERT_TRUE(e->Open(name));
    EXPECT_EQ(textOf(e->lines()), (std::vector<std::string>{"mine"}));
    EXPECT_FALSE(e->doc().recoveryBlocked);
    EXPECT_FALSE(Recover(*e, copies, name));
    // The limit covers the whole round: load, stat, list, open and recover.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  EXPECT_EQ(contents(dir + "/planted"), "planted\n");
}

// Root with HOME set to another user's home must not leave that user a cache
// folder owned by root, which would break the user's own copies.
TEST_F(OSStoreTest, NoFolderIsMadeInsideAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  const std::string home = dir + "/home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  // `home` is the nearest folder that exists, so it is the one whose owner decides whether
  // `.cache` may be made below it.
  store.RecoveryDir = home + "/.cache/pembit/recovery";
  auto saved = store.SaveRecovery(dir + "/a.txt", "x\n", CopySlot::first);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message,
            quote(home) + " belongs to another user, so no folder for recovery copies is made in it");
  EXPECT_FALSE(fs::exists(home + "/.cache"));
}

// The stamp tells one stored copy from the next, and a removal that names an
// older stamp leaves the newer copy: another editor's since.
TEST_F(OSStoreTest, AStampNamesOneCopy) {
  const std::string name = dir + "/a.txt";
  auto first = store.SaveRecovery(name, "one\n", CopySlot::first);
  ASSERT_TRUE(first);
  auto seen = store.StatRecovery(name, CopySlot::first);
  ASSERT_TRUE(seen);
  // The stamp that a save returns must equal the one read back from disk, or a later removal could
  // not match its own copy.
  EXPECT_EQ(*seen, *first);
  auto second = store.SaveRecovery(name, "two\n", CopySlot::first);
  ASSERT_TRUE(second);
  // Both texts are four bytes long and stored in quick succession, so size alone could not tell
  // the copies apart.
  EXPECT_NE(*second, *first);
  // A stamp that no longer matches is not an error: the call succeeds and leaves the newer copy.
  ASSERT_TRUE(store.RemoveRecovery(name, CopySlot::first, *first));
  EXPECT_EQ(store.LoadRecovery(name, CopySlot::first)->view(), "two\n");
  ASSERT_TRUE(store.RemoveRecovery(name, CopySlot::first, *second));
  // The outer result is success and the inner value is empty: the look-up worked and found no
  // copy.
  EXPECT_EQ(*store.StatRecovery(name, CopySlot::first), std::nullopt);
  // The second place has files of its own, listed as such.
  ASSERT_TRUE(store.SaveRecovery(name, "mine\n", CopySlot::second));
  EXPECT_TRUE(fs::exists(store.RecoveryDir + "/" + recoveryBase(name) + "-2.kqr"));
  auto list = store.RecoveryFiles();
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<OSStore::RecoveryFile>{{name, CopySlot::second}}));
}

// One editor removes its copy while another stores one under the same name:
// the other's copy is never the one removed, and it stays listed with its path.
TEST_F(OSStoreTest, ARemovalNeverTakesTheCopyStoredMeanwhile) {
  const std::string name = dir + "/a.txt";
  // A second store on the same directory stands for another editor; the two share nothing but the
  // files.
  OSStore other;
  other.RecoveryDir = store.RecoveryDir;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto mine = store.SaveRecovery(name, "mine\n", CopySlot::first);
    ASSERT_TRUE(mine);
    // Both orders must end alike. If this save lands first, the stamp no longer matches and the
    // removal leaves the copy; if the removal comes first, the save stores a new one. The many
    // rounds vary how the steps interleave.
    std::thread theirs([&] { EXPECT_TRUE(other.SaveRecovery(name, "theirs\n", CopySlot::first)); });
    // The result is kept and asserted only after the join, because leaving the test with a running
    // thread would terminate the process.
    const Status removed = store.RemoveRecovery(name, CopySlot::first, *mine);
    theirs.join();
    ASSERT_TRUE(removed);
    auto left = store.LoadRecovery(name, CopySlot::first);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->view(), "theirs\n");
    auto list = store.RecoveryFiles();
    ASSERT_TRUE(list);
    // One entry shows that the `.path` file survived too: a removal that took only that half would
    // leave a copy that loads but is not listed.
    EXPECT_EQ(list->size(), 1u);
  }
  // Nothing either editor took aside is left behind.
  for (const auto& f : fs::directory_iterator(store.RecoveryDir))
    EXPECT_FALSE(f.path().filename().string().starts_with(".")) << f.path();
}

}  // namespace
}  // namespace pembit

/*
 * Runs the recovery store against real files in a temporary tree and checks names, permissions and
 * contents through the file system as well as through the store. A copy is two files with one base
 * name, which recoveryBase derives from the absolute path: the text in .kqr and the path itself in
 * .path, so the tests rebuild that base to find them. One test drives the store through an editor
 * to see a failed save reach the user, and the last races a reader against the writer. The working
 * directory and the environment belong to the whole process, so tests that change them cannot
 * share it with others running at the same time.
 */
#include "pembit/storage/osstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pembit/editor.h"
#include "pembit/storage/fake_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

class OSStoreTest : public ::testing::Test {
 protected:
  OSStoreTest() {
    char tmpl[] = "/tmp/pembit-recovery-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array; the result
    // points into it and is copied before the array goes.
    dir = ::mkdtemp(tmpl);
    // Three levels that do not exist yet, so the first save has to create them.
    store.RecoveryDir = dir + "/cache/pembit/recovery";
  }
  ~OSStoreTest() override { fs::remove_all(dir); }

  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, leaving a directory and a file to be compared by
    // permissions alone.
    return st.st_mode & 0777;
  }
  static std::string contents(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  OSStore store;
};

TEST(RecoveryNames, AreTheFirstHalfOfTheSha256OfTheAbsolutePath) {
  // 32 hex digits are 16 of the digest's 32 bytes. The literals pin the derivation: if it changed,
  // copies already on disk would no longer be found.
  EXPECT_EQ(recoveryBase("/home/u/a.txt"), "7f5d5e2be93fbb3727950301642c0561");
  EXPECT_EQ(recoveryBase("/tmp/\xc3\xbc x.txt"), "bcc57e2f207f1aca519d255ecf43dc8d");
}

TEST_F(OSStoreTest, ACopyAndItsPathAreWrittenPrivately) {
  const std::string name = dir + "/a.txt";
  ASSERT_TRUE(store.SaveRecovery(name, "one\ntwo\n", CopySlot::first));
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
  const std::string cwd = fs::current_path();
  fs::current_path(dir);
  auto relative = store.recoveryPath("./sub/../b.txt");
  // Goes back before the assertions, so that a failing one cannot leave the process in a directory
  // the destructor removes.
  fs::current_path(cwd);
  auto linked = store.recoveryPath(dir + "/link/b.txt");
  ASSERT_TRUE(relative);
  ASSERT_TRUE(linked);
  // The directory sub does not exist, so the dots are resolved by text alone. The expected side is
  // canonical because the system reports the working directory with its links resolved.
  EXPECT_EQ(relative->absName, fs::canonical(dir).string() + "/b.txt");
  // A link in the given name stays, so one file reached by two paths has two bases and two copies.
  EXPECT_EQ(linked->absName, dir + "/link/b.txt");
  EXPECT_EQ(linked->copy, store.RecoveryDir + "/" + recoveryBase(dir + "/link/b.txt") + ".kqr");
  EXPECT_EQ(linked->pathFile,
            store.RecoveryDir + "/" + recoveryBase(dir + "/link/b.txt") + ".path");
}

TEST_F(OSStoreTest, RemovingDeletesBothFilesAndAMissingCopyIsNoError) {
  const std::string name = dir + "/a.txt";
  ASSERT_TRUE(store.SaveRecovery(name, "x\n", CopySlot::first));
  // With nullopt the copy goes whatever its stamp.
  ASSERT_TRUE(store.RemoveRecovery(name, CopySlot::first, std::nullopt));
  EXPECT_TRUE(fs::is_empty(store.RecoveryDir));
  EXPECT_TRUE(store.RemoveRecovery(name, CopySlot::first, std::nullopt));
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
  // A copy without a .path file has no path to report and must be passed over.
  std::ofstream(store.RecoveryDir + "/stray.kqr") << "x";
  auto list = store.RecoveryFiles();
  ASSERT_TRUE(list);
  std::vector<std::string> want{a, b};
  // The list is ordered by base, not by path. The temporary directory's name differs on each run
  // and so do the hashes, so the order of a and b has to be computed.
  std::ranges::sort(want, {}, [](const std::string& n) { return recoveryBase(n); });
  std::vector<std::string> got;
  for (const auto& f : *list) got.push_back(f.path);
  EXPECT_EQ(got, want);
}

TEST_F(OSStoreTest, TheDefaultDirectoryIsInTheUsersCache) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string dir;  // empty: no directory
  };
  // XDG_CACHE_HOME counts only when absolute: "relative" falls back to /h/.cache. When neither
  // variable holds an absolute path there is no directory.
  const Case cases[] = {
      {"/x/cache", "/h", "/x/cache/pembit/recovery"},
      {nullptr, "/h", "/h/.cache/pembit/recovery"},
      {"relative", "/h", "/h/.cache/pembit/recovery"},
      {nullptr, nullptr, ""},
      {"", "relative", ""},
  };
  // Copied into strings, since setenv may invalidate what getenv returned. The flag beside it
  // tells an unset variable from an empty one.
  const std::string oldXdg = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  const bool hadXdg = std::getenv("XDG_CACHE_HOME") != nullptr;
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // RecoveryDir is left unset, so the environment decides. One store serves all the cases, so the
  // directory must be worked out afresh on each call.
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
  store.RecoveryDir = dir + "/file/recovery";  // below a file: no one can make it
  FakeClock clock;
  // Declared before the editor, which points to the hooks and the clock, so that they outlive it.
  RecoveryCopies copies;
  RecoveryHooks hooks(copies);
  auto e = New(nullptr, &store, nullptr);
  e->cmds = &hooks;
  e->clock = &clock;
  e->name = dir + "/a.txt";
  // The clock stands still between the rounds: a failure must neither hold back the next attempt
  // nor silence its message.
  for (int i = 0; i < 2; ++i) {
    e->message.clear();
    command(*e, [&] { e->setLine(0, Line(fromUTF8("x" + std::to_string(i)))); });
    e->saveRecovery(false);
    // The save runs on the writer's thread; its error is in the message only after the flush.
    copies.flush(*e);
    EXPECT_EQ(e->message.msg, "Can't keep a recovery copy of the changes: Not a directory");
    EXPECT_TRUE(e->message.err);
  }
}

// A copy is replaced whole: a reader sees the old text or the new, never a mix
// or a part.
TEST_F(OSStoreTest, ACopyOnDiskIsAlwaysWhole) {
  const std::string name = dir + "/a.txt";
  // A mebibyte makes it likely that a read falls in the middle of a write.
  const std::string small(100, 's'), large(1 << 20, 'L');
  // Saved before the reader starts, which would otherwise read a missing file as empty and count
  // it as torn.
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
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(store.SaveRecovery(name, i % 2 ? small : large, CopySlot::first));
  while (reads.load() < 10) std::this_thread::yield();
  // Set only after ten reads, so the test cannot pass without the reader having looked.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace pembit

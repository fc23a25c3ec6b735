// The history file through the POSIX store: where it is, its modes, a file of
// another user's refused, and two editors saving one after the other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pembit/core/editor.h"
#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Gives every test a fresh directory under /tmp and a store to work on it. The tests point the
// history at that directory through two environment variables, so the constructor records both and
// the destructor puts them back before it removes the directory.
class PrivateFiles : public ::testing::Test {
 protected:
  PrivateFiles() {
    char tmpl[] = "/tmp/pembit-history-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array; dir keeps
    // its own copy once tmpl is gone.
    dir = mkdtemp(tmpl);
    keep("XDG_STATE_HOME");
    keep("HOME");
  }
  ~PrivateFiles() override {
    for (auto& [name, value] : saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::remove_all(dir);
  }
  void keep(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // The value is copied because a later setenv may invalidate what getenv returned. nullopt
    // keeps an unset variable apart from an empty one, so the destructor unsets it again instead
    // of leaving it as "".
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits: a regular file's 0100600 compares as 0600.
    return st.st_mode & 07777;
  }
  std::string dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  OSFiles files;
};

TEST_F(PrivateFiles, WhereTheHistoryIs) {
  ::setenv("HOME", (dir + "/home").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  EXPECT_EQ(files.HistoryPath(), dir + "/state/pembit/history");
  // A relative one is ignored.
  ::setenv("XDG_STATE_HOME", "state", 1);
  EXPECT_EQ(files.HistoryPath(), dir + "/home/.local/state/pembit/history");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(files.HistoryPath(), dir + "/home/.local/state/pembit/history");
}

TEST_F(PrivateFiles, WrittenForTheUserOnlyAndRenamedIntoPlace) {
  const std::string path = dir + "/state/pembit/history";
  ::umask(022);
  ASSERT_TRUE(files.WritePrivateFile(path, ":w\n"));
  // Under umask 022 the usual requests of 0777 and 0666 would end as 0755 and 0644, so these modes
  // show that the store narrows them itself.
  EXPECT_EQ(modeOf(dir + "/state/pembit"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  ASSERT_TRUE(files.WritePrivateFile(path, ":q\n"));
  auto got = files.ReadPrivateFile(path);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), ":q\n");
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/state/pembit"), fs::directory_iterator()), 1);
  auto missing = files.ReadPrivateFile(dir + "/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  // A link is not followed.
  fs::create_symlink(path, dir + "/link");
  // The link leads to a file that was just read successfully, so the link alone is the reason for
  // the refusal.
  EXPECT_FALSE(files.ReadPrivateFile(dir + "/link"));
  EXPECT_FALSE(files.WritePrivateFile(dir + "/link", ":x\n"));
}

TEST_F(PrivateFiles, TwoEditorsLoseNeithersLines) {
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  Editor a, b;
  a.files = &files;
  b.files = &files;
  // Both editors load before either saves, so b never has "from a" in memory. The file can end
  // with both lines only if b's save keeps what a wrote in between.
  ASSERT_TRUE(loadHistory(a));
  ASSERT_TRUE(loadHistory(b));
  a.ses.history.add(':', "from a");
  b.ses.history.add(':', "from b");
  b.ses.history.add('/', "pattern b");
  ASSERT_TRUE(saveHistory(a));
  ASSERT_TRUE(saveHistory(b));
  Editor next;
  next.files = &files;
  ASSERT_TRUE(loadHistory(next));
  EXPECT_EQ(std::vector<std::string>(next.ses.history.lines(':').begin(), next.ses.history.lines(':').end()),
            (std::vector<std::string>{"from a", "from b"}));
  EXPECT_EQ(next.ses.history.lines('/').back(), "pattern b");
}

TEST_F(PrivateFiles, AnotherUsersFileIsNeitherReadNorWritten) {
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const std::string path = dir + "/pembit/history";
  fs::create_directories(dir + "/pembit");
  std::ofstream(path) << ":theirs\n";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  } else {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  auto got = files.ReadPrivateFile(path);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, path + ": another user owns it");
  Editor e;
  e.files = &files;
  const Status loaded = loadHistory(e);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, path + ": another user owns it");
  EXPECT_TRUE(e.ses.history.lines(':').empty());
  e.ses.history.add(':', "mine");
  // After the refused load, saving reports success without writing. The direct write below must
  // fail, and the text read back at the end shows that neither touched the file.
  EXPECT_TRUE(saveHistory(e));  // refused at the start: left alone
  EXPECT_FALSE(files.WritePrivateFile(path, ":mine\n"));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, ":theirs\n");
}

}  // namespace
}  // namespace pembit

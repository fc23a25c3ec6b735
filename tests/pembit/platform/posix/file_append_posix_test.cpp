// Appending through the POSIX file store, and what file-name words ask of
// it: home folders and wildcard matches.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own, so files made by one test are never seen by
// another, and a failed test leaves nothing for the next.
class AppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal: mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/pembit-append-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // With an error code, a failed cleanup is ignored instead of throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& n) const { return (dir / n).string(); }
  // A missing file reads as "" here, so an empty result alone does not show that the file exists.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The stream is a temporary, closed and flushed when the statement ends, so the bytes are on
  // file before the next call.
  static void put(const std::string& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
  WriteResult append(const std::string& name, std::string_view data, bool create) {
    ViewSource src(data);
    return files.AppendFile(name, src, create);
  }
  fs::path dir;
  OSFiles files;
};

TEST_F(AppendTest, AddsAtTheEndInPlace) {
  put(path("log"), "old\n");
  fs::create_hard_link(path("log"), path("other-name"));
  const auto w = append(path("log"), "new\n", false);
  ASSERT_TRUE(w.status) << w.status.error().message;
  EXPECT_EQ(w.name, path("log"));
  EXPECT_EQ(slurp(path("log")), "old\nnew\n");
  // The same file, not a replacement: its other name sees the lines too.
  EXPECT_EQ(slurp(path("other-name")), "old\nnew\n");
}

TEST_F(AppendTest, AMissingFileIsMadeOnlyWhenAsked) {
  const auto refused = append(path("none"), "x\n", false);
  ASSERT_FALSE(refused.status);
  EXPECT_TRUE(refused.status.error().notFound());
  EXPECT_FALSE(fs::exists(path("none")));
  ASSERT_TRUE(append(path("none"), "x\n", true).status);
  EXPECT_EQ(slurp(path("none")), "x\n");
}

TEST_F(AppendTest, OnlyRegularFiles) {
  fs::create_directory(path("d"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string n : {"d", "fifo"}) {
    // Creation is allowed, so a refusal can only come from what already stands at the name.
    const auto w = append(path(n), "x\n", true);
    ASSERT_FALSE(w.status) << n;
  }
  // Nobody reads the pipe: it is refused, not waited on.
  EXPECT_EQ(append(path("fifo"), "x\n", true).status.error().message, path("fifo") + " is not a regular file");
}

// An append cut short by the file-size limit leaves the file as it was.
TEST_F(AppendTest, AFailedAppendCutsTheFileBack) {
  const std::string old(3000, 'o');
  put(path("big"), old);
  // The size limit is set in a child, since it would otherwise hold for the rest of the test
  // process.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default this signal kills the process; ignored, the write fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    // With 3000 bytes there already, 1096 more fit under 4096, so part of the text can land before
    // the failure and has to be cut off again.
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    OSFiles f;
    const std::string more(100000, 'n');  // the source only views its text
    ViewSource src(more);
    auto w = f.AppendFile(path("big"), src, false);
    // _exit skips the fixture's teardown, which would remove the directory the parent still
    // checks. Status 3 is the expected error, 0 a success and 4 another failure.
    _exit(w.status ? 0 : (w.status.error().message == "File too large" ? 3 : 4));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
  EXPECT_EQ(slurp(path("big")), old);
}

// An encoder that throws, or a request to stop, after the first block: the
// file is cut back to what it was, and the append says why.
TEST_F(AppendTest, AnAppendCutShortByTheEncoderOrAStopLeavesTheFileAsItWas) {
  class twoBlocks : public ByteSource {
   public:
    twoBlocks(bool throws, StopRequest& stop) : throws_(throws), stop_(stop) {}
    void Restart() override { n_ = 0; }
    std::string_view Next() override {
      if (n_++ == 0) return "first block\n";
      if (throws_) throw std::bad_alloc();
      stop_.request();
      return "second block\n";
    }

   private:
    bool throws_;
    StopRequest& stop_;
    int n_ = 0;
  };
  for (const bool throws : {true, false}) {
    SCOPED_TRACE(throws ? "throws" : "stopped");
    put(path("f"), "old\n");
    StopRequest stop;
    OSFiles f;
    f.stop = &stop;
    twoBlocks src(throws, stop);
    auto w = f.AppendFile(path("f"), src, false);
    ASSERT_FALSE(w.status);
    EXPECT_EQ(w.status.error().message, throws ? "out of memory" : "Interrupted");
    EXPECT_EQ(slurp(path("f")), "old\n");
  }
}

TEST_F(AppendTest, HomeFolders) {
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(files.HomeFolder(""), std::string(home));
  }
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(files.HomeFolder(me->pw_name), std::string(me->pw_dir));
  EXPECT_FALSE(files.HomeFolder("no-such-user-pembit"));
}

TEST_F(AppendTest, GlobMatchesWithQuotedCharactersLiteral) {
  for (const char* n : {"a1.txt", "a2.txt", "a[1].txt", "b.log", ".hidden.txt"}) put(path(n), "");
  const std::string d = dir.string() + "/";
  using Names = std::vector<std::string>;
  EXPECT_EQ(files.Glob(d + "a*.txt"), (Names{d + "a1.txt", d + "a2.txt", d + "a[1].txt"}));
  // Unquoted, [1] is a set holding one character, so it matches a1.txt and not the name with real
  // brackets.
  EXPECT_EQ(files.Glob(d + "a[1].txt"), (Names{d + "a1.txt"}));
  EXPECT_EQ(files.Glob(d + "a\\[1\\].txt"), (Names{d + "a[1].txt"}));
  // No match gives an empty list, not the pattern itself.
  EXPECT_EQ(files.Glob(d + "*.none"), Names{});
  EXPECT_EQ(files.Glob(d + "*.txt").value().size(), 3u);  // a leading dot is not matched
}

}  // namespace
}  // namespace pembit

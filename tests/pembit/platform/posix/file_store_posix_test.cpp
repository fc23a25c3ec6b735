#include "pembit/platform/file_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace pembit {
namespace {

namespace fs = std::filesystem;

class OSFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& n) const { return (dir / n).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }
  static unsigned mode(const std::string& p) {
    struct stat st{};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
  OSFiles files;
};

TEST_F(OSFilesTest, ReadMissingIsRecognisable) {
  auto r = files.ReadFile(path("nope"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().notFound());
  EXPECT_EQ(r.error().message, "No such file or directory");
  auto d = files.ReadFile(dir.string());
  ASSERT_FALSE(d);
  EXPECT_FALSE(d.error().notFound());
}

TEST_F(OSFilesTest, ReadsEveryByte) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>(i * 7);
  put(path("bin"), data);
  EXPECT_EQ(files.ReadFile(path("bin")).value().view(), data);
}

TEST_F(OSFilesTest, NewFileIs0644AndNoTemporaryRemains) {
  const std::string p = path("notes.txt");
  auto w = files.WriteFile(p, "hello\n");
  ASSERT_TRUE(w.status) << w.status.error().message;
  EXPECT_EQ(w.name, p);
  EXPECT_EQ(slurp(p), "hello\n");
  EXPECT_EQ(mode(p), 0644u);
  EXPECT_EQ(entries(), std::vector<std::string>{"notes.txt"});
}

TEST_F(OSFilesTest, RewriteKeepsPermissionBits) {
  for (unsigned m : {0600u, 0755u, 0640u}) {
    const std::string p = path("f" + std::to_string(m));
    put(p, "old");
    chmod(p.c_str(), m);
    ASSERT_TRUE(files.WriteFile(p, "new").status);
    EXPECT_EQ(slurp(p), "new");
    EXPECT_EQ(mode(p), m);
  }
}

TEST_F(OSFilesTest, WritingThroughALinkReplacesItsTarget) {
  put(path("target"), "old");
  fs::create_symlink(path("target"), path("link"));
  ASSERT_TRUE(files.WriteFile(path("link"), "new").status);
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(slurp(path("target")), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"link", "target"}));
}

TEST_F(OSFilesTest, RelativeNameIsWrittenInTheCurrentDirectory) {
  const auto old = fs::current_path();
  fs::current_path(dir);
  auto w = files.WriteFile("rel.txt", "x");
  fs::current_path(old);
  ASSERT_TRUE(w.status);
  EXPECT_EQ(w.name, "rel.txt");
  EXPECT_EQ(slurp(path("rel.txt")), "x");
}

TEST_F(OSFilesTest, DirectoryIsNotARegularFile) {
  fs::create_directory(path("sub"));
  auto w = files.WriteFile(path("sub"), "x");
  ASSERT_FALSE(w.status);
  EXPECT_EQ(w.status.error().message, path("sub") + " is not a regular file");
  EXPECT_EQ(w.name, path("sub"));
}

TEST_F(OSFilesTest, MissingDirectoryFailsWithTheSystemsError) {
  auto w = files.WriteFile(path("no/such/file"), "x");
  ASSERT_FALSE(w.status);
  EXPECT_EQ(w.status.error().message, "No such file or directory");
}

// Root writes anywhere, so the write runs in a child without root's rights.
TEST_F(OSFilesTest, ReadOnlyDirectoryKeepsTheOldFile) {
  put(path("keep"), "old");
  chmod(dir.c_str(), 0555);
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(2);
    }
    OSFiles f;
    auto w = f.WriteFile(path("keep"), "new");
    _exit(w.status ? 0 : (w.status.error().message == "Permission denied" ? 3 : 4));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
  EXPECT_EQ(slurp(path("keep")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"keep"});
}

// A write cut short by the file-size limit leaves the old file whole and no
// temporary file behind.
TEST_F(OSFilesTest, WriteFailingPartWayLeavesOldFileIntact) {
  const std::string p = path("big");
  const std::string old = "the old contents\n";
  put(p, old);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    OSFiles f;
    auto w = f.WriteFile(p, std::string(100000, 'n'));
    _exit(w.status ? 0 : (w.status.error().message == "File too large" ? 3 : 4));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
  EXPECT_EQ(slurp(p), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"big"});
}

TEST_F(OSFilesTest, StatReportsSizeAndNanosecondTime) {
  put(path("s"), "12345");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  utimensat(AT_FDCWD, path("s").c_str(), times, 0);
  auto info = files.Stat(path("s"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, 5);
  EXPECT_EQ(info->ModTime.time_since_epoch().count(), 1700000000123456789LL);
  EXPECT_TRUE(files.Stat(path("none")).error().notFound());
}

}  // namespace
}  // namespace pembit

#include <malloc.h>

#include "pembit/text/fileformat.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

// Lines of a large load live in huge-page blocks and outlive the arena that
// made them; dropping them gives the blocks back to the system.
TEST(HugePages, LargeLoadKeepsEveryLineAndGivesBackItsBlocks) {
  useHugePagesForLines();
  std::string data;
  for (int i = 0; i < 200000; ++i)
    data += "line number " + std::to_string(i) +
            " with text after it, long enough to fill the blocks much more than the list\n";
  const std::size_t heldBefore = LineArena::usage().held;
  malloc_trim(0);
  const double before = residentBytes();
  Decoding d = decodeFile(data);
  ASSERT_EQ(d.lines.size(), 200000u);
  EXPECT_EQ(toUTF8(d.lines[199999].text).substr(0, 18), "line number 199999");
  const double loaded = residentBytes() - before;
  EXPECT_GT(loaded, static_cast<double>(data.size()));
  Lines kept = d.lines.slice(50000, 50001);
  d = Decoding{};
  EXPECT_EQ(toUTF8(kept[0].text).substr(0, 17), "line number 50000");
  EXPECT_EQ(LineArena::usage().held - heldBefore,
            std::size_t{2} << 20);  // the one block of the kept line
#ifndef PEMBIT_SANITIZED
  // What the allocator keeps cached for later is not the blocks' doing.
  malloc_trim(0);
  EXPECT_LT(residentBytes() - before, loaded / 3);
#endif
  kept = Lines();
  EXPECT_EQ(LineArena::usage().held, heldBefore);
  EXPECT_EQ(encodeFile(decodeFile(data).lines, false), data);
}

}  // namespace
}  // namespace pembit

#include "pembit/core/editor.h"

namespace pembit {
namespace {

// A large file is read into memory that Open gives back while decoding; every
// byte still arrives, and the text is whole afterwards.
TEST_F(OSFilesTest, LargeFileOpensWhole) {
  std::string data;
  for (int i = 0; data.size() < (std::size_t{20} << 20); ++i)  // past the first hand-back at 16 MB
    data += "line " + std::to_string(i) + (i % 7 ? " caf\xc3\xa9" : " \xff") + "\r\n";
  put(path("big.txt"), data);
  auto bytes = files.ReadFile(path("big.txt"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->view(), data);
  auto e = New(nullptr, &files, nullptr);
  ASSERT_TRUE(e->Open(path("big.txt")));
  EXPECT_EQ(e->doc().opt.fileFormat, "dos");
  EXPECT_EQ(static_cast<std::size_t>(e->lineCount()), lineCount(data));
  EXPECT_EQ(encodeFile(e->lines(), true), data);
}

// A text written a block at a time arrives byte for byte, by a rename or, for
// a file with a second link, in place; a write that fails in a middle block
// (the file-size limit) leaves the old file whole and says why, naming the
// backup where there is one.
TEST_F(OSFilesTest, BlockWritesArriveWholeOrLeaveTheOldFile) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += std::string(90, static_cast<char>('a' + i % 26)) + "\xff\xc3\xa9\r\n";
  text += "no line end";
  const Decoding d = decodeFile(text);
  const std::string want = encodeFile(d.lines, d.format.dos);
  ASSERT_GT(want.size(), 4096u);
  const std::string old = "the old contents\n";
  struct Case {
    bool linked, limited;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.linked ? "in place" : "renamed") + (c.limited ? ", limited" : ""));
    const std::string p = path("f"), link = path("h");
    put(p, old);
    if (c.linked) {
      ASSERT_EQ(::link(p.c_str(), link.c_str()), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (c.limited) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      OSFiles f;
      FileEncoder enc(d.lines, d.format.dos, 1000);
      auto w = f.WriteFile(p, enc);
      if (w.status) _exit(enc.made() == want.size() ? 0 : 5);
      // The old text is back in a failed rewrite too: nothing to name.
      _exit(w.status.error().message == "File too large" ? 3 : 6);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), c.limited ? 3 : 0);
    EXPECT_EQ(slurp(p), c.limited ? old : want);
    if (c.linked) {
      EXPECT_EQ(slurp(link), slurp(p));
    }
    // Nothing is left beside the file: a failed rewrite's backup goes once
    // the old text is back.
    EXPECT_EQ(entries().size(), 1u + c.linked);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  }
}

// What a write expects to find is looked at while the file is locked: the
// file as read, or none; whatever else is there refuses the write, untouched.
TEST_F(OSFilesTest, AWriteFindsWhatItExpectsOrChangesNothing) {
  using Expect = WriteCheck::Expect;
  struct Case {
    const char* what;
    bool exists;          // a file is there when the write comes
    Expect expect;
    bool asItWas;         // the check names the file as it is
    std::optional<WriteRefusal> refusal;
  };
  const std::vector<Case> cases = {
      {"the file as read", true, Expect::asRead, true, std::nullopt},
      {"a file changed since", true, Expect::asRead, false, WriteRefusal::changed},
      {"a file gone since is written again", false, Expect::asRead, false, std::nullopt},
      {"a file where none was", true, Expect::absent, false, WriteRefusal::appeared},
      {"none where none was", false, Expect::absent, false, std::nullopt},
      {"forced over anything", true, Expect::anything, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("f"));
    WriteCheck check{c.expect, {}, false};
    if (c.exists) {
      put(path("f"), "there\n");
      if (c.asItWas) check.read = files.Stat(path("f")).value();
    } else {
      check.read = FileInfo{6, {}, {}};
    }
    ViewSource mine("mine\n");
    const WriteResult w = files.WriteChecked(path("f"), mine, check);
    if (c.refusal) {
      ASSERT_FALSE(w.status);
      EXPECT_TRUE(refused(w.status.error(), *c.refusal)) << w.status.error().message;
      EXPECT_EQ(slurp(path("f")), "there\n");
    } else {
      EXPECT_TRUE(w.status) << w.status.error().message;
      EXPECT_EQ(slurp(path("f")), "mine\n");
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  }
}

// Another editor holding the file's lock keeps a write out, forced or not,
// for two seconds; then the write gives up and says why.
TEST_F(OSFilesTest, AWriteWaitsForTheLockAnotherHolds) {
  put(path("f"), "theirs\n");
  const int held = open(path("f").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lk{};
  lk.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lk), 0);
  const auto from = std::chrono::steady_clock::now();
  const WriteResult w = files.WriteFile(path("f"), "mine\n");
  EXPECT_GE(std::chrono::steady_clock::now() - from, std::chrono::seconds(2));
  ASSERT_FALSE(w.status);
  EXPECT_TRUE(refused(w.status.error(), WriteRefusal::busy));
  EXPECT_EQ(slurp(path("f")), "theirs\n");
  close(held);
  EXPECT_TRUE(files.WriteFile(path("f"), "mine\n").status);
  EXPECT_EQ(slurp(path("f")), "mine\n");
}

}  // namespace
}  // namespace pembit

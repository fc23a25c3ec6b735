// Recovery copies in a real terminal: an editor killed with unwritten changes
// leaves a copy, `vi -r` lists it and `vi -r file` brings it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

namespace {

using e2e::Session;
namespace fs = std::filesystem;

class Recovery : public ::testing::Test {
 protected:
  Recovery() {
    char tmpl[] = "/tmp/pembit-e2e-recovery-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Recovery() override { fs::remove_all(dir); }
  // Every session shares one cache directory, as one user's sessions do.
  std::unique_ptr<Session> start(std::vector<std::string> args) {
    return std::make_unique<Session>(
        args, 100, 8, std::map<std::string, std::string>{{"XDG_CACHE_HOME", cache()}}, dir);
  }
  std::string cache() const { return dir + "/cache"; }
  std::string recoveryDir() const { return cache() + "/pembit/recovery"; }
  std::string contents(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    if (fs::exists(recoveryDir()))
      for (auto& ent : fs::directory_iterator(recoveryDir())) out.push_back(contents(ent.path()));
    std::ranges::sort(out);
    return out;
  }
  // The copy's file of the one file that has a copy.
  std::string copyFile() const {
    for (auto& ent : fs::directory_iterator(recoveryDir()))
      if (ent.path().extension() == ".kqr") return ent.path();
    return "";
  }
  std::string dir;
};

TEST_F(Recovery, KilledWithChangesThenRecovered) {
  std::ofstream(dir + "/f.txt") << "one\ntwo\n";
  {
    auto s = start({"f.txt"});
    ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 8B")) << s->screen();
    // Two changes within a second: only the forced copy at the end has the second.
    s->type("x");
    ASSERT_TRUE(s->waitForRow(0, "ne")) << s->screen();
    s->type("x");
    ASSERT_TRUE(s->waitForRow(0, "e")) << s->screen();
    s->signal(SIGTERM);
    EXPECT_EQ(s->waitExit(), 0);
  }
  EXPECT_EQ(copies(), (std::vector<std::string>{dir + "/f.txt", "e\ntwo\n"}));
  {
    auto list = start({"-r"});
    EXPECT_EQ(list->waitExit(), 0);
    list->settle();
    EXPECT_NE(list->screen().find(dir + "/f.txt"), std::string::npos) << list->screen();
  }
  auto s = start({"-r", "f.txt"});
  ASSERT_TRUE(s->waitForRow(
      7, "Recovered \"f.txt\": check the text, then :w writes it, or :q! gives it up"))
      << s->screen();
  EXPECT_EQ(s->row(0), "e");
  EXPECT_EQ(s->row(1), "two");
  {
    // A second editor on the file is warned and leaves the copy alone.
    auto other = start({"f.txt"});
    ASSERT_TRUE(other->waitFor([&] {
      return other->screen().find("E325: ATTENTION") != std::string::npos;
    })) << other->screen();
    other->type(":q\r");
    EXPECT_EQ(other->waitExit(), 0);
    EXPECT_EQ(copies().size(), 2u);
  }
  s->type(":q\r");
  ASSERT_TRUE(s->waitForRow(7, "E37: No write since last change (add ! to override)"))
      << s->screen();
  s->type(":w\r");
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 6B written")) << s->screen();
  EXPECT_EQ(contents(dir + "/f.txt"), "e\ntwo\n");
  EXPECT_TRUE(copies().empty());
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(Recovery, NothingToRecover) {
  auto list = start({"-r"});
  EXPECT_EQ(list->waitExit(), 0);
  list->settle();
  EXPECT_EQ(list->row(0), "No files to recover.");
  auto s = start({"-r", "a.txt"});
  EXPECT_EQ(s->waitExit(), 1);
  s->settle();
  EXPECT_NE(s->screen().find("vi: E305: No recovery file found for a.txt"), std::string::npos)
      << s->screen();
}

// Each case: the keys typed into an editor of f.txt ("one\ntwo\nthree\n"),
// with pauses, then the signal that ends it; then the copy left, if any.
TEST_F(Recovery, WhatTheCopyHoldsWhenTheEditorEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;  // keys, or "~ms" to wait
    int sig;
    std::string copy;  // what the copy holds, empty for none
    const char* file = "f.txt";  // whose copy it is
  };
  const Case cases[] = {
      {"the last change is kept within a second though no key follows",
       {"dd", "dd", "~2500"},
       SIGKILL,
       "three\n"},
      {"undo back to the file's text leaves no copy", {"dd", "~1500", "u", "~300"}, SIGHUP, ""},
      {"«:f» moves the copy to the new name",
       {"dd", "~1200", ":f g.txt\r", "~300"},
       SIGKILL,
       "two\nthree\n",
       "g.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cache());
    std::ofstream(dir + "/f.txt") << "one\ntwo\nthree\n";
    auto s = start({"f.txt"});
    ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 14B")) << s->screen();
    for (const std::string& step : c.steps) {
      if (step[0] == '~') {
        s->settle(std::stoi(step.substr(1)), std::stoi(step.substr(1)) + 1000);
        continue;
      }
      s->type(step);
      s->settle(50);
    }
    s->signal(c.sig);
    s->waitExit();
    std::vector<std::string> want;
    if (!c.copy.empty()) want = {c.copy, dir + "/" + c.file};
    std::ranges::sort(want);
    EXPECT_EQ(copies(), want);
  }
}

// A copy that cannot be stored when the editor ends is reported, and the
// exit says so, however the end came.
TEST_F(Recovery, AFailedLastCopyFailsTheExit) {
  std::ofstream(dir + "/f.txt") << "one\n";
  std::ofstream(dir + "/blocker") << "";
  for (const int sig : {SIGHUP, SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    auto s = std::make_unique<Session>(
        std::vector<std::string>{"f.txt"}, 100, 8,
        std::map<std::string, std::string>{{"XDG_CACHE_HOME", dir + "/blocker"}}, dir);
    ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 1L, 4B")) << s->screen();
    s->type("x");
    ASSERT_TRUE(s->waitForRow(0, "ne")) << s->screen();
    s->settle(300);
    s->signal(sig);
    const int status = s->waitExit();
    if (sig == SIGUSR1)
      EXPECT_EQ(s->killedBy(), SIGUSR1);
    else
      EXPECT_EQ(status, 1);
    s->settle();
    EXPECT_NE(s->screen().find("vi: Can't keep a recovery copy of the changes: Not a directory"),
              std::string::npos)
        << s->screen();
  }
}

// Under an address space that holds the text once but hardly twice: the copy
// of a large file is streamed, so «x» leaves a whole copy and the editor goes
// on.
TEST_F(Recovery, TheCopyOfALargeFileFitsBesideItsText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space beyond the limit";
#endif
  std::string block;
  for (int i = 0; block.size() < (std::size_t{1} << 20); ++i) {
    std::string l = "line " + std::to_string(i) + " ";
    l.resize(63, 'o');
    block += l + "\n";
  }
  {
    std::ofstream out(dir + "/big.txt", std::ios::binary);
    for (int i = 0; i < 116; ++i) out << block;
  }
  const std::uintmax_t size = fs::file_size(dir + "/big.txt");
  // One allocation arena: each thread's would reserve address space of its own.
  Session s({"--as=400000000", VI_BINARY, "big.txt"}, 100, 8,
            std::map<std::string, std::string>{{"XDG_CACHE_HOME", cache()}, {"MALLOC_ARENA_MAX", "1"}}, dir,
            "/usr/bin/prlimit");
  ASSERT_TRUE(s.waitFor(
      [&] { return s.row(7).starts_with("\"big.txt\"") || s.screen().find("vi: ") != std::string::npos; },
      60000));
  ASSERT_TRUE(s.row(7).starts_with("\"big.txt\"")) << s.screen();
  s.type("x");
  ASSERT_TRUE(s.waitFor([&] { return s.row(0).starts_with("ine 0 "); })) << s.screen();
  // The copy is whole once its size is the text's.
  ASSERT_TRUE(s.waitFor(
      [&] {
        const std::string c = fs::exists(recoveryDir()) ? copyFile() : "";
        return !c.empty() && fs::file_size(c) == size - 1;
      },
      60000))
      << s.screen();
  EXPECT_EQ(contents(copyFile()).substr(0, 10), "ine 0 oooo");
  EXPECT_EQ(s.row(7).find("Can't keep"), std::string::npos) << s.screen();
  // Still editing.
  s.type("x");
  ASSERT_TRUE(s.waitFor([&] { return s.row(0).starts_with("ne 0 "); })) << s.screen();
  s.type(":q!\r");
  EXPECT_EQ(s.waitExit(10000), 0) << s.screen();
}

// The list shows a plain path as it is, and one holding escape sequences
// quoted, so that it reaches the terminal as text; a second copy says so.
TEST_F(Recovery, TheListQuotesOnlyWhatCouldDriveTheTerminal) {
  fs::create_directories(recoveryDir());
  fs::permissions(cache() + "/pembit", fs::perms::owner_all);
  fs::permissions(recoveryDir(), fs::perms::owner_all);
  const std::string base = recoveryDir() + "/0123456789abcdef0123456789abcdef";
  std::ofstream(base + ".path") << "/tmp/\x1b]0;owned\x07\x1b[2Jx.txt";
  std::ofstream(base + ".kqr") << "x\n";
  std::ofstream(base + "-2.path") << "/tmp/y.txt";
  std::ofstream(base + "-2.kqr") << "y\n";
  auto list = start({"-r"});
  EXPECT_EQ(list->waitExit(), 0);
  list->settle();
  // In the order of the copies' names: "-2" sorts before ".path".
  EXPECT_EQ(list->row(0), "/tmp/y.txt (a second copy)") << list->screen();
  EXPECT_EQ(list->row(1), "\"/tmp/\\x1b]0;owned\\a\\x1b[2Jx.txt\"") << list->screen();
}

// Opening a file whose copy was made a FIFO neither hangs nor reads it.
TEST_F(Recovery, ACopyThatIsAFifoHoldsNothingUp) {
  std::ofstream(dir + "/f.txt") << "one\n";
  {
    auto s = start({"f.txt"});
    ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 1L, 4B")) << s->screen();
    s->type("x");
    s->settle(300);
    s->signal(SIGKILL);
    s->waitExit();
  }
  const std::string copy = copyFile();
  ASSERT_FALSE(copy.empty());
  fs::remove(copy);
  ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0);
  auto s = start({"f.txt"});
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 1L, 4B")) << s->screen();
  EXPECT_EQ(s->row(0), "one");
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
  auto r = start({"-r", "f.txt"});
  EXPECT_EQ(r->waitExit(), 1);
  r->settle();
  EXPECT_NE(r->screen().find("in the recovery directory is not a regular"), std::string::npos)
      << r->screen();
}

}  // namespace

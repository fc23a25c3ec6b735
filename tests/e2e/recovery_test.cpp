// Recovery copies in a real terminal: an editor killed with unwritten changes
// leaves a copy, `vi -r` lists it and `vi -r file` brings it back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace

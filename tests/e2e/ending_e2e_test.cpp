// The editor ends when its terminal goes away, whatever it is doing: waiting
// for a pipe's writer, running a filter that does not end, deep in a long
// substitute, or stuck writing to a terminal that stopped reading. The
// process is gone within the grace of two seconds (the margin below is for
// slow builds), the terminal is given back, and the recovery copy holds the
// text of the last command that ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

namespace {

using e2e::Session;
namespace fs = std::filesystem;

constexpr int kWithinGraceMs = 4000;

class Ending : public ::testing::Test {
 protected:
  Ending() {
    char tmpl[] = "/tmp/pembit-e2e-ending-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Ending() override { fs::remove_all(dir); }
  std::unique_ptr<Session> start(std::vector<std::string> args, int cols = 60, int rows = 8,
                                 std::string program = "") {
    return std::make_unique<Session>(
        args, cols, rows, std::map<std::string, std::string>{{"XDG_CACHE_HOME", dir + "/cache"}},
        dir, program);
  }
  std::string contents(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The copy of each file that has one, with the file's path.
  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    const std::string rec = dir + "/cache/pembit/recovery";
    if (fs::exists(rec))
      for (auto& ent : fs::directory_iterator(rec))
        if (ent.path().filename().string()[0] != '.') out.push_back(contents(ent.path()));
    std::ranges::sort(out);
    return out;
  }
  static void expectTerminalBack(const Session& s) {
    EXPECT_FALSE(s.altScreen());
    const termios m = s.mode();
    EXPECT_TRUE(m.c_lflag & ICANON);
    EXPECT_TRUE(m.c_lflag & ECHO);
  }
  std::string dir;
};

TEST_F(Ending, APipeWithoutAWriterHoldsNothingUp) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  for (const int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    auto s = start({"fifo"});
    ASSERT_TRUE(s->waitFor([&] { return s->altScreen(); }));
    s->settle(200);  // the editor waits in the read by now
    s->signal(sig);
    EXPECT_EQ(s->waitExit(kWithinGraceMs), 0);
    expectTerminalBack(*s);
    EXPECT_TRUE(copies().empty());
  }
}

TEST_F(Ending, APipeIsReadWhenItsWriterWrites) {
  auto s = start({"-c", std::string(VI_BINARY) + " <(printf 'one\\ntwo\\n')"}, 60, 8, "/bin/bash");
  ASSERT_TRUE(s->waitFor([&] { return s->row(1) == "two"; })) << s->screen();
  EXPECT_EQ(s->row(0), "one");
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

// The filter's command is hung up and the command cut short: the copy has the
// change made before it, and no process is left behind.
TEST_F(Ending, AFilterThatDoesNotEnd) {
  std::ofstream(dir + "/f.txt") << "one\ntwo\n";
  auto s = start({"f.txt"});
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 8B")) << s->screen();
  s->type("x");
  ASSERT_TRUE(s->waitForRow(0, "ne")) << s->screen();
  s->type(":%!echo $$ >pid; exec sleep 60\r");
  ASSERT_TRUE(s->waitFor([&] {
    return fs::exists(dir + "/pid") && !contents(dir + "/pid").empty();
  })) << s->screen();
  const std::string pid = contents(dir + "/pid").substr(0, contents(dir + "/pid").find('\n'));
  s->signal(SIGHUP);
  EXPECT_EQ(s->waitExit(kWithinGraceMs), 0);
  expectTerminalBack(*s);
  EXPECT_EQ(copies(), (std::vector<std::string>{dir + "/f.txt", "ne\ntwo\n"}));
  // Gone, or a zombie waiting for a parent that reaps it.
  std::string state;
  std::ifstream stat("/proc/" + pid + "/stat");
  if (stat) {
    std::string line;
    std::getline(stat, line);
    state = line.substr(line.rfind(')') + 2, 1);
  }
  EXPECT_TRUE(state.empty() || state == "Z") << "sleep " << pid << " is " << state;
}

// The substitute gives up between lines and leaves the text as it was: the
// copy has the change made before it, none of the substitute's.
TEST_F(Ending, ALongSubstitute) {
  constexpr int kLines = 600000;  // the substitute takes over a second in any build
  {
    std::ofstream f(dir + "/big.txt");
    const std::string line = "alpha beta gamma delta alpha beta gamma delta alpha beta\n";
    for (int i = 0; i < kLines; ++i) f << line;
  }
  auto s = start({"big.txt"});
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("600000L") != std::string::npos; }, 60000))
      << s->screen();
  s->type("x");
  ASSERT_TRUE(s->waitForRow(0, "lpha beta gamma delta alpha beta gamma delta alpha beta"))
      << s->screen();
  s->type(":%s/\\(a\\)\\(l\\|e\\|m\\)/\\2\\1\\1/g\r");
  s->settle(100);
  s->signal(SIGTERM);
  EXPECT_EQ(s->waitExit(kWithinGraceMs + 10000), 0);  // the copy is large
  expectTerminalBack(*s);
  const auto got = copies();
  ASSERT_EQ(got.size(), 2u);
  const std::string& text = got[0].size() > got[1].size() ? got[0] : got[1];
  EXPECT_TRUE(text.starts_with("lpha beta gamma delta alpha beta gamma delta alpha beta\nalpha "))
      << text.substr(0, 80);
  EXPECT_EQ(text.size(), std::size_t{57} * kLines - 1);
  EXPECT_EQ(text.find("aa"), std::string::npos);  // no line of the substitute's
}

// The editor's thread blocked in a write to a terminal that stopped reading
// never sees the request to end: the process ends all the same, keeping the
// text of the last command. The terminal that reads nothing cannot be given
// back. A stop sent first cannot give it back either, and must not keep the
// ending signal from being taken.
TEST_F(Ending, ATerminalThatStoppedReading) {
  {
    std::ofstream f(dir + "/wide.txt");
    for (int i = 0; i < 240; ++i) f << std::string(199, static_cast<char>('a' + i % 26)) << "\n";
  }
  const std::vector<std::vector<int>> before = {{}, {SIGTSTP}, {SIGTSTP, SIGCONT, SIGTSTP}};
  for (const auto& sigs : before) {
    SCOPED_TRACE(sigs.size());
    fs::remove_all(dir + "/cache");
    auto s = start({"wide.txt"}, 200, 60);
    ASSERT_TRUE(s->waitFor([&] { return s->row(59).find("240L") != std::string::npos; }))
        << s->screen();
    s->type("x");
    ASSERT_TRUE(s->waitForRow(0, std::string(198, 'a'))) << s->screen();
    // Every page forward or back draws the whole screen again, which nobody
    // reads now: the editor's thread ends up waiting in a write.
    for (int i = 0; i < 60; ++i) {
      s->type(e2e::keys::ctrl(i % 2 == 0 ? 'f' : 'b'));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int sig : sigs) {
      s->signal(sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s->signal(SIGTERM);
    EXPECT_TRUE(s->endsUnread(kWithinGraceMs + 4000));
    EXPECT_EQ(s->waitExit(), 0);
    const auto got = copies();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].starts_with(std::string(198, 'a') + "\nbbb")) << got[1].substr(0, 210);
  }
}

}  // namespace

// Ctrl-C gives up whatever command runs: filters and commands reading or
// writing the text, long substitutes, globals and searches, and the wait for
// a named pipe nobody writes to. The text stays as it was, "Interrupted" is
// shown, and the editor goes on taking keys, the ones typed meanwhile first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"

namespace {

using e2e::Session;
namespace fs = std::filesystem;
namespace keys = e2e::keys;

constexpr int kRows = 10;
constexpr std::string_view kPrompt = "Press ENTER or type command to continue";
// Lines enough that each long command below takes well over a second.
constexpr int kBigLines = 600000;
constexpr std::string_view kBigLine = "alpha beta gamma delta alpha beta gamma delta alpha beta";

class Interrupt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/pembit-e2e-interrupt-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/small.txt") << "one\ntwo\nthree\n";
    std::ofstream big(dir + "/big.txt");
    for (int i = 0; i < kBigLines; ++i) big << kBigLine << "\n";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static std::unique_ptr<Session> start(const std::string& file) {
    auto s = std::make_unique<Session>(std::vector<std::string>{file}, 80, kRows,
                                       std::map<std::string, std::string>{{"SHELL", "/bin/sh"}},
                                       dir);
    EXPECT_TRUE(s->waitFor([&] { return s->row(kRows - 1).starts_with("\"" + file + "\""); }, 60000))
        << s->screen();
    return s;
  }
  // The text rows as they show at the start.
  static std::vector<std::string> firstRows(const std::string& file) {
    if (file == "small.txt") return {"one", "two", "three"};
    return std::vector<std::string>(kRows - 1, std::string(kBigLine));
  }
  static void expectRows(const Session& s, const std::vector<std::string>& want) {
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(s.row(static_cast<int>(i)), want[i]) << s.screen();
  }

  static inline std::string dir;
};

TEST_F(Interrupt, EachLongCommandGivesUp) {
  struct Case {
    std::string file;
    std::string command;
    bool console;  // the command's output shows, with the continue prompt after it
  } cases[] = {
      {"small.txt", ":.!sleep 999", false},
      {"small.txt", ":%!while :; do echo y; done", false},
      {"small.txt", ":r !sleep 999", false},
      {"small.txt", ":w !sleep 999", true},
      {"small.txt", ":!sleep 999", true},
      {"small.txt", ":r fifo", false},
      {"small.txt", ":e fifo", false},
      {"big.txt", ":%s/a/bb/g", false},
      {"big.txt", ":g/e/s/a/bb/g", false},
      // «:g/^/m0» is done in one pass, over before the Ctrl-C; with an
      // address of its own the move runs line by line.
      {"big.txt", ":g/^/.m0", false},
      // Far more hits than the file holds, so that the search is still
      // going however fast one hit is found.
      {"big.txt", "99999999/e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto s = start(c.file);
    s->type(c.command);
    s->type(keys::Enter);
    if (c.console) {
      ASSERT_TRUE(s->waitFor([&] { return s->screen().find(c.command) != std::string::npos; }));
    }
    // Nothing shows that the others have started: they have by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s->type(keys::ctrl('c'));
    if (c.console) {
      ASSERT_TRUE(s->waitForRow(kRows - 1, kPrompt, 15000)) << s->screen();
      s->type(keys::Enter);
    }
    ASSERT_TRUE(s->waitFor(
        [&] { return s->row(kRows - 1).find("Interrupted") != std::string::npos; }, 15000))
        << s->screen();
    expectRows(*s, firstRows(c.file));
    // Still taking keys, on the same text.
    s->type("1Gx:=\r");
    const std::string lines = c.file == "small.txt" ? "3" : std::to_string(kBigLines);
    ASSERT_TRUE(s->waitForRow(kRows - 1, lines)) << s->screen();
    std::vector<std::string> changed = firstRows(c.file);
    changed[0].erase(0, 1);
    expectRows(*s, changed);
  }
}

// The keys typed while a command runs wait for it, and run after it is
// given up; the Ctrl-C that gave it up is not one of them.
TEST_F(Interrupt, KeysTypedMeanwhileRunAfter) {
  struct Case {
    std::string file;
    std::string command;
  } cases[] = {
      {"small.txt", ":.!sleep 999"},
      {"small.txt", ":r fifo"},
      {"big.txt", ":%s/a/bb/g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto s = start(c.file);
    s->type(c.command);
    s->type(keys::Enter);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s->type("jx");
    s->type(keys::ctrl('c'));
    std::vector<std::string> want = firstRows(c.file);
    want[1].erase(0, 1);
    ASSERT_TRUE(s->waitFor([&] { return s->row(1) == want[1]; }, 15000)) << s->screen();
    expectRows(*s, want);
  }
}

// Started on a named pipe nobody writes to, the editor waits until Ctrl-C,
// then edits an empty text, saying why.
TEST_F(Interrupt, StartingOnAPipeWithoutAWriter) {
  auto s = std::make_unique<Session>(std::vector<std::string>{"fifo"}, 80, kRows,
                                     std::map<std::string, std::string>{}, dir);
  ASSERT_TRUE(s->waitFor([&] { return s->altScreen(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s->type(keys::ctrl('c'));
  ASSERT_TRUE(s->waitForRow(kRows - 1, "open fifo: Interrupted")) << s->screen();
  EXPECT_EQ(s->row(0), "");
  EXPECT_EQ(s->row(1), "~");
  s->type("ihello");
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitForRow(0, "hello")) << s->screen();
  s->type(":q!\r");
  EXPECT_EQ(s->waitExit(), 0);
}

}  // namespace

// The command line in a real terminal: Tab completes a file name of the
// folder, Shift-Tab (CSI Z) goes back, Up recalls a line of the session
// before, and «:help» pages the tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace {

using e2e::Session;

// Each test gets a new directory that is both HOME and the folder the editor runs in, so sessions
// of one test share a history file and tests don't.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/pembit-e2e-cmdline-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  // Runs after the test body's sessions are destroyed, so no editor still uses the folder.
  ~CommandLine() override { std::filesystem::remove_all(dir); }
  std::unique_ptr<Session> start(std::vector<std::string> args, int cols = 40) {
    return std::make_unique<Session>(args, cols, 8, std::map<std::string, std::string>{{"HOME", dir}}, dir);
  }
  std::string dir;
};

TEST_F(CommandLine, TabCompletesAndShiftTabGoesBack) {
  std::ofstream(dir + "/report one.txt") << "one\n";
  std::ofstream(dir + "/report two.txt") << "two\n";
  auto s = start({});
  s->settle();
  s->type(":e rep\t");
  ASSERT_TRUE(s->waitForRow(7, ":e report\\")) << s->screen();
  ASSERT_TRUE(s->waitForRow(6, "report\\ one.txt  report\\ two.txt")) << s->screen();
  s->type("\t");
  ASSERT_TRUE(s->waitForRow(7, ":e report\\ one.txt")) << s->screen();
  s->type("\t\x1b[Z");
  ASSERT_TRUE(s->waitForRow(7, ":e report\\ one.txt")) << s->screen();
  s->type("\x1b[D\x1b[D\x1b[D\x1b[D");  // Left: the cursor moves in the line
  // The line is 18 columns long, so four steps left of its end is column 14.
  ASSERT_TRUE(s->waitFor([&] { return s->cursor() == std::pair<int, int>{14, 7}; })) << s->screen();
  s->type("\r");
  // Enter in mid-line runs the whole line. Both names are equally long, so it is this text that
  // tells which file was chosen.
  ASSERT_TRUE(s->waitForRow(0, "one")) << s->screen();
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(CommandLine, TheHistoryOfOneSessionIsTheNextOnes) {
  auto s = start({});
  s->settle();
  s->type(":set number\r");
  s->type(":set list\r");
  s->type(": set secret\r");  // a blank first: not kept
  s->type(":q\r");
  ASSERT_EQ(s->waitExit(), 0);
  const std::string path = dir + "/.local/state/pembit/history";
  ASSERT_TRUE(std::filesystem::exists(path));
  // The mask leaves out the set-id and sticky bits; the rest must be exactly 0700.
  EXPECT_EQ(std::filesystem::status(dir + "/.local/state/pembit").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  auto t = start({});
  t->settle();
  // Up recalls only lines that begin with what was typed: ":q" is newer but passed over, so the
  // first Up gives "set list" and the second "set number".
  t->type(":se\x1b[A\x1b[A");
  ASSERT_TRUE(t->waitForRow(7, ":set number")) << t->screen();
  t->type("\x1b[B");
  ASSERT_TRUE(t->waitForRow(7, ":set list")) << t->screen();
  t->type("\x1b:q\r");
  EXPECT_EQ(t->waitExit(), 0);
}

TEST_F(CommandLine, AHistoryFileOfAnotherUsersIsRefusedAndSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string folder = dir + "/.local/state/pembit";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/history") << ":theirs\n";
  ASSERT_EQ(::chown((folder + "/history").c_str(), 65534, 65534), 0);
  auto s = start({}, 80);
  // Said before the first frame, as a start-up file's error is.
  ASSERT_TRUE(s->waitFor([&] { return s->screen().find("Press ENTER") != std::string::npos; })) << s->screen();
  std::string said = s->screen();
  // The message is at least 98 characters and wraps at 80 columns, so the row breaks are taken out
  // before the search.
  std::erase(said, '\n');
  EXPECT_NE(said.find("history not kept: " + folder + "/history: another user owns it"), std::string::npos) << said;
  // The first Enter answers the prompt; ":set list" is a line that a kept history would record.
  s->type("\r:set list\r:q\r");
  EXPECT_EQ(s->waitExit(), 0);
  std::ifstream in(folder + "/history");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ":theirs\n");
}

TEST_F(CommandLine, HelpPagesTheTables) {
  auto s = start({}, 80);
  s->settle();
  s->type(":help\r");
  ASSERT_TRUE(s->waitForRow(0, "Ex commands (:help name for one)")) << s->screen();
  s->type("q");
  // "^F" is typed as two characters, a caret and an F, not as the control key.
  s->type(":help ^F\r");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("scroll forward a page") != std::string::npos; })) << s->screen();
  s->type(":help nosuch\r");
  ASSERT_TRUE(s->waitForRow(7, "E149: Sorry, no help for nosuch")) << s->screen();
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

}  // namespace

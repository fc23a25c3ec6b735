// Ex command lines in a real terminal: the start-up commands of the command
// line and what they do to the file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace {

using e2e::Session;

// Runs the editor with + and -c arguments in a terminal of 8 rows, so row 7 is the message line,
// and checks the screen, the exit status and the files left on disk. The first start() in a test
// creates a temporary directory; later calls reuse it, so the sessions of one test share their
// files, and each call rewrites the files it names. Sessions are locals of the test body, so they
// are destroyed before TearDown removes the directory.
class Ex : public ::testing::Test {
 protected:
  std::unique_ptr<Session> start(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> files,
                                 int cols = 40, int rows = 8, std::string program = "") {
    if (dir.empty()) {
      char tmpl[] = "/tmp/pembit-e2e-ex-XXXXXX";
      dir = mkdtemp(tmpl);
    }
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the program starts.
    for (auto& [name, bytes] : files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return std::make_unique<Session>(args, cols, rows, std::map<std::string, std::string>{}, dir, program);
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // "line 1" to "line n", each with a line end.
  static std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
  }
  // The text of the row the cursor is on.
  static std::string cursorRow(const Session& s) { return s.row(s.cursor().second); }
  std::string dir;
};

TEST_F(Ex, PlusNumberGoesToTheLine) {
  auto s = start({"+5", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 10L, 71B")) << s->screen();
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 4}));
}

TEST_F(Ex, PlusAloneGoesToTheLastLine) {
  auto s = start({"+", "f.txt"}, {{"f.txt", numbered(20)}});
  // Twenty lines don't fit on 8 rows, so the test compares the text under the cursor instead of a
  // fixed row number.
  ASSERT_TRUE(s->waitFor([&] { return cursorRow(*s) == "line 20"; })) << s->screen();
  EXPECT_EQ(s->cursor().first, 0);
}

TEST_F(Ex, DashCRunsACommand) {
  auto s = start({"-c", "5", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(s->waitFor([&] { return cursorRow(*s) == "line 5"; })) << s->screen();
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 10L, 71B")) << s->screen();
}

TEST_F(Ex, AFailingCommandEndsTheListSilently) {
  auto s = start({"+bad", "+5", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 10L, 71B")) << s->screen();
  s->settle();
  // Had +5 still run after +bad, the cursor would be on row 4.
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 0}));
  EXPECT_FALSE(s->reverse(0, 7));
}

TEST_F(Ex, CommandsInOrderAndTheirMessages) {
  auto s = start({"-c", "1d", "+$", "-c", "w"}, {});
  // No file: the write fails, and the message line keeps what it had.
  s->settle();
  EXPECT_EQ(s->row(7), "");
  auto t = start({"-c", "1d", "+$", "-c", "w", "f.txt"}, {{"f.txt", numbered(3)}});
  ASSERT_TRUE(t->waitForRow(7, "\"f.txt\" 2L, 14B written")) << t->screen();
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
  EXPECT_EQ(cursorRow(*t), "line 3");
}

TEST_F(Ex, WriteKeepsTheBytes) {
  // The NUL is added as a single char because a literal converted to std::string ends at its first
  // NUL. The last line has no line end, so both written files are expected to be "\r\n" longer
  // than this.
  const std::string odd = std::string("dos\r\nbad \xff byte\r\nnul ") + '\0' + " here\r\nlast";
  auto s = start({"-c", "w! copy", "-c", "wq", "odd.txt"}, {{"odd.txt", odd}});
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_EQ(contents("odd.txt"), odd + "\r\n");
  EXPECT_EQ(contents("copy"), odd + "\r\n");
}

TEST_F(Ex, QuitRefusesAfterAChange) {
  auto s = start({"-c", "1d", "-c", "q", "f.txt"}, {{"f.txt", numbered(3)}});
  s->settle(300);
  // Here -1 means that the time ran out with the program still running; the Session destructor
  // then kills it.
  EXPECT_EQ(s->waitExit(300), -1);
  auto t = start({"-c", "1d", "-c", "q!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(t->waitExit(), 0);
  EXPECT_EQ(contents("f.txt"), numbered(3));
  auto u = start({"-c", "x", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(u->waitExit(), 0);
}

TEST_F(Ex, ViewIsReadOnly) {
  // Expects an entry named view in the same directory as the built binary.
  const std::string view = (std::filesystem::path(VI_BINARY).parent_path() / "view").string();
  auto v = start({"-c", "1d", "-c", "w", "f.txt"}, {{"f.txt", numbered(3)}}, 40, 8, view);
  v->settle();
  EXPECT_EQ(contents("f.txt"), numbered(3));
  auto w = start({"-c", "set ro?", "f.txt"}, {{"f.txt", numbered(3)}}, 40, 8, view);
  ASSERT_TRUE(w->waitForRow(7, "  readonly")) << w->screen();
  // Other names may be written, and a forced write goes through.
  auto x = start({"-R", "-c", "1d", "-c", "w other", "-c", "q!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(x->waitExit(), 0);
  EXPECT_EQ(contents("other"), "line 2\nline 3\n");
  EXPECT_EQ(contents("f.txt"), numbered(3));
  auto y = start({"-R", "-c", "1d", "-c", "wq!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(y->waitExit(), 0);
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
}

}  // namespace

// The start-up file in a real terminal: its settings shape the editing, its
// errors are shown before the first frame, and `-u` chooses another or none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace {

using e2e::Session;
using e2e::keys::Enter;
using e2e::keys::Esc;

class StartupFile : public ::testing::Test {
 protected:
  StartupFile() {
    char tmpl[] = "/tmp/pembit-e2e-exrc-XXXXXX";
    home = mkdtemp(tmpl);
  }
  ~StartupFile() override { std::filesystem::remove_all(home); }
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0600) {
    const std::string path = home + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(home + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::unique_ptr<Session> start(std::vector<std::string> args,
                                 std::map<std::string, std::string> env = {}, int cols = 40) {
    env["HOME"] = home;
    return std::make_unique<Session>(std::move(args), cols, 8, std::move(env), home);
  }
  std::string home;
};

TEST_F(StartupFile, SettingsShapeTheEditing) {
  write(".config/pembit/exrc", "\" indent by four\nset ai sw=4\n");
  write("notes.txt", "one\n");
  auto s = start({"notes.txt"});
  ASSERT_TRUE(s->waitForRow(7, "\"notes.txt\" 1L, 4B")) << s->screen();
  // «>>» shifts by four columns, and the new line keeps the indent.
  s->type(">>otwo");
  s->type(Esc);
  ASSERT_TRUE(s->waitForRow(1, "    two")) << s->screen();
  EXPECT_EQ(s->row(0), "    one");
  s->type(":wq");
  s->type(Enter);
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_EQ(read("notes.txt"), "    one\n    two\n");
}

TEST_F(StartupFile, ErrorsArePagedBeforeTheFirstFrame) {
  write(".exrc", "set tabstpo\nset nu\nbad\n");
  write("notes.txt", "one\n");
  auto s = start({"notes.txt"});
  ASSERT_TRUE(s->waitForRow(7, "Press ENTER or type command to continue")) << s->screen();
  // Each whole, wrapped at the screen's 40 columns.
  EXPECT_EQ(s->row(3), "~/.exrc line 1: E518: Unknown option: ta");
  EXPECT_EQ(s->row(4), "bstpo");
  EXPECT_EQ(s->row(5), "~/.exrc line 3: E492: Not an editor comm");
  EXPECT_EQ(s->row(6), "and: bad");
  s->type(Enter);
  ASSERT_TRUE(s->waitForRow(7, "")) << s->screen();
  EXPECT_EQ(s->row(0), "     1  one");  // the line between them still ran
  EXPECT_EQ(s->row(5), "~");
}

TEST_F(StartupFile, WhatIsReadAndWhatIsNot) {
  write("notes.txt", "one\n");
  write("other", "set nu\n");
  // Another user could have put commands in it.
  write(".exrc", "set nu\n", 0620);
  auto s = start({"notes.txt"}, {}, 60);
  ASSERT_TRUE(s->waitForRow(7, "~/.exrc: not read: its group may write it")) << s->screen();
  EXPECT_TRUE(s->reverse(0, 7));
  EXPECT_EQ(s->row(0), "one");
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);

  // EXINIT comes first, and «-u» chooses another file, or none.
  write(".exrc", "set nu\n");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string first;
  } cases[] = {
      {{"notes.txt"}, {}, "     1  one"},
      {{"notes.txt"}, {{"EXINIT", "set list|set ts=4"}}, "one$"},
      {{"-u", "NONE", "notes.txt"}, {{"EXINIT", "set list"}}, "one"},
      {{"-u", home + "/other", "notes.txt"}, {{"EXINIT", "set list"}}, "     1  one"},
  };
  for (const Case& c : cases) {
    auto t = start(c.args, c.env);
    ASSERT_TRUE(t->waitForRow(7, "\"notes.txt\" 1L, 4B")) << t->screen();
    EXPECT_EQ(t->row(0), c.first) << t->screen();
    t->type(":q\r");
    EXPECT_EQ(t->waitExit(), 0);
  }
}

// A start-up error is said on standard error when the command line's
// commands end the editor before a frame is drawn: a script never waits.
TEST_F(StartupFile, AScriptedRunNeverWaits) {
  write(".exrc", "set bogus\nset bad\n");
  write("notes.txt", "one\n");
  auto s = start({"+s/one/two/", "+wq", "notes.txt"});
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_EQ(read("notes.txt"), "two\n");
}

}  // namespace

// Ex command lines in a real terminal: the start-up commands of the command
// line and what they do to the file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace {

using e2e::Session;

// Each test gets one directory that its sessions share as working directory, so file names in
// arguments and commands are relative to it. Sessions are locals of the test body and are gone
// before TearDown removes the directory.
class Ex : public ::testing::Test {
 protected:
  // The files are on disk before the program starts, so the editor finds them when it opens its
  // arguments. An empty program means VI_BINARY.
  std::unique_ptr<Session> start(std::vector<std::string> args,
                                 std::vector<std::pair<std::string, std::string>> files,
                                 int cols = 40, int rows = 8, std::string program = "") {
    // Made on the first call only. A test that needs the directory earlier sets dir itself, and
    // this step then leaves it alone.
    if (dir.empty()) {
      char tmpl[] = "/tmp/pembit-e2e-ex-XXXXXX";
      dir = mkdtemp(tmpl);
    }
    // A second start in the same test truncates and rewrites the files it names, undoing what an
    // earlier session saved. Files it doesn't name stay as they were.
    for (auto& [name, bytes] : files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return std::make_unique<Session>(args, cols, rows, std::map<std::string, std::string>{}, dir,
                                     program);
  }
  std::string contents(const std::string& name) const {
    // Binary, so CRs and NULs are compared as they are on disk. A file that is not there reads as
    // an empty string.
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // dir is empty when a test never called start, as when it was skipped, and there is nothing to
  // remove then.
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
  ASSERT_TRUE(s->waitFor([&] { return cursorRow(*s) == "line 20"; })) << s->screen();
  EXPECT_EQ(s->cursor().first, 0);
}

TEST_F(Ex, DashCRunsACommand) {
  auto s = start({"-c", "5", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(s->waitFor([&] { return cursorRow(*s) == "line 5"; })) << s->screen();
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 10L, 71B")) << s->screen();
}

// The first command that fails ends the list, and its error is shown.
TEST_F(Ex, AFailingCommandEndsTheListWithItsError) {
  // "+5" would move the cursor to row 4. The cursor staying at the top shows that it never ran.
  auto s = start({"+bad", "+5", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(s->waitForRow(7, "E492: Not an editor command: bad")) << s->screen();
  // Errors are drawn in reverse video, plain messages are not.
  EXPECT_TRUE(s->reverse(0, 7));
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 0}));
  auto t = start({"+/nonexistent", "f.txt"}, {{"f.txt", numbered(10)}});
  ASSERT_TRUE(t->waitForRow(7, "E486: Pattern not found: nonexistent")) << t->screen();
  EXPECT_EQ(t->cursor(), (std::pair<int, int>{0, 0}));
}

TEST_F(Ex, CommandsInOrderAndTheirMessages) {
  // Since a failing command ends the list, E32 from the last one also shows that "1d" and "$"
  // passed on an empty buffer.
  auto s = start({"-c", "1d", "+$", "-c", "w"}, {});
  // No file: the write fails and says so.
  ASSERT_TRUE(s->waitForRow(7, "E32: No file name")) << s->screen();
  auto t = start({"-c", "1d", "+$", "-c", "w", "f.txt"}, {{"f.txt", numbered(3)}});
  ASSERT_TRUE(t->waitForRow(7, "\"f.txt\" 2L, 14B written")) << t->screen();
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
  EXPECT_EQ(cursorRow(*t), "line 3");
}

TEST_F(Ex, WriteKeepsTheBytes) {
  // The NUL is appended as a character because a string literal would end there. The text mixes CR
  // LF line ends, a byte that is not UTF-8 and a last line without an end.
  const std::string odd = std::string("dos\r\nbad \xff byte\r\nnul ") + '\0' + " here\r\nlast";
  auto s = start({"-c", "w! copy", "-c", "wq", "odd.txt"}, {{"odd.txt", odd}});
  EXPECT_EQ(s->waitExit(), 0);
  // The line end added to the last line is CR LF, like the others in the file.
  EXPECT_EQ(contents("odd.txt"), odd + "\r\n");
  EXPECT_EQ(contents("copy"), odd + "\r\n");
}

TEST_F(Ex, QuitRefusesAfterAChange) {
  auto s = start({"-c", "1d", "-c", "q", "f.txt"}, {{"f.txt", numbered(3)}});
  s->settle(300);
  // The wait running out gives -1: the refused "q" has left the editor running. It is ended when s
  // goes out of scope.
  EXPECT_EQ(s->waitExit(300), -1);
  auto t = start({"-c", "1d", "-c", "q!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(t->waitExit(), 0);
  // "q!" drops the deletion, so the file still has all three lines.
  EXPECT_EQ(contents("f.txt"), numbered(3));
  // With nothing changed, "x" has no reason to refuse and simply ends the editor.
  auto u = start({"-c", "x", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(u->waitExit(), 0);
}

TEST_F(Ex, ViewIsReadOnly) {
  // The program is looked up beside the editor's binary under its other name. No option is passed
  // with it, so being read-only must come from that name.
  const std::string view = (std::filesystem::path(VI_BINARY).parent_path() / "view").string();
  auto v = start({"-c", "1d", "-c", "w", "f.txt"}, {{"f.txt", numbered(3)}}, 40, 8, view);
  // There is no particular message to wait for, so the test waits for the output to go quiet
  // before it checks that nothing was written.
  v->settle();
  EXPECT_EQ(contents("f.txt"), numbered(3));
  auto w = start({"-c", "set ro?", "f.txt"}, {{"f.txt", numbered(3)}}, 40, 8, view);
  ASSERT_TRUE(w->waitForRow(7, "  readonly")) << w->screen();
  // Other names may be written, and a forced write goes through.
  auto x =
      start({"-R", "-c", "1d", "-c", "w other", "-c", "q!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(x->waitExit(), 0);
  EXPECT_EQ(contents("other"), "line 2\nline 3\n");
  EXPECT_EQ(contents("f.txt"), numbered(3));
  auto y = start({"-R", "-c", "1d", "-c", "wq!", "f.txt"}, {{"f.txt", numbered(3)}});
  EXPECT_EQ(y->waitExit(), 0);
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
}

// Typed command lines.

TEST_F(Ex, ColonWWritesTheFileByteForByte) {
  const std::string odd = std::string("dos\r\nbad \xff byte\r\nnul ") + '\0' + " here\r\nlast";
  auto s = start({"odd.txt"}, {{"odd.txt", odd}}, 80, 8);
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("[dos]") != std::string::npos; }))
      << s->screen();
  s->type(":w\r");
  // The 33 bytes read are 5 + 12 + 12 + 4 for the four lines, and the CR LF added to the last one
  // makes 35.
  ASSERT_TRUE(s->waitForRow(7, "\"odd.txt\" [dos] 4L, 35B written")) << s->screen();
  EXPECT_FALSE(s->reverse(0, 7));
  // The line end that was missing is added; the rest comes back as it was.
  EXPECT_EQ(contents("odd.txt"), odd + "\r\n");
}

TEST_F(Ex, QuitRefusesUntilForced) {
  // 80 columns, because the E37 message has 51 characters and has to fit in the last row to be
  // compared whole.
  auto s = start({"f.txt"}, {{"f.txt", numbered(3)}}, 80, 8);
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 21B")) << s->screen();
  s->type("dd:q\r");
  ASSERT_TRUE(s->waitForRow(7, "E37: No write since last change (add ! to override)"))
      << s->screen();
  EXPECT_TRUE(s->reverse(0, 7));
  EXPECT_EQ(s->row(0), "line 2");
  s->type(":q!\r");
  EXPECT_EQ(s->waitExit(), 0);
  // "q!" must end the editor without writing the deletion.
  EXPECT_EQ(contents("f.txt"), numbered(3));
}

TEST_F(Ex, WqAndZZWrite) {
  auto s = start({"f.txt"}, {{"f.txt", numbered(3)}});
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 21B")) << s->screen();
  s->type("dd:wq\r");
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
  auto t = start({"f.txt"}, {{"f.txt", numbered(3)}});
  ASSERT_TRUE(t->waitForRow(7, "\"f.txt\" 3L, 21B")) << t->screen();
  t->type("GddZZ");
  EXPECT_EQ(t->waitExit(), 0);
  EXPECT_EQ(contents("f.txt"), "line 1\nline 2\n");
}

TEST_F(Ex, ViewRefusesToWrite) {
  const std::string view = (std::filesystem::path(VI_BINARY).parent_path() / "view").string();
  auto s = start({"f.txt"}, {{"f.txt", numbered(3)}}, 60, 8, view);
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 21B")) << s->screen();
  // The change itself is allowed in a read-only buffer. Only the write is refused, until "!"
  // forces it.
  s->type("dd:w\r");
  ASSERT_TRUE(s->waitForRow(7, "E45: 'readonly' option is set (add ! to override)")) << s->screen();
  s->type(":w!\r");
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 14B written")) << s->screen();
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
}

TEST_F(Ex, AFileChangedOnDiskIsNotOverwritten) {
  auto s = start({"f.txt"}, {{"f.txt", numbered(3)}}, 80, 8);
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 21B")) << s->screen();
  // This must come after the wait above, which shows that the editor has read the file. The new
  // text is 16 bytes instead of 21, so the size differs as well as the time.
  std::ofstream(dir + "/f.txt", std::ios::binary) << "another program\n";
  s->type("dd:w\r");
  ASSERT_TRUE(
      s->waitForRow(7, "WARNING: The file has been changed since reading it (add ! to override)"))
      << s->screen();
  // Checked before the forced write, which replaces the other program's text.
  EXPECT_EQ(contents("f.txt"), "another program\n");
  s->type(":w!\r");
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 14B written")) << s->screen();
  EXPECT_EQ(contents("f.txt"), "line 2\nline 3\n");
}

// «:display» lists the registers through the pager, a row each.
TEST_F(Ex, DisplayListsTheRegisters) {
  auto s = start({"f.txt"}, {{"f.txt", numbered(3)}}, 40, 8);
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 3L, 21B")) << s->screen();
  s->type("\"ayyjdd:display\r");
  ASSERT_TRUE(s->waitForRow(7, "Press ENTER or type command to continue")) << s->screen();
  EXPECT_EQ(s->row(3), "--- Registers ---");
  EXPECT_EQ(s->row(4), "\"\"   \"line 2\\n\"");
  EXPECT_EQ(s->row(5), "\"1   \"line 2\\n\"");
  EXPECT_EQ(s->row(6), "\"a   \"line 1\\n\"");
  s->type("\r");
  ASSERT_TRUE(s->waitForRow(1, "line 3")) << s->screen();
}

TEST_F(Ex, ThePagerShowsLongOutput) {
  auto s = start({"f.txt"}, {{"f.txt", numbered(100)}}, 40, 8);
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 100L, 792B")) << s->screen();
  s->type(":1,100p\r");
  ASSERT_TRUE(s->waitForRow(7, "-- More --")) << s->screen();
  EXPECT_EQ(s->row(0), "line 1");
  EXPECT_EQ(s->row(6), "line 7");
  // The cursor waits right behind the 10 characters of the prompt.
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{10, 7}));
  s->type(" ");
  ASSERT_TRUE(s->waitForRow(0, "line 8")) << s->screen();
  EXPECT_EQ(s->row(7), "-- More --");
  s->type("q");
  // The output ends, the text returns with the cursor on the last line printed.
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).empty() && cursorRow(*s) == "line 100"; }))
      << s->screen();
  // Output shorter than the screen needs no paging. It stands at the bottom, above the prompt to
  // continue.
  s->type(":3,4p\r");
  ASSERT_TRUE(s->waitForRow(7, "Press ENTER or type command to continue")) << s->screen();
  EXPECT_EQ(s->row(5), "line 3");
  EXPECT_EQ(s->row(6), "line 4");
  // ":" at the last prompt opens the next command line at once.
  s->type(":2\r");
  ASSERT_TRUE(s->waitFor([&] { return cursorRow(*s) == "line 2"; })) << s->screen();
}

TEST_F(Ex, AWriteThatCannotCompleteSaysWhy) {
  char tmpl[] = "/tmp/pembit-e2e-ex-XXXXXX";
  // Set here because the subdirectory must exist before start writes a file into it.
  dir = mkdtemp(tmpl);
  std::filesystem::create_directory(dir + "/sub");
  auto s = start({"sub/f.txt"}, {{"sub/f.txt", numbered(3)}}, 80, 8);
  ASSERT_TRUE(s->waitForRow(7, "\"sub/f.txt\" 3L, 21B")) << s->screen();
  // Without its directory the file cannot be opened for writing by any user. Taking away
  // permissions would not stop root.
  std::filesystem::remove_all(dir + "/sub");
  s->type("dd:w\r");
  // Only the beginning is compared. The reason that follows the path is left open.
  ASSERT_TRUE(s->waitFor([&] {
    return s->row(7).starts_with("E212: Can't open file for writing: sub/f.txt: ");
  })) << s->screen();
  EXPECT_TRUE(s->reverse(0, 7));
  // The buffer still counts as changed.
  s->type(":q\r");
  ASSERT_TRUE(s->waitForRow(7, "E37: No write since last change (add ! to override)"))
      << s->screen();
}

}  // namespace

namespace {

// A write that leaves the text changed never quits, and no way out skips
// files of the list unsaid: the write is done, the quit refused once.
TEST(ExQuit, NoWayOutLosesWork) {
  // One way out of the editor: what is typed, what is said, and what the files hold in the end.
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string keys;     // after «dd»
    std::string said;     // the start of the message then
    std::string again;    // typed next, which ends the editor
    std::string a, f;     // a.txt and f afterwards ("-": not there)
  };
  std::string text;
  for (int i = 1; i <= 5; ++i) text += "line " + std::to_string(i) + "\n";
  // The text without its first line, which is what "dd" leaves in the buffer.
  const std::string changed = text.substr(text.find('\n') + 1);
  // Writing to "f", in whole or in part, leaves a.txt as it was and the buffer changed, so E37 is
  // expected. In the other rows a.txt is written and only the files still to be edited hold up the
  // quit, so the same command given again ends the editor.
  const Row rows[] = {
      {":1,2wq to another file", {"a.txt"}, ":1,2wq f\r", "E37", ":q!\r", text, "line 2\nline 3\n"},
      {":1,2x to another file", {"a.txt"}, ":1,2x f\r", "E37", ":1,2x! f\r", text, "line 2\nline 3\n"},
      {":wq to another file", {"a.txt"}, ":wq f\r", "E37", ":q!\r", text, changed},
      {"ZZ with more files", {"a.txt", "b.txt"}, "ZZ", "E173: 1 more file to edit", "ZZ", changed, "-"},
      {":x with more files", {"a.txt", "b.txt"}, ":x\r", "E173: 1 more file to edit", ":x\r", changed, "-"},
      {":wq with more files", {"a.txt", "b.txt", "c.txt"}, ":wq\r", "E173: 2 more files to edit", ":wq\r",
       changed, "-"},
      {":q with more files", {"a.txt", "b.txt"}, ":w\r:q\r", "E173: 1 more file to edit", ":q\r", changed, "-"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char tmpl[] = "/tmp/pembit-e2e-quit-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // All three files are always there. The arguments of the row decide which of them are in the
    // list.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(dir + "/" + name, std::ios::binary) << text;
    auto contents = [&](const std::string& name) -> std::string {
      // "-" keeps a missing file apart from an empty one.
      if (!std::filesystem::exists(dir + "/" + name)) return "-";
      std::ifstream in(dir + "/" + name, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    };
    {
      // The inner block ends the session before the files are compared and the directory is
      // removed.
      Session s(r.args, 40, 8, {}, dir);
      ASSERT_TRUE(s.waitForRow(0, "line 1")) << s.screen();
      s.type("dd");
      ASSERT_TRUE(s.waitForRow(0, "line 2")) << s.screen();
      s.type(r.keys);
      // E37 is wider than the row: it shows whole, above the continue prompt.
      ASSERT_TRUE(s.waitFor([&] { return s.screen().find(r.said) != std::string::npos; })) << s.screen();
      // Where the continue prompt is still up, the ":" that starts these keys opens a command line
      // from it.
      s.type(r.again);
      EXPECT_EQ(s.waitExit(), 0);
    }
    EXPECT_EQ(contents("a.txt"), r.a);
    EXPECT_EQ(contents("f"), r.f);
    std::filesystem::remove_all(dir);
  }
}

// «:r /dev/zero» in an address space of 300 MB stops where a command's output
// would, says so as a command's output does there, and leaves the text.
TEST_F(Ex, ReadingADeviceStopsAtTheOutputLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space beyond the limit";
#endif
  // prlimit sets the limit on itself and then becomes the editor, so the session's process is
  // still the one to wait for.
  auto s = start({"--as=300000000", VI_BINARY, "f.txt"}, {{"f.txt", "one\ntwo\n"}}, 80, 8, "/usr/bin/prlimit");
  ASSERT_TRUE(s->waitForRow(7, "\"f.txt\" 2L, 8B")) << s->screen();
  s->type(":r /dev/zero\r");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("\"/dev/zero\" over ") == 0; }, 20000)) << s->screen();
  EXPECT_NE(s->row(7).find(" MiB: stopped, the text is unchanged"), std::string::npos) << s->row(7);
  EXPECT_EQ(s->row(0), "one");
  EXPECT_EQ(s->row(1), "two");
  EXPECT_EQ(s->row(2), "~");
  // A plain ":q" is refused after a change, so ending here shows that the buffer still counts as
  // unchanged.
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

}  // namespace

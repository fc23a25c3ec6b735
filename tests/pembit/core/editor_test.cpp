/*
 * Pins down what a fresh or newly loaded editor looks like: index types at compile time, then the
 * buffer, cursor, marks and message line at run time. Each test builds its own editor through New,
 * without a screen. The first group fills the text directly with loadReset; the OpenTest group
 * goes through Open or OpenBytes, so that decoding, the file format and the disk information take
 * part. After each step the tests read the outcome from the document, the view and the session's
 * message.
 */
#include "pembit/core/editor.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "pembit/text/testing.h"

namespace pembit {
namespace {

// The cursor, the view and the layout speak in positions of their kinds: a
// character index where a cell belongs does not compile.
static_assert(std::is_same_v<decltype(pos::line), LineIndex> && std::is_same_v<decltype(pos::col), CharIndex>);
static_assert(std::is_same_v<decltype(View::top), LineIndex> && std::is_same_v<decltype(View::want), CellIndex> &&
              std::is_same_v<decltype(View::left), CellIndex>);
static_assert(std::is_same_v<decltype(mark::col), CharIndex>);
static_assert(std::is_invocable_r_v<CharIndex, decltype(&Editor::colAtScreen), const Editor&, LineIndex, CellIndex>);
// The refusals matter as much as the acceptances: an implicit conversion added between two index
// types would leave correct calls working, and only these negative checks would stop the build.
static_assert(!std::is_invocable_v<decltype(&Editor::colAtScreen), const Editor&, LineIndex, CharIndex>);
static_assert(!std::is_invocable_v<decltype(&Editor::colAtScreen), const Editor&, CellIndex, CellIndex>);
static_assert(!std::is_invocable_v<decltype(&Editor::line), const Editor&, CharIndex>);
static_assert(std::is_invocable_r_v<CellIndex, decltype(&cellOf), const Line&, CharIndex, CellRules>);
static_assert(!std::is_invocable_v<decltype(&cellOf), const Line&, CellIndex, CellRules>);
static_assert(!std::is_invocable_v<decltype(&charAtCell), const Line&, CharIndex, CellRules>);
static_assert(!std::is_invocable_v<decltype(&cellsFrom), const Line&, CharIndex, std::int64_t, CellRules>);

TEST(Editor, NewHoldsOneEmptyLine) {
  auto e = New(nullptr, nullptr, nullptr);
  EXPECT_EQ(e->lineCount(), 1);
  EXPECT_TRUE(e->line(0).empty());
  EXPECT_EQ(e->doc().buf.id(0), 1u);
  EXPECT_EQ(e->doc().buf.gen(), 1);
  EXPECT_EQ(e->doc().buf.savedGen(), 1);
  EXPECT_EQ(e->doc().buf.nextGen(), 1);
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(e->ses.opt.tabStop, 8);
  EXPECT_TRUE(e->view.opt.wrap);
  EXPECT_EQ(e->doc().opt.fileFormat, "unix");
  e->fileInfo();
  EXPECT_EQ(e->ses.message.msg, "\"[No Name]\" 1 line --100%--");
  EXPECT_FALSE(e->ses.message.err);
  EXPECT_TRUE(e->ses.message.msgFile);
}

TEST(Editor, FileInfoPercentAndModified) {
  auto e = New(nullptr, nullptr, nullptr);
  e->loadReset(linesOf({"a", "b", "c"}));
  e->doc().name = "x \"y\".txt";
  e->fileInfo();
  EXPECT_EQ(e->ses.message.msg, "\"x \\\"y\\\".txt\" 3 lines --33%--");
  e->view.cur.line = 2;
  e->doc().buf.beginCommand();
  e->setLine(0, Line(U"A"));
  e->fileInfo();
  EXPECT_EQ(e->ses.message.msg, "\"x \\\"y\\\".txt\" [Modified] 3 lines --100%--");
}

TEST(Editor, ClampCursor) {
  auto e = New(nullptr, nullptr, nullptr);
  e->loadReset(linesOf({"abc", ""}));
  // The line is brought into range first, since the column's limit depends on it. In "abc" the
  // last allowed column is 2, on the last character and not after it; an empty line allows only 0,
  // so {1, 7} becomes {1, 0}.
  const std::pair<pos, pos> cases[] = {
      {{5, 0}, {1, 0}}, {{-1, 2}, {0, 2}}, {{0, 3}, {0, 2}}, {{0, -4}, {0, 0}}, {{1, 7}, {1, 0}},
  };
  for (const auto& [in, want] : cases) {
    e->view.cur = in;
    e->clampCursor();
    EXPECT_EQ(e->view.cur, want);
  }
}

// The first empty line had identity 1, so the two loaded lines get 2 and 3: identities are not
// reused, and an old mark cannot land on a new line. Registers belong to the session and outlive
// the load.
TEST(Editor, LoadResetGivesFreshIdentitiesAndClearsMarks) {
  auto e = New(nullptr, nullptr, nullptr);
  e->doc().marks[U'a'] = mark{e->doc().buf.id(0), 0};
  e->doc().prevMark = mark{e->doc().buf.id(0), 0};
  e->ses.registers.regs[U'a'] = reg{"kept", false};
  e->loadReset(linesOf({"one", "two"}));
  EXPECT_TRUE(e->doc().marks.empty());
  EXPECT_EQ(e->doc().prevMark, mark{});
  EXPECT_EQ(e->doc().buf.id(0), 2u);
  EXPECT_EQ(e->doc().buf.id(1), 3u);
  EXPECT_EQ(e->doc().buf.gen(), 2);
  EXPECT_EQ(e->doc().buf.savedGen(), 2);
  EXPECT_EQ(e->ses.registers.regs[U'a'].text, "kept");
}

}  // namespace
}  // namespace pembit

namespace pembit {
namespace {

class OpenTest : public ::testing::Test {
 protected:
  // Declared before the editor, which receives its address: members are built in this order and
  // destroyed in reverse, so the store outlives its user.
  FakeFiles files;
  std::unique_ptr<Editor> e = New(nullptr, &files, nullptr);
};

TEST_F(OpenTest, LoadMessages) {
  struct Case {
    const char* what;
    std::string data;
    std::string msg;
    std::string ff;
  };
  // One editor runs through all the cases, so the last also shows that "dos" does not stick once a
  // file with plain LF is loaded. Byte counts include line ends: "a\r\nb" is 4B. An empty file
  // reports 0L.
  const Case cases[] = {
      {"empty", "", "\"f\" 0L, 0B", "unix"},
      {"one LF", "\n", "\"f\" 1L, 1B", "unix"},
      {"dos noeol", "a\r\nb", "\"f\" [noeol][dos] 2L, 4B", "dos"},
      {"illegal", "a\n\xff\n", "\"f\" [ILLEGAL BYTE in line 2] 2L, 4B", "unix"},
  };
  for (const Case& c : cases) {
    files.files["f"] = c.data;
    ASSERT_TRUE(e->Open("f")) << c.what;
    EXPECT_EQ(e->ses.message.msg, c.msg) << c.what;
    EXPECT_TRUE(e->ses.message.msgFile);
    EXPECT_FALSE(e->ses.message.err);
    EXPECT_EQ(e->doc().opt.fileFormat, c.ff) << c.what;
    EXPECT_FALSE(e->Modified());
    EXPECT_TRUE(e->doc().diskInfo.has_value());
  }
}

TEST_F(OpenTest, MissingFileIsNewAndKeepsFileFormat) {
  // A DOS file goes first because a new editor starts as "unix"; only then can the test tell a
  // kept format from a default one.
  files.files["d"] = "x\r\n";
  ASSERT_TRUE(e->Open("d"));
  e->doc().marks[U'a'] = mark{e->doc().buf.id(0), 0};
  ASSERT_TRUE(e->Open("new \"one\""));
  EXPECT_EQ(e->ses.message.msg, "\"new \\\"one\\\"\" [New file]");
  EXPECT_EQ(e->doc().opt.fileFormat, "dos");
  EXPECT_EQ(e->lineCount(), 1);
  EXPECT_TRUE(e->doc().marks.empty());
  EXPECT_FALSE(e->doc().diskInfo.has_value());
}

// Text from standard input decodes as a file's bytes do, into a document
// without a name that counts as unchanged.
TEST_F(OpenTest, BytesFromElsewhere) {
  // Opening a named file first gives the document a name and disk information, so the checks below
  // prove that OpenBytes clears them.
  files.files["a"] = "file\n";
  ASSERT_TRUE(e->Open("a"));
  ASSERT_TRUE(e->OpenBytes(std::string("one\r\ntwo\r\n"), "[standard input]"));
  EXPECT_EQ(textOf(e->lines()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(e->ses.message.msg, "[standard input] [dos] 2L, 10B");
  EXPECT_EQ(e->doc().name, "");
  EXPECT_EQ(e->doc().opt.fileFormat, "dos");
  EXPECT_FALSE(e->Modified());
  EXPECT_FALSE(e->doc().diskInfo.has_value());
  EXPECT_EQ(e->view.cur, (pos{0, 0}));
  ASSERT_TRUE(e->OpenBytes(std::string(), "[standard input]"));
  EXPECT_EQ(e->ses.message.msg, "[standard input] 0L, 0B");
  // The message counts lines in the input, here none, while the buffer still holds its one empty
  // line.
  EXPECT_EQ(e->lineCount(), 1);
}

// The old text under the new name would be written over the file that
// could not be read.
TEST_F(OpenTest, AReadErrorChangesNothing) {
  files.files["a"] = "keep\nthis\n";
  ASSERT_TRUE(e->Open("a"));
  e->view.cur = {1, 2};
  e->setMsg("before");
  // Loading the same text again would give its lines new identities, so equal identities show that
  // the buffer was not reloaded, which comparing text alone would miss.
  const auto ids = std::vector<std::uint64_t>{e->doc().buf.id(0), e->doc().buf.id(1)};
  const auto info = e->doc().diskInfo;
  files.readErrors["b"] = Error("Permission denied", std::make_error_code(std::errc::permission_denied));
  auto st = e->Open("b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "open b: Permission denied");
  EXPECT_EQ(textOf(e->lines()), (std::vector<std::string>{"keep", "this"}));
  EXPECT_EQ((std::vector<std::uint64_t>{e->doc().buf.id(0), e->doc().buf.id(1)}), ids);
  EXPECT_EQ(e->doc().name, "a");
  ASSERT_TRUE(e->doc().diskInfo.has_value());
  EXPECT_EQ(e->doc().diskInfo->Size, info->Size);
  EXPECT_EQ(e->view.cur, (pos{1, 2}));
  EXPECT_EQ(e->ses.message.msg, "before");
}

}  // namespace
}  // namespace pembit

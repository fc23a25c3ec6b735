/*
 * Checks the editor object that New returns straight through its methods and fields, with no
 * command line between. The tests build it from three null pointers, refill it with loadReset
 * where they need text, then compare cursor, message, line identities and change counters.
 * Identities and gen go on counting across a reload, while marks belong to the old lines and go
 * with them.
 */
#include "pembit/editor.h"

#include <gtest/gtest.h>

#include "pembit/testing.h"

namespace pembit {
namespace {

TEST(Editor, NewHoldsOneEmptyLine) {
  auto e = New(nullptr, nullptr, nullptr);
  EXPECT_EQ(e->lineCount(), 1);
  EXPECT_TRUE(e->line(0).empty());
  EXPECT_EQ(e->ids[0], 1u);
  EXPECT_EQ(e->gen, 1);
  EXPECT_EQ(e->savedGen, 1);
  EXPECT_EQ(e->nextGen, 1);
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(e->opt.tabStop, 8);
  EXPECT_TRUE(e->opt.wrap);
  EXPECT_EQ(e->opt.fileFormat, "unix");
  e->fileInfo();
  EXPECT_EQ(e->msg, "\"[No Name]\" 1 line --100%--");
  EXPECT_FALSE(e->err);
  EXPECT_TRUE(e->msgFile);
}

TEST(Editor, FileInfoPercentAndModified) {
  auto e = New(nullptr, nullptr, nullptr);
  e->loadReset(linesOf({"a", "b", "c"}));
  e->name = "x \"y\".txt";
  e->fileInfo();
  EXPECT_EQ(e->msg, "\"x \\\"y\\\".txt\" 3 lines --33%--");
  e->cur.line = 2;
  e->undoSaved = false;
  e->setLine(0, Line(U"A"));
  e->fileInfo();
  EXPECT_EQ(e->msg, "\"x \\\"y\\\".txt\" [Modified] 3 lines --100%--");
}

TEST(Editor, ClampCursor) {
  auto e = New(nullptr, nullptr, nullptr);
  e->loadReset(linesOf({"abc", ""}));
  const std::pair<pos, pos> cases[] = {
      {{5, 0}, {1, 0}}, {{-1, 2}, {0, 2}}, {{0, 3}, {0, 2}}, {{0, -4}, {0, 0}}, {{1, 7}, {1, 0}},
  };
  for (const auto& [in, want] : cases) {
    e->cur = in;
    e->clampCursor();
    EXPECT_EQ(e->cur, want);
  }
}

TEST(Editor, LoadResetGivesFreshIdentitiesAndClearsMarks) {
  auto e = New(nullptr, nullptr, nullptr);
  e->marks[U'a'] = mark{e->ids[0], 0};
  e->prevMark = mark{e->ids[0], 0};
  e->regs[U'a'] = reg{"kept", false};
  e->loadReset(linesOf({"one", "two"}));
  EXPECT_TRUE(e->marks.empty());
  EXPECT_EQ(e->prevMark, mark{});
  EXPECT_EQ(e->ids[0], 2u);
  EXPECT_EQ(e->ids[1], 3u);
  EXPECT_EQ(e->gen, 2);
  EXPECT_EQ(e->savedGen, 2);
  EXPECT_EQ(e->regs[U'a'].text, "kept");
}

}  // namespace
}  // namespace pembit

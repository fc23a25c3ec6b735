#include <gtest/gtest.h>

#include "pembit/core/editor.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

using V = std::vector<std::string>;

class History : public ::testing::Test {
 protected:
  std::unique_ptr<Editor> e = New(nullptr, nullptr, nullptr);
  void load(std::initializer_list<const char*> ls) { e->loadReset(linesOf(ls)); }
  Line L(const char* s) { return Line(fromUTF8(s)); }
};

TEST_F(History, OneCommandIsOneUndoStep) {
  load({"a", "b", "c"});
  command(*e, [&] {
    e->setLine(0, L("A"));
    e->setLine(1, L("B"));
    std::vector<Line> add{L("x"), L("y")};
    e->replaceLines(3, 3, add);
  });
  EXPECT_EQ(textOf(e->lines()), (V{"A", "B", "c", "x", "y"}));
  EXPECT_TRUE(e->Modified());
  e->undoChange(1);
  EXPECT_EQ(textOf(e->lines()), (V{"a", "b", "c"}));
  EXPECT_FALSE(e->Modified());
  e->redoChange(1);
  EXPECT_EQ(textOf(e->lines()), (V{"A", "B", "c", "x", "y"}));
  EXPECT_TRUE(e->Modified());
}

TEST_F(History, UndoRestoresCursorOfTheCommandsStart) {
  load({"one", "two", "three"});
  e->view.cur = {2, 3};
  command(*e, [&] {
    e->replaceLines(0, 2, {});
    e->view.cur = {0, 0};
  });
  e->undoChange(1);
  EXPECT_EQ(e->view.cur, (pos{2, 3}));
  e->view.cur = {0, 0};
  e->redoChange(1);
  EXPECT_EQ(e->view.cur, (pos{0, 3}));  // the snapshot's cursor, clamped to the one line left
}

TEST_F(History, LimitAndMessages) {
  load({"x"});
  for (int i = 0; i < 1001; ++i) command(*e, [&] { e->setLine(0, L(std::to_string(i).c_str())); });
  EXPECT_EQ(e->doc().buf.undoList().size(), 1000u);
  e->undoChange(1000);
  EXPECT_EQ(textOf(e->lines()), V{"0"});
  EXPECT_EQ(e->ses.message.msg, "");
  e->undoChange(1);
  EXPECT_EQ(e->ses.message.msg, "Already at oldest change");
  EXPECT_TRUE(e->ses.message.err);
  e->setMsg("");
  e->redoChange(1);
  e->undoChange(3);  // only one to undo: done silently
  EXPECT_EQ(e->ses.message.msg, "");
  e->redoChange(2000);
  EXPECT_EQ(textOf(e->lines()), V{"1000"});
  EXPECT_EQ(e->ses.message.msg, "");
  e->redoChange(1);
  EXPECT_EQ(e->ses.message.msg, "Already at newest change");
  EXPECT_TRUE(e->ses.message.err);
}

TEST_F(History, NewChangeAfterUndoDropsRedo) {
  load({"x"});
  command(*e, [&] { e->setLine(0, L("y")); });
  e->undoChange(1);
  command(*e, [&] { e->setLine(0, L("z")); });
  e->redoChange(1);
  EXPECT_EQ(e->ses.message.msg, "Already at newest change");
  EXPECT_EQ(textOf(e->lines()), V{"z"});
}

// A command that gives up (the editor was asked to end) leaves the text, the
// generation, the cursor and both lists as they were before it; the next
// command's history is the usual one.
TEST_F(History, AnAbandonedCommandLeavesNoTrace) {
  load({"a", "b", "c"});
  command(*e, [&] { e->setLine(0, L("A")); });
  e->undoChange(1);
  const std::int64_t gen = e->doc().buf.gen();
  e->view.cur = {2, 0};
  command(*e, [&] {
    e->setLine(1, L("B"));
    e->replaceLines(0, 1, {});
    e->view.cur = {0, 0};
    e->abandonChange();
  });
  EXPECT_EQ(textOf(e->lines()), (V{"a", "b", "c"}));
  EXPECT_EQ(e->doc().buf.gen(), gen);
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(e->view.cur, (pos{2, 0}));
  EXPECT_TRUE(e->doc().buf.undoList().empty());
  e->redoChange(1);
  EXPECT_EQ(textOf(e->lines()), (V{"A", "b", "c"}));

  // Nothing changed: nothing to give back, the cursor stays.
  command(*e, [&] {
    e->view.cur = {1, 0};
    e->abandonChange();
  });
  EXPECT_EQ(e->view.cur, (pos{1, 0}));
  EXPECT_EQ(e->doc().buf.undoList().size(), 1u);
}

TEST_F(History, AnAbandonedCommandKeepsAFullHistory) {
  load({"x"});
  for (int i = 0; i < 1000; ++i) command(*e, [&] { e->setLine(0, L(std::to_string(i).c_str())); });
  ASSERT_EQ(e->doc().buf.undoList().size(), 1000u);
  command(*e, [&] {
    e->setLine(0, L("gone"));
    e->abandonChange();
  });
  EXPECT_EQ(textOf(e->lines()), V{"999"});
  ASSERT_EQ(e->doc().buf.undoList().size(), 1000u);
  EXPECT_EQ(textOf(e->doc().buf.undoList().front().lines), V{"x"});  // the oldest step is back
}

TEST_F(History, IdentityRules) {
  load({"a", "b", "c"});
  const auto a = e->doc().buf.id(0), b = e->doc().buf.id(1), c = e->doc().buf.id(2);
  e->doc().marks[U'b'] = mark{b, 0};
  // One line for one line keeps the identity (and so the mark).
  command(*e, [&] { e->replaceLines(1, 2, std::vector<Line>{L("B")}); });
  EXPECT_EQ(e->findLine(b), 1);
  // Three for five keeps the first three identities.
  command(*e, [&] { e->replaceLines(0, 3, std::vector<Line>{L("1"), L("2"), L("3"), L("4"), L("5")}); });
  EXPECT_EQ((std::vector<std::uint64_t>{e->doc().buf.id(0), e->doc().buf.id(1), e->doc().buf.id(2)}), (std::vector<std::uint64_t>{a, b, c}));
  EXPECT_GT(e->doc().buf.id(3), c);
  // A deleted line's mark stops resolving, even when lines are inserted in its place.
  command(*e, [&] { e->replaceLines(1, 2, {}); });
  command(*e, [&] { e->replaceLines(1, 1, std::vector<Line>{L("new")}); });
  EXPECT_FALSE(e->findLine(b).has_value());
  // Undo brings the line back with its identity.
  e->undoChange(2);
  EXPECT_EQ(e->findLine(b), 1);
}

TEST_F(History, DeletingEverythingLeavesOneFreshEmptyLine) {
  load({"a", "b"});
  const auto before = e->doc().buf.nextID();
  command(*e, [&] { e->replaceLines(0, 2, {}); });
  EXPECT_EQ(textOf(e->lines()), V{""});
  EXPECT_EQ(e->lineCount(), 1u);
  EXPECT_GT(e->doc().buf.id(0), before);
}

// An operator takes a line between two changes of one command and goes on
// using it: the version it came from is then held by nothing but the handle.
TEST_F(History, ALineTakenBetweenChangesOutlivesThem) {
  load({"first", "second"});
  command(*e, [&] {
    e->setLine(0, L("changed"));
    const Line& taken = e->line(0);
    e->replaceLines(0, 2, {});
    EXPECT_EQ(toUTF8(taken), "changed");
  });
}

TEST_F(History, SnapshotsShareTheUnchangedLines) {
  load({"a", "b", "c"});
  const Line keep = e->line(2);
  command(*e, [&] { e->setLine(0, L("A")); });
  EXPECT_TRUE(e->doc().buf.undoList().back().lines[2].text.sameAs(keep));
  EXPECT_TRUE(e->line(2).sameAs(keep));
}

}  // namespace
}  // namespace pembit

// The commands that walk the whole text give up when the editor is asked to
// end, and leave the text and its history as they were before them.
#include <gtest/gtest.h>

#include "pembit/patterns/patterns.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

using V = std::vector<std::string>;

class AskedToEnd : public ::testing::Test {
 protected:
  AskedToEnd() {
    std::vector<Line> ls;
    for (const char* t : {"a1", "b2", "a3", "a4"}) ls.push_back(Line(fromUTF8(t)));
    e.loadReset(ls);
    command(e, [&] { e.setLine(1, Line(fromUTF8("B2"))); });  // one step to keep
    before = textOf(e.lines());
    gen = e.doc().buf.gen();
  }
  void unchanged() {
    EXPECT_EQ(textOf(e.lines()), before);
    EXPECT_EQ(e.doc().buf.gen(), gen);
    EXPECT_EQ(e.doc().buf.undoList().size(), 1u);
  }
  // Changes the marked line as an ex command would; the request to end
  // comes while the second line is done.
  Status changeLine() {
    e.setLine(e.view.cur.line, Line(fromUTF8("changed")));
    if (++ran == 2) e.stop->request();
    return {};
  }
  Editor e;
  V before;
  std::int64_t gen = 0;
  int ran = 0;
};

TEST_F(AskedToEnd, SubstituteChangesNothing) {
  e.stop->request();
  Status st;
  command(e, [&] { st = substitute(e, 1, 4, 0, "/a/x/", false, ""); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Interrupted");
  unchanged();
}

TEST_F(AskedToEnd, GlobalTakesBackWhatItChanged) {
  Status st;
  command(e, [&] {
    st = global(e, 1, 4, "/a/", false, [&](std::string_view) { return changeLine(); });
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Interrupted");
  EXPECT_EQ(ran, 2);  // the third marked line is not visited
  unchanged();
}

// Input failing under a command it runs (the terminal closed) unwinds through
// global, which takes its changes back on the way.
TEST_F(AskedToEnd, GlobalCutShortByInputTakesBackWhatItChanged) {
  EXPECT_THROW(command(e,
                       [&] {
                         (void)global(e, 1, 4, "/a/", false, [&](std::string_view) -> Status {
                           if (ran == 1) throw errInput{Error("EOF")};
                           return changeLine();
                         });
                       }),
               errInput);
  unchanged();
}

TEST_F(AskedToEnd, SearchFindsNothingAndSaysSo) {
  e.stop->request();
  e.view.cur = {0, 0};
  EXPECT_FALSE(search(e, "a", false, 1));
  EXPECT_FALSE(search(e, "a", true, 3));
  EXPECT_EQ(e.ses.message.msg, "Interrupted");
  EXPECT_EQ(e.view.cur, (pos{0, 0}));
}

}  // namespace
}  // namespace pembit

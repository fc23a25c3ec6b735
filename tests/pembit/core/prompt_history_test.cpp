// The prompts' lines: what is kept, and the file two sessions merge into.
#include "pembit/core/prompt_history.h"

#include <gtest/gtest.h>

namespace pembit {
namespace {

std::vector<std::string> linesOf(const History& h, char kind) {
  return {h.lines(kind).begin(), h.lines(kind).end()};
}

TEST(PromptHistory, WhatIsKept) {
  History h;
  h.add(':', "w");
  h.add(':', "");                      // nothing typed
  h.add(':', " !echo $TOKEN");         // a blank first: not kept
  h.add(':', "s/a/b/");
  h.add(':', "w");                     // again: once, as the newest
  h.add('/', "pattern");
  h.add('?', "back");
  h.add(':', "a\nb");                  // a line end would split it in the file
  EXPECT_EQ(linesOf(h, ':'), (std::vector<std::string>{"s/a/b/", "w"}));
  EXPECT_EQ(linesOf(h, '/'), (std::vector<std::string>{"pattern"}));
  EXPECT_EQ(linesOf(h, '?'), (std::vector<std::string>{"back"}));
}

TEST(PromptHistory, AHundredOfEachPrompt) {
  History h;
  for (int i = 0; i < 150; ++i) h.add(':', "line " + std::to_string(i));
  h.add('/', "one");
  ASSERT_EQ(h.lines(':').size(), History::kMost);
  EXPECT_EQ(h.lines(':').front(), "line 50");
  EXPECT_EQ(h.lines(':').back(), "line 149");
  // Saved, the same hundred, and the other prompt's line.
  History next;
  next.load(h.merged(""));
  EXPECT_EQ(linesOf(next, ':'), linesOf(h, ':'));
  EXPECT_EQ(linesOf(next, '/'), (std::vector<std::string>{"one"}));
}

TEST(PromptHistory, TwoSessionsLoseNeithersLines) {
  const std::string file = ":old\n/pat\n";
  History a, b;
  a.load(file);
  b.load(file);
  a.add(':', "from a");
  b.add(':', "from b");
  b.add(':', "old");  // typed again: the newest now
  const std::string afterA = a.merged(file);
  EXPECT_EQ(afterA, ":old\n:from a\n/pat\n");
  const std::string afterB = b.merged(afterA);
  EXPECT_EQ(afterB, ":from a\n:from b\n:old\n/pat\n");
  // Lines the file holds beyond the hundred go, the oldest first.
  std::string big;
  for (int i = 0; i < 120; ++i) big += ":f" + std::to_string(i) + "\n";
  History c;
  c.add(':', "mine");
  History d;
  d.load(c.merged(big));
  ASSERT_EQ(d.lines(':').size(), History::kMost);
  EXPECT_EQ(d.lines(':').front(), "f21");
  EXPECT_EQ(d.lines(':').back(), "mine");
}

TEST(PromptHistory, AFileOfOtherThingsGivesWhatItCan) {
  History h;
  h.load("garbage\n:\n:ok\r\n#x\n");
  EXPECT_EQ(linesOf(h, ':'), (std::vector<std::string>{"ok"}));
}

}  // namespace
}  // namespace pembit

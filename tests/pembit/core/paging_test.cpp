// A message too wide for the message row, read whole before the next command.
#include "pembit/core/paging.h"

#include <gtest/gtest.h>

#include "fake_screen.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

using namespace corvane::screen;

// Keeps the rows of the screen, and the reverse video of each, each time a
// key is awaited.
struct KeptScreen : FakeScreen {
  using FakeScreen::FakeScreen;
  corvane::screen::Result<Event> PollEvent() override {
    std::vector<std::string> rows;
    std::string reversed;
    for (int y = 0; y < Size().second; ++y) {
      rows.push_back(row(y));
      reversed += (at(0, y).attr & AttrReverse) ? 'R' : '.';
    }
    waits.push_back({std::move(rows), std::move(reversed)});
    return FakeScreen::PollEvent();
  }
  struct Wait {
    std::vector<std::string> rows;
    std::string reversed;  // per row, whether its first cell is in reverse video
  };
  std::vector<Wait> waits;
};

std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

struct LongMessage : ::testing::Test {
  KeptScreen scr{40, 6};
  std::unique_ptr<Editor> e = New(&scr, nullptr, nullptr);
  LongMessage() { e->loadReset(linesOf({"text"})); }
};

TEST_F(LongMessage, IsShownOverTheRowsItNeedsWithTheContinuePrompt) {
  const std::string msg = letters(100);
  e->setMsg(msg, true);
  scr.keys(U":");
  showWholeMessage(*e);
  ASSERT_EQ(scr.waits.size(), 1u);
  const auto& w = scr.waits[0];
  EXPECT_EQ(w.rows[0], "text");
  EXPECT_EQ(w.rows[1], "~");
  EXPECT_EQ(w.rows[2], msg.substr(0, 40));
  EXPECT_EQ(w.rows[3], msg.substr(40, 40));
  EXPECT_EQ(w.rows[4], msg.substr(80));
  EXPECT_EQ(w.rows[5], "Press ENTER or type command to continue");
  EXPECT_EQ(w.reversed, "..RRR.");  // an error, in reverse video as on the message row
  EXPECT_EQ(std::pair(scr.cx, scr.cy), std::pair(39, 5));
  // ":" there goes to the editor: it starts the next command.
  ASSERT_EQ(e->ses.input.queue.size(), 1u);
  EXPECT_EQ(e->ses.input.queue.front(), U':');
  EXPECT_TRUE(e->ses.message.msg.empty());
}

// What fits stays on the message row, and a file message stays there
// whatever its length, with both its ends: none of them waits for a key.
TEST_F(LongMessage, WhatStaysOnTheMessageRow) {
  const struct {
    std::string msg;
    bool file;
    std::string row;
  } cases[] = {
      {letters(39), false, letters(39)},
      {letters(100), true, letters(18) + "..." + letters(100).substr(82)},
  };
  for (const auto& c : cases) {
    e->setMsg(c.msg, false, c.file);
    scr.keys(U"x");
    showWholeMessage(*e);
    EXPECT_TRUE(scr.waits.empty());
    EXPECT_EQ(scr.input.size(), 1u);
    scr.input.clear();
    e->render();
    EXPECT_EQ(scr.row(5), c.row);
  }
}

// Taller than the screen: a page at a time, and back.
TEST_F(LongMessage, TallerThanTheScreenIsPaged) {
  const std::string msg = letters(300);  // eight rows
  e->setMsg(msg, false);
  scr.input.push_back(Event{KeyRune, U' '});
  scr.input.push_back(Event{KeyRune, U'b', ModCtrl});
  scr.input.push_back(Event{KeyPageDown});
  scr.input.push_back(Event{KeyEnter});
  showWholeMessage(*e);
  ASSERT_EQ(scr.waits.size(), 4u);
  EXPECT_EQ(scr.waits[0].rows[0], msg.substr(0, 40));
  EXPECT_EQ(scr.waits[0].rows[5], "-- More --");
  EXPECT_EQ(scr.waits[1].rows[2], msg.substr(200, 40));
  EXPECT_EQ(scr.waits[1].rows[4], msg.substr(280));
  EXPECT_EQ(scr.waits[1].rows[5], "Press ENTER or type command to continue");
  EXPECT_EQ(scr.waits[2].rows, scr.waits[0].rows);
  EXPECT_EQ(scr.waits[3].rows, scr.waits[1].rows);
  EXPECT_TRUE(e->ses.input.queue.empty());
}

// The command loop shows it before the next command: at the start too, as
// a start-up message, and the key at the prompt runs as a command.
TEST_F(LongMessage, TheCommandLoopShowsItBeforeTheNextCommand) {
  e->setMsg(letters(60), true);
  scr.keys(U"j");
  ASSERT_FALSE(e->Run());
  ASSERT_GE(scr.waits.size(), 2u);
  EXPECT_EQ(scr.waits[0].rows[4], letters(60).substr(40));
  EXPECT_EQ(scr.waits[0].rows[5], "Press ENTER or type command to continue");
  // The "j" was read again as the next command's key; the message is gone.
  EXPECT_EQ(scr.waits[1].rows[5], "");
}

}  // namespace
}  // namespace pembit

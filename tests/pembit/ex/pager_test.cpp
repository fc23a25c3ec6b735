// The output pager on a screen in memory.
#include "ex_testing.h"

namespace pembit {
namespace {

using namespace corvane::screen;

// Keeps the rows of the screen each time a key is awaited.
class PagedScreen : public FakeScreen {
 public:
  using FakeScreen::FakeScreen;
  corvane::screen::Result<Event> PollEvent() override {
    std::vector<std::string> rows;
    for (int y = 0; y < Size().second; ++y) rows.push_back(row(y));
    pages.push_back({std::move(rows), cx, cy, shape});
    return FakeScreen::PollEvent();
  }
  struct Page {
    std::vector<std::string> rows;
    int cx, cy;
    Cursor shape;
  };
  std::vector<Page> pages;
};

class Pager : public ExTest {
 protected:
  Pager() : paged(30, 25) { e.scr = &paged; }
  // Lines "line 1" to "line n".
  Output numbered(int n) {
    Output out;
    for (int i = 1; i <= n; ++i) out.push_back("line " + std::to_string(i));
    return out;
  }
  PagedScreen paged;
};

TEST_F(Pager, OnePlainLineGoesToTheMessageLine) {
  load({"a", "b\tc"});
  e.setMsg("old", true);
  show(e, {});
  EXPECT_EQ(e.ses.message.msg, "old");
  show(e, {"42"});
  EXPECT_EQ(e.ses.message.msg, "42");
  EXPECT_FALSE(e.ses.message.err);
  EXPECT_TRUE(paged.pages.empty());
  ex(e, "1p");
  EXPECT_EQ(e.ses.message.msg, "a");
  EXPECT_TRUE(paged.pages.empty());
}

TEST_F(Pager, ALineWithATabIsPaged) {
  load({"a", "b\tc"});
  paged.input.push_back(Event{KeyEnter});
  ex(e, "2p");
  ASSERT_EQ(paged.pages.size(), 1u);
  const auto& p = paged.pages[0];
  EXPECT_EQ(p.rows[0], "a");
  EXPECT_EQ(p.rows[23], "b       c");
  EXPECT_EQ(p.rows[24], "Press ENTER or type command to");
  EXPECT_EQ(p.cx, 29);
  EXPECT_EQ(p.cy, 24);
  EXPECT_EQ(p.shape, CursorUnderline);
  EXPECT_TRUE(e.ses.input.queue.empty());
  EXPECT_EQ(e.ses.message.msg, "");
}

TEST_F(Pager, PagesOfAScreenful) {
  load({"text"});
  paged.keys(U"x ");
  show(e, numbered(30));
  ASSERT_EQ(paged.pages.size(), 2u);
  const auto& first = paged.pages[0].rows;
  EXPECT_EQ(first[0], "line 1");
  EXPECT_EQ(first[23], "line 24");
  EXPECT_EQ(first[24], "-- More --");
  EXPECT_EQ(paged.pages[0].cx, 10);
  const auto& last = paged.pages[1].rows;
  // Each page stands over the text display, drawn afresh.
  EXPECT_EQ(last[0], "text");
  EXPECT_EQ(last[17], "~");
  EXPECT_EQ(last[18], "line 25");
  EXPECT_EQ(last[23], "line 30");
  EXPECT_EQ(last[24], "Press ENTER or type command to");
  EXPECT_TRUE(e.ses.input.queue.empty());
}

TEST_F(Pager, QuitAtMoreEndsTheOutput) {
  load({"text"});
  paged.keys(U"q");
  show(e, numbered(60));
  EXPECT_EQ(paged.pages.size(), 1u);
  EXPECT_TRUE(e.ses.input.queue.empty());
}

TEST_F(Pager, KeysAtTheLastPrompt) {
  load({"text"});
  for (Event k : {Event{KeyRune, U' '}, Event{KeyEscape}, Event{KeyEnter},
                  Event{KeyRune, U'c', ModCtrl}, Event{KeyRune, U'j', ModCtrl}}) {
    paged.input.push_back(k);
    show(e, numbered(3));
    EXPECT_TRUE(e.ses.input.queue.empty());
  }
  // Any other key is the next command's.
  for (char32_t k : {U'q', U':', U'j'}) {
    paged.keys(std::u32string(1, k));
    show(e, numbered(3));
    ASSERT_EQ(e.ses.input.queue.size(), 1u);
    EXPECT_EQ(e.ses.input.queue.front(), k);
    e.ses.input.queue.clear();
  }
}

// A paste is no answer: it is dropped whole and taken as Escape, which at
// "-- More --" shows the next page and at the last prompt dismisses it; none
// of it is left for the command loop.
TEST_F(Pager, APasteIsDroppedWhole) {
  load({"text"});
  const auto paste = [&] {
    paged.input.push_back(Event{KeyPasteStart});
    paged.keys(U"qZQ:q!\r");
    paged.input.push_back(Event{KeyPasteEnd});
  };
  paste();
  paste();
  show(e, numbered(30));
  ASSERT_FALSE(paged.pages.empty());
  EXPECT_EQ(paged.pages.front().rows[24], "-- More --");
  EXPECT_EQ(paged.pages.back().rows[23], "line 30");
  EXPECT_TRUE(paged.input.empty());
  EXPECT_TRUE(e.ses.input.queue.empty());
}

TEST_F(Pager, LongLinesAreCut) {
  load({"text"});
  paged.keys(U" ");
  show(e, {std::string(40, 'x') + "END", "\x01\x7f"});
  ASSERT_EQ(paged.pages.size(), 1u);
  EXPECT_EQ(paged.pages[0].rows[22], std::string(30, 'x'));
  EXPECT_EQ(paged.pages[0].rows[23], "^A^?");
}

TEST(TextCells, TabsAndDisplayForms) {
  auto text = [](std::u32string_view s) {
    std::u32string out;
    for (const Cell& c : textCells(s)) out += c.R ? c.R : U'_';
    return out;
  };
  EXPECT_EQ(text(U"\tx"), U"        x");
  EXPECT_EQ(text(U"abc\tx\t"), U"abc     x       ");
  EXPECT_EQ(text(U"\x01\x7f\x85"), U"^A^?<85>");
  EXPECT_EQ(text(U"\U0010FFFF"), U"<ff>");
  EXPECT_EQ(text(U"\u4e16!"), U"\u4e16_!");
  // A zero-width character joins the cell before it, or shows escaped.
  const Cells joined = textCells(U"e\u0301\t\u200Bx");
  EXPECT_EQ(joined.front().R, U'e');
  EXPECT_EQ(joined.front().Mark(0), U'\u0301');
  EXPECT_EQ(text(U"e\u0301\t\u200Bx"), U"e       <200b>x");
  for (const Cell& c : textCells(std::string_view("a\tb"))) EXPECT_EQ(c, cell(c.R));
}

}  // namespace
}  // namespace pembit

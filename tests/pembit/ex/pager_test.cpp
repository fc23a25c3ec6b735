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

// Tabs show as the pager would show them: one line stays one message.
TEST_F(Pager, ALineWithATabGoesToTheMessageLine) {
  load({"a", "b\tc"});
  ex(e, "2p");
  EXPECT_TRUE(paged.pages.empty());
  EXPECT_EQ(e.ses.message.msg, "b       c");
  EXPECT_FALSE(e.ses.message.err);
  e.render();
  EXPECT_EQ(paged.row(24), "b       c");
  show(e, {"\t\u4e16\tx"});
  EXPECT_EQ(e.ses.message.msg, "        \u4e16      x");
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

TEST_F(Pager, LongLinesWrap) {
  load({"text"});
  paged.keys(U" ");
  show(e, {std::string(40, 'x') + "END", "\x01\x7f"});
  ASSERT_EQ(paged.pages.size(), 1u);
  EXPECT_EQ(paged.pages[0].rows[21], std::string(30, 'x'));
  EXPECT_EQ(paged.pages[0].rows[22], std::string(10, 'x') + "END");
  EXPECT_EQ(paged.pages[0].rows[23], "^A^?");
}

// Rows that wrap fill pages as lines do: "-- More --" comes as soon as the
// rows, not the lines, outgrow the page.
TEST_F(Pager, WrappedRowsFillThePage) {
  load({"text"});
  paged.keys(U"  ");
  Output out = numbered(22);
  out.insert(out.begin() + 1, std::string(100, 'w'));  // four rows
  show(e, out);
  ASSERT_EQ(paged.pages.size(), 2u);
  EXPECT_EQ(paged.pages[0].rows[0], "line 1");
  EXPECT_EQ(paged.pages[0].rows[4], std::string(10, 'w'));
  EXPECT_EQ(paged.pages[0].rows[23], "line 20");
  EXPECT_EQ(paged.pages[0].rows[24], "-- More --");
  EXPECT_EQ(paged.pages[1].rows[22], "line 21");
  EXPECT_EQ(paged.pages[1].rows[23], "line 22");
  EXPECT_EQ(paged.pages[1].rows[24], "Press ENTER or type command to");
}

// Ctrl-B, Ctrl-U and PageUp page back, Ctrl-F, Ctrl-D and PageDown on; at
// the ends they do nothing, and every other key keeps its meaning.
TEST_F(Pager, ScrollBackAndForthThroughALongOutput) {
  load({"text"});
  const Event ctrlB{KeyRune, U'b', ModCtrl}, ctrlF{KeyRune, U'f', ModCtrl}, ctrlU{KeyRune, U'u', ModCtrl},
      ctrlD{KeyRune, U'd', ModCtrl}, pageUp{KeyPageUp}, pageDown{KeyPageDown};
  // Each key typed at the page before, and the line on the first row then:
  // at "-- More --" all of them, ":" too, which there shows the next page.
  const struct {
    Event key;
    int first;
  } steps[] = {
      {ctrlB, 1},   {pageUp, 1}, {Event{KeyRune, U' '}, 25}, {ctrlB, 1}, {pageDown, 25},
      {ctrlD, 37},  {ctrlU, 25}, {ctrlF, 49},                {Event{KeyRune, U':'}, 73},
  };
  for (const auto& st : steps) paged.input.push_back(st.key);
  // On to the last page (lines 481 to 500), past it, and back.
  for (int i = 0; i < 20; ++i) paged.input.push_back(ctrlF);
  paged.input.push_back(ctrlB);
  paged.keys(U" :");
  show(e, numbered(500));
  const auto firstLine = [&](std::size_t page) { return paged.pages.at(page).rows[0]; };
  ASSERT_GE(paged.pages.size(), std::size(steps) + 1);
  EXPECT_EQ(firstLine(0), "line 1");
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(firstLine(i + 1), "line " + std::to_string(steps[i].first));
    EXPECT_EQ(paged.pages[i + 1].rows[23], "line " + std::to_string(steps[i].first + 23));
    EXPECT_EQ(paged.pages[i + 1].rows[24], "-- More --");
  }
  const auto& pages = paged.pages;
  const std::size_t n = pages.size();
  // The last page, Ctrl-F past it changing nothing, then back a page.
  ASSERT_EQ(n, std::size(steps) + 1 + 20 + 1 + 1);
  EXPECT_EQ(pages[n - 4].rows[4], "line 481");
  EXPECT_EQ(pages[n - 4].rows[23], "line 500");
  EXPECT_EQ(pages[n - 4].rows[24], "Press ENTER or type command to");
  EXPECT_EQ(pages[n - 3].rows, pages[n - 4].rows);
  EXPECT_EQ(pages[n - 2].rows[0], "line 457");
  EXPECT_EQ(pages[n - 2].rows[24], "-- More --");
  // Space showed the last page again, and ":" there goes to the editor.
  EXPECT_EQ(pages[n - 1].rows[23], "line 500");
  ASSERT_EQ(e.ses.input.queue.size(), 1u);
  EXPECT_EQ(e.ses.input.queue.front(), U':');
  EXPECT_TRUE(paged.input.empty());
}

// «:set all» at 40 columns: two columns, nothing cut, every option once and
// in order down the columns (the rows are not spelled out, so that a new
// option doesn't change this test).
TEST_F(Pager, SetAllInColumnsAtFortyColumns) {
  load({"text"});
  paged.resize(40, 40);
  paged.keys(U" ");
  ex(e, "set all");
  ASSERT_EQ(paged.pages.size(), 1u);
  const auto& rows = paged.pages[0].rows;
  auto head = std::find(rows.begin(), rows.end(), "--- Options ---");
  ASSERT_NE(head, rows.end());
  auto prompt = std::find(head, rows.end(), "Press ENTER or type command to continue");
  ASSERT_NE(prompt, rows.end());
  std::vector<std::string> left, right;
  std::size_t secondColumn = 0;
  for (auto r = head + 1; r != prompt; ++r) {
    EXPECT_LT(r->size(), 40u) << *r;
    std::istringstream words(*r);
    std::string a, b, more;
    words >> a >> b >> more;
    EXPECT_TRUE(more.empty()) << *r;
    left.push_back(a);
    if (b.empty()) continue;
    // The second column's names line up, after "no" or its two blanks.
    const std::size_t at = r->find(b, r->find(a) + a.size()) - (b.starts_with("no") ? 0 : 2);
    if (secondColumn == 0) secondColumn = at;
    EXPECT_EQ(at, secondColumn) << *r;
    right.push_back(b);
  }
  ASSERT_FALSE(right.empty());
  auto name = [](const std::string& w) {
    std::string n = w.substr(0, w.find('='));
    return n.starts_with("no") && w.find('=') == std::string::npos ? n.substr(2) : n;
  };
  std::vector<std::string> all = left;
  all.insert(all.end(), right.begin(), right.end());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [&](const auto& x, const auto& y) { return name(x) < name(y); }));
  for (const char* want : {"noautoindent", "fileformat=unix", "shiftwidth=8", "tabstop=8", "wrap"})
    EXPECT_NE(std::find(all.begin(), all.end(), want), all.end()) << want;
  EXPECT_TRUE(e.ses.input.queue.empty());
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

// A terminal's bracketed paste, end to end: the pasted bytes reach the file
// exactly, whatever the mode and the options, as one change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

constexpr std::string_view kStart = "\33[200~", kEnd = "\33[201~";

class Paste : public ::testing::Test {
 protected:
  std::unique_ptr<Session> start(std::string_view text) {
    char tmpl[] = "/tmp/pembit-e2e-paste-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/f.txt", std::ios::binary) << text;
    return std::make_unique<Session>(std::vector<std::string>{"f.txt"}, 40, 8,
                                     std::map<std::string, std::string>{}, dir);
  }
  std::string written() const {
    std::ifstream in(dir + "/f.txt", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Writes the file and waits until the message says so.
  void write(Session& s) {
    s.type(":w\r");
    ASSERT_TRUE(s.waitFor([&] { return s.row(7).find("written") != std::string::npos; })) << s.screen();
    s.type(":\33");  // a fresh message next time
    s.settle();
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(Paste, InsertModeTakesTheBytesAsTheyCameAsOneChange) {
  auto s = start("x\n");
  ASSERT_TRUE(s->waitForRow(0, "x")) << s->screen();
  s->type(":set ai et\r");
  // Keys inside the paste (Escape, an arrow, Ctrl-W) are text; line ends
  // break lines without indent; the invalid byte stays a byte.
  const std::string text = "\tone\r  two\r\n\33[Athree\x17\xff";
  s->type("A");
  s->type(std::string(kStart) + text + std::string(kEnd));
  s->type("!");
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).empty(); })) << s->screen();
  write(*s);
  EXPECT_EQ(written(), "x\tone\n  two\n\33[Athree\x17\xff!\n");

  s->type("u");
  ASSERT_TRUE(s->waitFor([&] { return s->row(1) == "~"; })) << s->screen();
  write(*s);
  EXPECT_EQ(written(), "x\n");
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

TEST_F(Paste, NormalModePutsTheTextAndRunsNoCommand) {
  auto s = start("one\ntwo\n");
  ASSERT_TRUE(s->waitForRow(1, "two")) << s->screen();
  // Characters go in after the cursor; text that ends a line goes in by lines.
  s->type(std::string(kStart) + "dd:q!" + std::string(kEnd));
  ASSERT_TRUE(s->waitForRow(0, "odd:q!ne")) << s->screen();
  s->type(std::string(kStart) + "G\r" + std::string(kEnd));
  ASSERT_TRUE(s->waitForRow(1, "G")) << s->screen();
  write(*s);
  EXPECT_EQ(written(), "odd:q!ne\nG\ntwo\n");
  s->type("u");
  ASSERT_TRUE(s->waitForRow(1, "two")) << s->screen();
  s->type(":q!\r");
  EXPECT_EQ(s->waitExit(), 0);
}

// Wherever the editor waits for one key, or at its pagers' prompts, a paste
// of commands runs none of them: the editor goes on, the text is as before
// (or holds the paste where text is typed), and an earlier change is still
// unsaved.
TEST_F(Paste, NoWaitForOneKeyRunsAPaste) {
  struct Row {
    const char* what;
    std::string keys;         // after «dd», typed before the paste
    std::string waitFor;      // shown on the last row before the paste, if anything
    std::string after;        // typed after the paste
    std::string firstLine;    // the text's first line then
  };
  const std::string kContinue = "Press ENTER or type command to continue";
  const Row rows[] = {
      {"register name", "\"", "", "", "l2"},
      {"count, then register name", "2\"", "", "", "l2"},
      {"operator, register name", "d\"", "", "", "l2"},
      {"yank, register name", "y\"", "", "", "l2"},
      {"operator, motion", "d", "", "", "l2"},
      {"count", "3", "", "", "l2"},
      {"r", "r", "", "", "l2"},
      {"f", "f", "", "", "l2"},
      {"m", "m", "", "", "l2"},
      {"Z", "Z", "", "", "l2"},
      {"-- More --", ":%p\r", "-- More --", "", "l2"},
      {"continue prompt", ":!true\r", kContinue, "", "l2"},
      {"insert mode after Ctrl-V", "i\x16", "", "\x1b", "ZQdd:q!"},
      {"the : prompt, then Enter", ":", "", "\r", "l2"},
  };
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "l" + std::to_string(i) + "\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto s = start(text);
    ASSERT_TRUE(s->waitForRow(0, "l1")) << s->screen();
    s->type("dd");
    ASSERT_TRUE(s->waitForRow(0, "l2")) << s->screen();
    s->type(r.keys);
    if (!r.waitFor.empty()) {
      ASSERT_TRUE(s->waitFor([&] { return s->row(7).starts_with(r.waitFor); })) << s->screen();
    }
    s->type(std::string(kStart) + "ZQdd:q!\r" + std::string(kEnd));
    s->type(r.after);
    // Still running: the text goes to another file, and quitting is refused.
    s->type(":w out.txt\r");
    ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("written") != std::string::npos; })) << s->screen();
    s->type(":q\r");
    // Wider than the row: shown whole, above the continue prompt, where ":" goes on.
    ASSERT_TRUE(s->waitFor([&] { return s->row(5).starts_with("E37") && s->row(7) == kContinue; })) << s->screen();
    std::ifstream out(dir + "/out.txt", std::ios::binary);
    std::string first;
    std::getline(out, first);
    EXPECT_EQ(first, r.firstLine);
    EXPECT_EQ(written(), text);
    s->type(":q!\r");
    EXPECT_EQ(s->waitExit(), 0);
    std::filesystem::remove_all(dir);
    dir.clear();
  }
}

TEST_F(Paste, OneFinalLineEndIsDroppedAtTheColonPrompt) {
  auto s = start("x\n");
  ASSERT_TRUE(s->waitForRow(0, "x")) << s->screen();
  s->type(":");
  s->type(std::string(kStart) + "w out.txt\r" + std::string(kEnd));
  s->type("\r");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("written") != std::string::npos; })) << s->screen();
  EXPECT_TRUE(std::filesystem::exists(dir + "/out.txt"));
  s->type(":q\r");
  EXPECT_EQ(s->waitExit(), 0);
}

}  // namespace

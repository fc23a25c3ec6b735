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

}  // namespace

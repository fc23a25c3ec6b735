// The system clipboard between two editors on an X desktop, with a fake
// xclip that keeps the clipboard in a file, and the primary selection that
// the middle button pastes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "harness.h"

namespace {

using e2e::Session;
namespace keys = e2e::keys;

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-e2e-clip-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directory(dir + "/bin");
    const std::string xclip = dir + "/bin/xclip";
    const std::string store = dir + "/clipboard";
    std::ofstream(xclip) << "#!/bin/sh\ncase \"$*\" in\n"
                         << "  *primary*) exec cat " << dir << "/primary ;;\n"
                         << "  *-o) exec cat " << store << " ;;\n"
                         << "  *) exec cat > " << store << " ;;\n"
                         << "esac\n";
    chmod(xclip.c_str(), 0755);
    std::ofstream(dir + "/one.txt") << "first\nsecond\n";
    std::ofstream(dir + "/two.txt") << "other\n";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::unique_ptr<Session> start(const std::string& file, std::vector<std::string> before = {}) {
    before.push_back(file);
    return std::make_unique<Session>(
        std::move(before), 40, 8,
        std::map<std::string, std::string>{{"DISPLAY", ":9"}, {"PATH", dir + "/bin:/usr/bin:/bin"}},
        dir);
  }
  std::string clipboard() const {
    std::ifstream in(dir + "/clipboard", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
};

TEST_F(Clipboard, YankInOneEditorPutInAnother) {
  {
    auto s = start("one.txt");
    ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("2L") != std::string::npos; }))
        << s->screen();
    s->type("jyy:q\r");
    ASSERT_EQ(s->waitExit(), 0) << s->screen();
  }
  // The final line end is kept: it makes the put below a put of a whole line.
  EXPECT_EQ(clipboard(), "second\n");

  auto s = start("two.txt");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("1L") != std::string::npos; })) << s->screen();
  s->type("p");
  ASSERT_TRUE(s->waitForRow(1, "second")) << s->screen();
  EXPECT_EQ(s->row(0), "other");
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{0, 1}));  // put as a line below
  // Text another program copied without a line end goes in within the line.
  std::ofstream(dir + "/clipboard") << "XY";
  // The cursor is at column 0 of "second", so P gives "XY" + "second".
  s->type("P");
  ASSERT_TRUE(s->waitForRow(1, "XYsecond")) << s->screen();
  EXPECT_EQ(s->row(7).find("clipboard"), std::string::npos) << s->screen();
}

// With clipboard=yank a delete stays in the editor: what was copied keeps
// its place on the clipboard, and a put takes the newest of the editor's
// stores unless it names the clipboard.
TEST_F(Clipboard, OnlyYanksReachItWithClipboardYank) {
  std::ofstream(dir + "/clipboard") << "copied\n";
  auto s = start("one.txt", {"-c", "set clipboard=yank"});
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("2L") != std::string::npos; })) << s->screen();
  s->type("xdd");
  ASSERT_TRUE(s->waitForRow(0, "second")) << s->screen();
  s->settle();
  EXPECT_EQ(clipboard(), "copied\n");
  s->type("p");
  ASSERT_TRUE(s->waitForRow(1, "irst")) << s->screen();
  s->type("\"+p");
  ASSERT_TRUE(s->waitForRow(2, "copied")) << s->screen();
  s->type("yy");
  s->settle();
  EXPECT_EQ(clipboard(), "copied\n");  // the same line again
  s->type("kyy");
  s->settle();
  EXPECT_EQ(clipboard(), "irst\n");
  s->type(":set clipboard=none\r\"+yyG\"+p");
  ASSERT_TRUE(s->waitForRow(3, "irst")) << s->screen();
  s->type("ggdd:q!\r");  // «"+» is a register of its own now: the clipboard keeps its text
  ASSERT_EQ(s->waitExit(), 0) << s->screen();
  EXPECT_EQ(clipboard(), "irst\n");
}

// The middle button pastes the selection as the terminal's paste would come:
// after the cursor in normal mode, at it in insert mode, as text.
TEST_F(Clipboard, TheMiddleButtonPastesTheSelection) {
  std::ofstream(dir + "/primary") << "sel";
  auto s = start("two.txt");
  ASSERT_TRUE(s->waitFor([&] { return s->row(7).find("1L") != std::string::npos; })) << s->screen();
  const std::string middle = "\33[<1;20;3M\33[<1;20;3m";
  s->type(middle);
  ASSERT_TRUE(s->waitForRow(0, "oselther")) << s->screen();
  EXPECT_EQ(s->cursor(), (std::pair<int, int>{3, 0}));
  s->type("A");
  s->type(middle);
  s->type("!");
  s->type(keys::Esc);
  ASSERT_TRUE(s->waitForRow(0, "oselthersel!")) << s->screen();
  s->type("u");
  ASSERT_TRUE(s->waitForRow(0, "oselther")) << s->screen();
}

}  // namespace

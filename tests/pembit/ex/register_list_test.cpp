// «:display» and «:registers»: the rows the registers give.
#include "ex_testing.h"

namespace pembit {
namespace {

TEST_F(ExTest, DisplayListsTheRegisters) {
  load({"one", "two \"quoted\"\tand tab", "three"});
  EXPECT_EQ(run("display"), "--- Registers ---");
  run("2y");
  run("1d");
  run("$y a");
  e.ses.registers.setReg(0, "x", false, false);  // «x»: the small delete
  EXPECT_EQ(run("di"),
            "--- Registers ---\n"
            "\"\"   \"x\"\n"
            "\"0   \"two \\\"quoted\\\"\\tand tab\\n\"\n"
            "\"1   \"one\\n\"\n"
            "\"-   \"x\"\n"
            "\"a   \"three\\n\"");
  EXPECT_EQ(run("reg"), run("registers"));
  EXPECT_EQ(run("registers"), run("display"));
}

// A long register is cut to the screen's width, as a row of a list.
TEST_F(ExTest, DisplayCutsRowsToTheScreen) {
  scr.resize(20, 10);
  e.ses.registers.setReg(U'w', std::string(100000, 'w') + "世界", false, true);
  e.ses.registers.setReg(U'z', "a世界世界世界世界世界", false, true);
  const std::string shown = run("display");
  EXPECT_NE(shown.find("\n\"w   \"wwwwwwwwwwwwww\n"), std::string::npos) << shown;
  // A wide character that would straddle the edge is left out whole.
  EXPECT_NE(shown.find("\n\"z   \"a世界世界世界"), std::string::npos) << shown;
  for (std::size_t at = 0, end; at < shown.size(); at = end + 1) {
    end = std::min(shown.find('\n', at), shown.size());
    EXPECT_LE(textCells(std::string_view(shown).substr(at, end - at)).size(), 20u);
  }
}

// With the clipboard as the unnamed register the list shows what a put finds;
// under clipboard=yank the clipboard has a row of its own.
TEST_F(ExTest, DisplayShowsTheClipboard) {
  FakeClipboard cb;
  e.ses.registers.clip = &cb;
  load({"one"});
  cb.text = "from elsewhere";
  EXPECT_EQ(run("display"), "--- Registers ---\n\"\"   \"from elsewhere\"\n\"+   \"from elsewhere\"");
  run("set clipboard=yank");
  e.ses.registers.setReg(0, "x", false, false);
  EXPECT_EQ(run("display"),
            "--- Registers ---\n\"\"   \"x\"\n\"+   \"from elsewhere\"\n\"-   \"x\"");
  run("set clipboard=none");
  e.ses.registers.setReg(U'+', "plus", false, true);
  EXPECT_EQ(run("display"), "--- Registers ---\n\"\"   \"plus\"\n\"-   \"x\"\n\"+   \"plus\"");
}

}  // namespace
}  // namespace pembit

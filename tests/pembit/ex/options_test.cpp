// The set command.
#include <algorithm>
#include <sstream>

#include "ex_testing.h"

namespace pembit {
namespace {

// The steps build on each other: each plain "set" lists what the lines before it have changed.
TEST_F(ExTest, SetShowsOptions) {
  load({"a"});
  EXPECT_EQ(run("set"), "--- Options ---");
  // Every option with its default, once, in rows that fit the 80 columns of
  // the screen (the layout of the columns is the pager test's).
  const std::string all = run("se all");
  // ASSERT, because the erase below takes three heading words for granted and would run past the
  // end of a shorter list.
  ASSERT_TRUE(all.starts_with("--- Options ---\n")) << all;
  std::istringstream rows(all);
  std::vector<std::string> words;
  for (std::string row; std::getline(rows, row);) {
    EXPECT_LT(row.size(), 80u) << row;
    std::istringstream in(row);
    for (std::string w; in >> w;) words.push_back(w);
  }
  words.erase(words.begin(), words.begin() + 3);  // the heading
  // Sorted, so the comparison does not depend on the column layout, yet a missing or repeated
  // option still fails it.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::string>{
                       "clipboard=all", "fileformat=unix", "keptsize=256", "noautoindent",
                       "noexpandtab", "noexrc", "noflash", "noignorecase", "nolist", "nonumber",
                       "noreadonly", "remap", "shiftwidth=8", "syntax=", "syntaxmax=10", "tabstop=8", "timeout",
                       "timeoutlen=1000", "wrap"}));
  EXPECT_EQ(run("set ts=4 ic"), "");
  EXPECT_EQ(run("set"), "ignorecase tabstop=4");
  EXPECT_EQ(run("set  \t "), "ignorecase tabstop=4");
  EXPECT_EQ(run("set nowrap ff=dos"), "");
  // The "no" does not count for the order: "nowrap" stands last, under w.
  EXPECT_EQ(run("set"), "fileformat=dos ignorecase tabstop=4 nowrap");
  // A queried value is indented by two blanks, the width of "no", so that names line up with those
  // of switches that are off.
  EXPECT_EQ(run("set ts?"), "  tabstop=4");
  EXPECT_EQ(run("set ts"), "  tabstop=4");
  // With "?" the word is a question, even with "no" in front: both show the current value and
  // neither changes it.
  EXPECT_EQ(run("set ic? noic?"), "  ignorecase\n  ignorecase");
  EXPECT_EQ(run("set list?"), "nolist");
  EXPECT_EQ(run("set ff"), "  fileformat=dos");
}

// Each line starts from the state the one before left: "invic" turns the switch on because "noic"
// had turned it off, and "ic!" turns it off again. A colon sets a value as "=" does.
TEST_F(ExTest, SetWords) {
  load({"a"});
  EXPECT_EQ(run("set ic"), "");
  EXPECT_TRUE(e.ses.opt.ignoreCase);
  EXPECT_EQ(run("set noic"), "");
  EXPECT_FALSE(e.ses.opt.ignoreCase);
  EXPECT_EQ(run("set invic"), "");
  EXPECT_TRUE(e.ses.opt.ignoreCase);
  EXPECT_EQ(run("set ic!"), "");
  EXPECT_FALSE(e.ses.opt.ignoreCase);
  EXPECT_EQ(run("set number"), "");
  EXPECT_TRUE(e.view.opt.number);
  EXPECT_EQ(run("set nonu"), "");
  EXPECT_FALSE(e.view.opt.number);
  EXPECT_EQ(run("set sw=1000"), "");
  EXPECT_EQ(e.ses.opt.shiftWidth, 1000);
  EXPECT_EQ(run("set sw:3"), "");
  EXPECT_EQ(e.ses.opt.shiftWidth, 3);
  EXPECT_EQ(run("set list expandtab autoindent"), "");
  EXPECT_TRUE(e.view.opt.list && e.ses.opt.expandTab && e.ses.opt.autoIndent);
}

TEST_F(ExTest, SetRefusals) {
  load({"a"});
  // A name has to be given in full or in its short form; "ignore" is no abbreviation. Numbers run
  // from 1 to 1000, and one too large for an integer gets the same error instead of wrapping
  // round. A switch takes no value, not even an empty one.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"set ignore", "E518: Unknown option: ignore"},
      {"set noignore", "E518: Unknown option: noignore"},
      {"set n", "E518: Unknown option: n"},
      {"set no", "E518: Unknown option: no"},
      {"set inv", "E518: Unknown option: inv"},
      {"set ts=0", "E487: Argument must be positive: ts=0"},
      {"set ts=1001", "E487: Argument must be positive: ts=1001"},
      {"set ts=x", "E487: Argument must be positive: ts=x"},
      {"set ts=", "E487: Argument must be positive: ts="},
      {"set ts=-4", "E487: Argument must be positive: ts=-4"},
      {"set ts=99999999999999999999", "E487: Argument must be positive: ts=99999999999999999999"},
      {"set ff=mac", "E474: Invalid argument: ff=mac"},
      {"set ff=", "E474: Invalid argument: ff="},
      {"set ai=1", "E474: Invalid argument: ai=1"},
      {"set noai=", "E474: Invalid argument: noai="},
  };
  for (auto [line, err] : cases) EXPECT_EQ(run(line), std::string("!") + err);
  // The bare heading shows that none of the refused lines changed an option.
  EXPECT_EQ(run("set"), "--- Options ---");
  EXPECT_EQ(run("set ts=1000"), "");
  EXPECT_EQ(e.ses.opt.tabStop, 1000);
  // The words before a failing word keep their effect, those after it never run.
  EXPECT_EQ(run("set nu foo ic"), "!E518: Unknown option: foo");
  EXPECT_TRUE(e.view.opt.number);
  EXPECT_FALSE(e.ses.opt.ignoreCase);
}

TEST_F(ExTest, FileFormatChangesTheBuffer) {
  files.files["f.txt"] = "a\n";
  ASSERT_TRUE(e.Open("f.txt"));
  // The file was read as unix, so this sets the value it already has and must not mark the buffer
  // as changed.
  EXPECT_EQ(run("set ff=unix"), "");
  EXPECT_FALSE(e.Modified());
  EXPECT_EQ(run("set ff:dos"), "");
  EXPECT_EQ(e.doc().opt.fileFormat, "dos");
  // The text is the same, but the file would be written with other line ends, so the change counts
  // as unsaved and "q" refuses to drop it.
  EXPECT_TRUE(e.Modified());
  EXPECT_EQ(run("q"), "!E37: No write since last change (add ! to override)");
}

}  // namespace
}  // namespace pembit

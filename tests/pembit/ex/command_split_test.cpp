// «|» between ex commands: where a line splits, which commands keep it as
// text, and what the commands of a split line do together.
#include "pembit/ex/command_split.h"

#include "ex_testing.h"

namespace pembit {
namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> commands;
};

TEST(SplitCommands, WhereALineSplits) {
  const std::string ctrlV = "\x16";
  const std::vector<SplitCase> cases = {
      // No «|»: the line whole, trailing blanks and all.
      {"", {""}},
      {"f name  ", {"f name  "}},
      {"s/a\\/b/c/", {"s/a\\/b/c/"}},
      // Separators; blanks before one are not part of the command.
      {"1d|2d", {"1d", "2d"}},
      {"w | !make", {"w", " !make"}},
      {"p||p", {"p", "", "p"}},
      {"set ai|set sw=4|", {"set ai", "set sw=4", ""}},
      {"|", {"", ""}},
      // The rest of the line stays with these, «|» and quotes as typed.
      {"!ls | wc -l", {"!ls | wc -l"}},
      {"1,3!sort|uniq", {"1,3!sort|uniq"}},
      {"r !ls|wc", {"r !ls|wc"}},
      {"2w !cat|tr a b", {"2w !cat|tr a b"}},
      {"w! !cat|x", {"w! !cat|x"}},
      {"g/x/s/a/b/|s/c/d/", {"g/x/s/a/b/|s/c/d/"}},
      {"g!/x/d|p", {"g!/x/d|p"}},
      {"v/x/d|p", {"v/x/d|p"}},
      {"%global/a\\|b/p", {"%global/a\\|b/p"}},
      {"map x dd|p", {"map x dd|p"}},
      {"map! x a\\|b", {"map! x a\\|b"}},
      {"unm x|y", {"unm x|y"}},
      {"ab teh the|x", {"ab teh the|x"}},
      {"una teh|x", {"una teh|x"}},
      {"\" comment | p", {"\" comment | p"}},
      // A file name is no shell command: «:r» and «:w» of a file split.
      {"r file|p", {"r file", "p"}},
      {"w!file|p", {"w!file", "p"}},
      // Substitute: the pattern and the replacement keep «|»; after the
      // last delimiter it separates.
      {"s/a|b/c|d/g|p", {"s/a|b/c|d/g", "p"}},
      {"%s#x|y#z# | 1d", {"%s#x|y#z#", " 1d"}},
      {"s/a\\/|/b/|p", {"s/a\\/|/b/", "p"}},
      {"s/a|b/c|d", {"s/a|b/c|d"}},
      {"s/a|b", {"s/a|b"}},
      {"s|a|b|g|p", {"s|a|b|g", "p"}},
      {"s g|p", {"s g", "p"}},
      {"&&|p", {"&&", "p"}},
      // Patterns of addresses keep it too.
      {"/a|b/d|p", {"/a|b/d", "p"}},
      {"?a|b?,/c|d/p|1", {"?a|b?,/c|d/p", "1"}},
      {"'a,'bd|p", {"'a,'bd", "p"}},
      // Quoted, «|» is text, and the quote goes; other backslashes stay for
      // the file-name rules.
      {"w a\\|b|p", {"w a|b", "p"}},
      {"w a" + ctrlV + "|b", {"w a|b"}},
      {"e my\\ file\\ |p", {"e my\\ file\\ ", "p"}},
      {"e a\\\\|p", {"e a\\\\", "p"}},
      {"e a\\", {"e a\\"}},
      // An unknown command splits: its error ends the line anyway.
      {"zz|p", {"zz", "p"}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(splitCommands(c.line), c.commands) << "line «" << c.line << "»";
}

const std::vector<const char*> kFive = {"one", "two", "three", "four", "five"};

TEST_F(ExTest, CommandsOfALineRunInTurn) {
  check({
      {kFive, {0, 0}, "p|p", {}, {0, 0}, "one\none"},
      {kFive, {4, 0}, "3p|5d", {"one", "two", "three", "four"}, {3, 0}, "three"},
      {kFive, {0, 0}, "1d|2d", {"two", "four", "five"}, {1, 0}, ""},
      {kFive, {0, 0}, "2d | $d | 1p", {"one", "three", "four"}, {0, 0}, "one"},
      // The first that fails ends the line; what ran before it stays.
      {kFive,
       {0, 0},
       "1d|bad|2d",
       {"two", "three", "four", "five"},
       {0, 0},
       "!E492: Not an editor command: bad"},
      {kFive, {0, 0}, "1,2s/o|e/X/|p", {}, {0, 0}, "!E486: Pattern not found: o|e"},
      {kFive, {0, 0}, "%s/o/0/g | 2p", {"0ne", "tw0", "three", "f0ur", "five"}, {1, 0}, "tw0"},
      {kFive, {0, 0}, "s/one/a|b/|p", {"a|b", "two", "three", "four", "five"}, {0, 0}, "a|b"},
      {kFive, {0, 0}, "/o|e/p|1p", {}, {0, 0}, "!E486: Pattern not found: o|e"},
      // Global runs the rest of the line, split again, on each line.
      {kFive, {0, 0}, "g/o/s/o/0/|s/$/!/", {"0ne!", "tw0!", "three", "f0ur!", "five"}, {3, 0},
       "6 substitutions on 6 lines"},
      {kFive, {0, 0}, "g/t/p|p", {}, {2, 0}, "two\ntwo\nthree\nthree"},
  });
}

TEST_F(ExTest, AQuotedBarIsPartOfAFileName) {
  load({"text"});
  EXPECT_EQ(run("w a\\|b | p"), "text");
  EXPECT_EQ(files.files.at("a|b"), "text\n");
  EXPECT_EQ(run("w c\x16|d"), "\"c|d\" 1L, 5B written");
  EXPECT_TRUE(files.files.contains("c|d"));
}

}  // namespace
}  // namespace pembit

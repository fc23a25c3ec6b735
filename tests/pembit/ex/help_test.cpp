// «:help» reads the command tables: every entry describes itself, and a
// topic finds the entries it names.
#include "pembit/vi/normal_table.h"

#include "ex_testing.h"

namespace pembit {
namespace {

// An empty subclass: it adds no state of its own and gives these tests the suite name Help, while
// they work with the editor and run() of ExTest.
class Help : public ExTest {};

TEST_F(Help, EveryEntryOfEveryTableHasADescription) {
  // These four emptiness checks give the searches below their meaning: find() of an empty string
  // succeeds at position 0, so an entry without a description would pass them unnoticed.
  for (const exCommandDef& d : exCommands()) EXPECT_FALSE(d.desc.empty()) << d.name;
  for (const exCommandDef& d : symbolCommands()) EXPECT_FALSE(d.desc.empty()) << d.name;
  for (const optionDef& d : optionDefs(e)) EXPECT_FALSE(d.desc.empty()) << d.name;
  for (const vi::keyHelp& k : vi::normalHelp()) EXPECT_FALSE(k.desc.empty()) << k.key;
  // And each shows in the whole list, with its description.
  const std::string all = run("help");
  for (const exCommandDef& d : exCommands()) EXPECT_NE(all.find(d.desc), std::string::npos) << d.name;
  for (const exCommandDef& d : symbolCommands()) EXPECT_NE(all.find(d.desc), std::string::npos) << d.name;
  for (const optionDef& d : optionDefs(e)) EXPECT_NE(all.find(d.desc), std::string::npos) << d.name;
  for (const vi::keyHelp& k : vi::normalHelp()) EXPECT_NE(all.find(k.desc), std::string::npos) << k.key;
  // And «:help» finds each by its name.
  for (const exCommandDef& d : exCommands()) EXPECT_NE(run("help " + std::string(d.name)).find(d.desc), std::string::npos) << d.name;
  // Ex commands and options are looked up one by one; the symbol commands and the keys are checked
  // here in the whole list alone.
  for (const optionDef& d : optionDefs(e)) EXPECT_NE(run("help " + std::string(d.name)).find(d.desc), std::string::npos) << d.name;
}

TEST_F(Help, TheWholeListGoesToThePagerInThreeParts) {
  Output out;
  ASSERT_TRUE(help(e, "", out));
  // ASSERT, not EXPECT: front() of an empty list is undefined, so the test has to end here when no
  // rows came.
  ASSERT_GT(out.size(), 100u);
  EXPECT_EQ(out.front(), "Ex commands (:help name for one)");
  // std::find compares whole rows, so a heading has to be a row of its own with exactly this text.
  EXPECT_NE(std::find(out.begin(), out.end(), "Normal-mode commands and motions (a count may come first)"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "Options (:set name, :set noname, :set name=value)"), out.end());
  // Keys that do the same share a row.
  EXPECT_NE(std::find(out.begin(), out.end(), "  h <Left> <BS> ^H       left"), out.end());
}

TEST_F(Help, ATopicShowsItsEntries) {
  // A topic that is no entry itself is split into keys: "dw" shows d and then w, "dd" shows the
  // row of d once, and "dQ" is refused as a whole although d alone has an entry. "^F" and "<C-f>"
  // are two spellings of one key and give the same row.
  struct Topic {
    const char* topic;
    std::string want;
  } cases[] = {
      {"copy", "  :co[py] {address}      copy the lines below an address"},
      {"co", "  :co[py] {address}      copy the lines below an address"},
      {":s", "  :s[ubstitute] {pattern}  replace what a pattern matches: s/pat/rep/flags"},
      {"wn", "  :wn[ext] {file}        write, then edit the next file of the list"},
      {"!", "  :! {command}           run a shell command, or filter lines through it\n"
            "  !                      filter lines over a motion through a shell command"},
      {"ts", "  tabstop (ts) =number   the columns between tab stops"},
      {"ignorecase", "  ignorecase (ic) on/off  patterns match either case"},
      {"^F", "  ^F                     scroll forward a page"},
      {"<C-f>", "  ^F                     scroll forward a page"},
      {"<PageDown>", "  <PageDown>             scroll forward a page"},
      {"dw", "  d                      delete over a motion (dd: lines)\n"
             "  w                      to the next word's start"},
      {"dd", "  d                      delete over a motion (dd: lines)"},
      {"ZZ", "  Z                      ZZ: write when changed and quit; ZQ: quit without writing"},
      // A name that is a command and a key: both.
      {"x", "  :x[it] {file}          write when changed, and quit\n"
            "  x                      delete the characters under and after the cursor"},
      {"nosuch", "!E149: Sorry, no help for nosuch"},
      {"dQ", "!E149: Sorry, no help for dQ"},
  };
  // run() hands back the rows joined by newlines, or "!" and the message on failure, so one
  // comparison covers both kinds of case.
  for (const auto& c : cases) EXPECT_EQ(run(std::string("help ") + c.topic), c.want) << c.topic;
  EXPECT_EQ(run("h ts"), run("help tabstop"));
}

}  // namespace
}  // namespace pembit

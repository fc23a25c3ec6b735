// The command table's line commands against a start buffer.
#include <map>
#include <optional>

#include "ex_testing.h"

namespace pembit {
namespace {

// Runs ex commands on small buffers and compares the text, the cursor and the message they leave.
// Table tests hand rows to check(); the others call run() and then look into the editor state e,
// where marks, undo steps and remembered patterns of one command are there for the next. The two
// one-pass tests run a global in two spellings from the same start and demand the same outcome.
// The five shared lines indent the second and the fourth, so that a cursor put on the first
// non-blank shows as column 2 and not 0.
const std::vector<const char*> kFive = {"one", "  two", "three", "  four", "five"};

TEST_F(ExTest, DeleteAndYank) {
  check({
      {kFive, {0, 0}, "2,3d", {"one", "  four", "five"}, {1, 2}, ""},
      {kFive, {4, 0}, "1,3d", {"  four", "five"}, {0, 2}, "3 fewer lines"},
      {kFive, {0, 0}, "3,5d", {"one", "  two"}, {1, 2}, "3 fewer lines"},
      {kFive, {0, 0}, "%d", {""}, {0, 0}, "5 fewer lines"},
      {kFive, {1, 0}, "d x 3", {"one", "five"}, {1, 0}, "3 fewer lines"},
      {kFive, {1, 0}, "d 9", {"one"}, {0, 0}, "4 fewer lines"},
      {kFive, {1, 0}, "delete", {"one", "three", "  four", "five"}, {1, 0}, ""},
      {kFive, {1, 0}, "d 0", {}, {1, 0}, "!E488: Trailing characters: 0"},
      {kFive, {1, 0}, "d 5x", {}, {1, 0}, "!E488: Trailing characters: 5x"},
      {kFive, {1, 3}, "0d", {"  two", "three", "  four", "five"}, {0, 2}, ""},
      {kFive, {0, 1}, "y a 4", {}, {0, 1}, "4 lines yanked"},
      {kFive, {0, 1}, "1,2y", {}, {0, 1}, ""},
      {kFive, {0, 1}, "%ya", {}, {0, 1}, "5 lines yanked"},
  });
}

TEST_F(ExTest, DeleteAndYankFillRegisters) {
  load(kFive, {1, 0});
  EXPECT_EQ(run("d x 3"), "3 fewer lines");
  EXPECT_EQ(e.getReg(U'x').text, "  two\nthree\n  four\n");
  EXPECT_TRUE(e.getReg(U'x').linewise);
  // After the delete the cursor is on «five», the line that moved up, so that is what q receives.
  EXPECT_EQ(run("y q"), "");
  EXPECT_EQ(e.getReg(U'q').text, "five\n");
  // One command, one undo step.
  EXPECT_EQ(run("u"), "");
  // The yank in between adds no undo step, so a single «u» reaches the delete and brings back its
  // three lines.
  EXPECT_EQ(text(), (std::vector<std::string>{"one", "  two", "three", "  four", "five"}));
}

TEST_F(ExTest, PrintFamily) {
  // Ten lines, so that a two-digit number shows the alignment: numbers end in column 6 and two
  // blanks follow. The eighth holds U+0001, U+007F and U+0085, the last as two UTF-8 bytes. A hex
  // escape takes in every hex digit after it, so the blank after \x01 and the «!» after \x96 also
  // end the escapes; keep such a character there when editing.
  const std::vector<const char*> odd = {"one",
                                        "  two",
                                        "three",
                                        "\tfour",
                                        "five",
                                        "six",
                                        "seven",
                                        "ctl\x01 del\x7f c1\xc2\x85",
                                        "wide \xe4\xb8\x96!",
                                        "ten"};
  check({
      {odd, {0, 0}, "=", {}, {0, 0}, "10"},
      {odd, {2, 0}, ".=", {}, {2, 0}, "3"},
      {odd, {2, 0}, "0=", {}, {2, 0}, "0"},
      {odd, {2, 0}, "$=", {}, {2, 0}, "10"},
      {odd, {0, 0}, "7#", {}, {6, 0}, "     7  seven"},
      {odd, {0, 0}, "7nu", {}, {6, 0}, "     7  seven"},
      {odd, {0, 0}, "3,4number", {}, {3, 1}, "     3  three\n     4  \tfour"},
      {odd, {0, 0}, "4p", {}, {3, 1}, "\tfour"},
      {odd, {0, 0}, "4l", {}, {3, 1}, "^Ifour$"},
      {odd, {0, 0}, "8p", {}, {7, 0}, "ctl^A del^? c1<85>"},
      {odd, {0, 0}, "9list", {}, {8, 0}, "wide \xe4\xb8\x96!$"},
      {odd, {0, 0}, "10#", {}, {9, 0}, "    10  ten"},
      {odd, {0, 0}, "0p", {}, {0, 0}, "one"},
  });
  // Built from code points, not from UTF-8 text: U+10FFFF and U+10FF80 must print as the bytes in
  // their low eight bits, <ff> and <80>.
  std::vector<Line> raw{Line(std::u32string{U'a', 0x10FFFF, 0x10FF80})};
  e.loadReset(raw);
  // Calls the printer directly on row 0; the $ at the end shows that this is the form «l» prints.
  EXPECT_EQ(printLine(e, 0, false, true), "a<ff><80>$");
}

TEST_F(ExTest, MarksCopyAndMove) {
  // The destination is the line to put the text after, 0 meaning before the first. The cursor ends
  // on the last line placed: «1,2co3» makes rows 3 and 4, so it is {4, 2}. For «2,4m» the
  // destinations 2 and 3 lie inside the range and are refused, while 1 and 4 are its borders: the
  // text stays the same, yet the cursor still goes to row 3.
  check({
      {kFive, {2, 0}, "mark c", {}, {2, 0}, ""},
      {kFive,
       {2, 0},
       "ma",
       {},
       {2, 0},
       "!E191: Argument must be a letter or forward/backward quote"},
      {kFive,
       {2, 0},
       "k A",
       {},
       {2, 0},
       "!E191: Argument must be a letter or forward/backward quote"},
      {kFive, {2, 0}, "t0", {"three", "one", "  two", "three", "  four", "five"}, {0, 0}, ""},
      {kFive, {2, 0}, "m0", {"three", "one", "  two", "  four", "five"}, {0, 0}, ""},
      {kFive, {0, 0}, "co$", {"one", "  two", "three", "  four", "five", "one"}, {5, 0}, ""},
      {kFive,
       {0, 0},
       "1,2co3",
       {"one", "  two", "three", "one", "  two", "  four", "five"},
       {4, 2},
       ""},
      {kFive,
       {0, 0},
       "1,2copy 1",
       {"one", "one", "  two", "  two", "three", "  four", "five"},
       {2, 2},
       ""},
      {kFive, {0, 0}, "2,4m3", {}, {0, 0}, "!E134: Cannot move a range of lines into itself"},
      {kFive, {0, 0}, "2,4m2", {}, {0, 0}, "!E134: Cannot move a range of lines into itself"},
      {kFive, {0, 0}, "2,4m4", {}, {3, 2}, ""},
      {kFive, {0, 0}, "2,4m1", {}, {3, 2}, ""},
      {kFive, {0, 0}, "1,2m$", {"three", "  four", "five", "one", "  two"}, {4, 2}, ""},
      {kFive, {0, 0}, "4,5m0", {"  four", "five", "one", "  two", "three"}, {1, 0}, ""},
      {kFive, {0, 0}, "4,5m 1", {"one", "  four", "five", "  two", "three"}, {2, 0}, ""},
      {kFive, {0, 0}, "m+1x", {}, {0, 0}, "!E14: Invalid address"},
      {kFive, {0, 0}, "m", {}, {0, 0}, "!E14: Invalid address"},
      {kFive, {0, 0}, "t 3 ", {"one", "  two", "three", "one", "  four", "five"}, {3, 0}, ""},
      {kFive, {0, 0}, "m 9", {}, {0, 0}, "!E16: Invalid range"},
      {kFive, {0, 0}, "m'z", {}, {0, 0}, "!E20: Mark not set"},
  });
}

TEST_F(ExTest, MovedLinesKeepTheirMarks) {
  load(kFive, {0, 0});
  ASSERT_EQ(run("2ka"), "");
  ASSERT_EQ(run("5kb"), "");
  ASSERT_EQ(run("1,2m$"), "");
  EXPECT_EQ(run("'ap"), "  two");
  EXPECT_EQ(run("'bp"), "five");
  EXPECT_EQ(run("'a="), "5");
  // A copy is a new line: the mark stays with the original.
  ASSERT_EQ(run("'at0"), "");
  EXPECT_EQ(run("'a="), "6");
  // Two undos are enough, one for the copy and one for the move: setting marks and printing added
  // no steps.
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"one", "  two", "three", "  four", "five"}));
  // Mark a follows its line back through both undos.
  EXPECT_EQ(run("'a="), "2");
}

TEST_F(ExTest, JoinAndShift) {
  check({
      {kFive, {4, 0}, "j", {}, {4, 0}, ""},
      {kFive, {0, 0}, "j", {"one two", "three", "  four", "five"}, {0, 0}, ""},
      {kFive, {0, 0}, "1,3j", {"one two three", "  four", "five"}, {0, 0}, ""},
      {kFive, {0, 0}, "2j 3", {"one", "  two three four", "five"}, {1, 2}, ""},
      {kFive, {0, 0}, "2,3j!", {"one", "  two three", "  four", "five"}, {1, 2}, ""},
      {kFive, {0, 0}, "4j 9", {"one", "  two", "three", "  four five"}, {3, 2}, ""},
      {kFive, {0, 0}, "4,5j 0", {"one", "  two", "three", "  four five"}, {3, 2}, ""},
      {kFive, {0, 0}, "2,3j x", {"one", "  two three", "  four", "five"}, {1, 2}, ""},
      {kFive, {0, 0}, "2,3>", {"one", "\t  two", "\tthree", "  four", "five"}, {2, 1}, ""},
      {kFive, {0, 0}, "2,3>>", {"one", "\t\t  two", "\t\tthree", "  four", "five"}, {2, 2}, ""},
      {kFive, {0, 0}, "2,3> >", {"one", "\t\t  two", "\t\tthree", "  four", "five"}, {2, 2}, ""},
      {kFive, {0, 0}, "2>>>x", {"one", "\t\t\t  two", "three", "  four", "five"}, {1, 5}, ""},
      {kFive, {0, 0}, "4<", {"one", "  two", "three", "four", "five"}, {3, 0}, ""},
  });
}

TEST_F(ExTest, QuitAndItsForms) {
  load(kFive);
  EXPECT_EQ(run("q"), "");
  EXPECT_TRUE(e.ses.quit);
  // Quitting only sets a flag and the editor object lives on. The flag has to be cleared by hand,
  // or the check after the refused quits would see the old value.
  e.ses.quit = false;
  EXPECT_EQ(run("1d"), "");
  EXPECT_EQ(run("q"), "!E37: No write since last change (add ! to override)");
  EXPECT_EQ(run("quit"), "!E37: No write since last change (add ! to override)");
  EXPECT_FALSE(e.ses.quit);
  EXPECT_EQ(run("q!"), "");
  EXPECT_TRUE(e.ses.quit);
  // Cleared again, so that the last check proves the quit after the undo and not this one.
  e.ses.quit = false;
  // Undoing every change since the last write makes the buffer unchanged.
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(run("q"), "");
  EXPECT_TRUE(e.ses.quit);
}

TEST_F(ExTest, ExitWritesOnlyWhenNeeded) {
  files.files["f.txt"] = "a\n";
  ASSERT_TRUE(e.Open("f.txt"));
  EXPECT_EQ(run("x"), "");
  EXPECT_TRUE(e.ses.quit);
  // Still one file: with nothing changed, «x» quits without writing, and so has no message either.
  EXPECT_EQ(files.files.size(), 1u);
  e.ses.quit = false;
  // With a file name «x» writes even an unchanged buffer.
  EXPECT_EQ(run("x other"), "\"other\" 1L, 2B written");
  EXPECT_TRUE(e.ses.quit);
  EXPECT_EQ(files.files["other"], "a\n");
  e.ses.quit = false;
  ASSERT_EQ(run("s"), "!E35: No previous regular expression");
  // Copying the line is the change «exit» needs before it writes: two lines of two bytes give the
  // 4B below.
  ASSERT_EQ(run("t."), "");
  EXPECT_EQ(run("exit"), "\"f.txt\" 2L, 4B written");
  EXPECT_TRUE(e.ses.quit);
  EXPECT_FALSE(e.Modified());
  e.ses.quit = false;
  ASSERT_EQ(run("t."), "");
  EXPECT_EQ(run("wq"), "\"f.txt\" 3L, 6B written");
  EXPECT_TRUE(e.ses.quit);
  e.ses.quit = false;
  // A new change, so that «xit» too has something to write when the name is taken away; both
  // commands must then fail and leave the quit flag alone.
  ASSERT_EQ(run("t."), "");
  e.doc().name.clear();
  EXPECT_EQ(run("wq"), "!E32: No file name");
  EXPECT_EQ(run("xit"), "!E32: No file name");
  EXPECT_FALSE(e.ses.quit);
}

TEST_F(ExTest, FileRenamesWithoutAChange) {
  files.files["f.txt"] = "a\nb\n";
  ASSERT_TRUE(e.Open("f.txt"));
  EXPECT_EQ(run("f new\\ name\\ "), "\"new name \" 2 lines --50%--");
  EXPECT_TRUE(e.ses.message.msgFile);
  EXPECT_EQ(e.doc().name, "new name ");
  EXPECT_FALSE(e.Modified());
  // Renaming does not make the old name the alternate file.
  EXPECT_EQ(e.ses.altName, "");
  EXPECT_EQ(run("file"), "\"new name \" 2 lines --50%--");
}

TEST_F(ExTest, CommandsThatArriveLater) {
  check({
      {kFive, {0, 0}, "noh", {}, {0, 0}, ""},
      {kFive, {0, 0}, "nohlsearch", {}, {0, 0}, ""},
      // The shell commands are reached; this editor has no shell.
      {kFive, {0, 0}, "!ls", {}, {0, 0}, "!E319: Sorry, the command is not available in this version: there is no shell"},
      {kFive, {0, 0}, "r !ls", {}, {0, 0}, "!E319: Sorry, the command is not available in this version: there is no shell"},
      {kFive, {0, 0}, "w !cat", {}, {0, 0}, "!E319: Sorry, the command is not available in this version: there is no shell"},
      {kFive, {0, 0}, "sh", {}, {0, 0}, "!E319: Sorry, the command is not available in this version: there is no shell"},
  });
  // Calls exLine directly, because its last argument, true here, says that the line already runs
  // inside a global; the nested command must be refused before it does anything.
  Output out;
  auto st = exLine(e, "g/x/p", out, true);
  // The error may only be read once the call is known to have failed, hence ASSERT and not EXPECT.
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "E147: Cannot do :global recursive");
}

// Substitution forms, global and pattern addresses reach the pattern commands;
// the rows run in order and share the remembered substitution.
TEST_F(ExTest, PatternCommands) {
  // Keep the order of the first rows. «%s/e/E/g» changes one e in «one», two in «three» and one in
  // «five», 4 on 3 lines; «2,3&&» repeats it with its flags and gives «thrEE», and «3~» without
  // them gives «thrEe». A global that finds nothing gives a plain message, where «s» gives an
  // error. The nested «g/o/g/t/d» ends at {0, 0}, since the cursor had already gone to the first
  // marked line when the command failed.
  check({
      {kFive, {0, 0}, "s/o/0/", {"0ne", "  two", "three", "  four", "five"}, {0, 0}, ""},
      {kFive, {0, 0}, "%s/e/E/g", {"onE", "  two", "thrEE", "  four", "fivE"}, {4, 0}, "4 substitutions on 3 lines"},
      {kFive, {0, 0}, "2,3&&", {"one", "  two", "thrEE", "  four", "five"}, {2, 0}, ""},
      {kFive, {0, 0}, "3~", {"one", "  two", "thrEe", "  four", "five"}, {2, 0}, ""},
      {kFive, {0, 0}, "s/x/y/", {}, {0, 0}, "!E486: Pattern not found: x"},
      {kFive, {0, 0}, "g/o/d", {"three", "five"}, {1, 0}, "3 fewer lines"},
      {kFive, {0, 0}, "v/o/d", {"one", "  two", "  four"}, {2, 2}, ""},
      {kFive, {0, 0}, "g!/o/d", {"one", "  two", "  four"}, {2, 2}, ""},
      {kFive, {0, 0}, "g/x/d", {}, {0, 0}, "Pattern not found: x"},
      {kFive, {0, 0}, "v/e*/d", {}, {0, 0}, "Pattern found in every line: e*"},
      {kFive, {2, 0}, "g/o/g/t/d", {}, {0, 0}, "!E147: Cannot do :global recursive"},
      {kFive, {0, 0}, "g/t/", {}, {2, 0}, "  two\nthree"},
      {kFive, {0, 0}, "/four/d", {"one", "  two", "three", "five"}, {3, 0}, ""},
      {kFive, {0, 0}, "?t?d", {"one", "  two", "  four", "five"}, {2, 2}, ""},
      {kFive, {0, 0}, "/zzz/d", {}, {0, 0}, "!E486: Pattern not found: zzz"},
      {kFive, {0, 0}, "g x d", {}, {0, 0}, "!E146: Regular expressions can't be delimited by letters"},
  });
}

// Marked lines are found again by identity: a line the command on an earlier
// one removed is skipped, and the whole command is one undo step.
TEST_F(ExTest, GlobalFollowsLineIdentities) {
  load({"x1", "x2", "a", "x3", "b"});
  // x1, x2 and x3 are marked. The command on x1 deletes x1 and x2, so x2 is skipped, and the one
  // on x3 deletes x3 and b: 4 lines in all, leaving «a». Going by row numbers instead would hit
  // the wrong lines.
  EXPECT_EQ(run("g/x/.,+1d"), "4 fewer lines");
  EXPECT_EQ(text(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"x1", "x2", "a", "x3", "b"}));
  // The empty pattern stands for the last one used, the x of the global before; the undo in
  // between does not forget it.
  EXPECT_EQ(run("g//s/x/y/"), "3 substitutions on 3 lines");
  EXPECT_EQ(text(), (std::vector<std::string>{"y1", "y2", "a", "y3", "b"}));
  EXPECT_EQ(e.ses.lastSearch, "x");
  EXPECT_EQ(run("2,4g/y/d"), "");  // two lines: below the report's threshold
  EXPECT_EQ(text(), (std::vector<std::string>{"y1", "a", "b"}));
}

// «g/x/d» deletes the marked lines in one pass; «g/x/.d» runs line by line.
// Both end alike: text, identities, cursor, registers, message and undo.
TEST_F(ExTest, GlobalDeleteInOnePassEndsAsLineByLine) {
  struct Outcome {
    std::vector<std::string> text, undone;
    // The new row of each line there was before, or nothing if it is gone. Equal text is not
    // enough: a line replaced by one that reads the same would lose its marks.
    std::vector<std::optional<std::int64_t>> rowOfEachOldLine;
    pos cur, undoCur;
    std::map<char32_t, std::pair<std::string, bool>> regs;
    std::string msg;
    // Compares each member, so a field added here is checked without further code, provided
    // outcome() fills it.
    bool operator==(const Outcome&) const = default;
  };
  auto outcome = [&](const std::vector<const char*>& start, pos at, const std::string& line) {
    e.ses.registers.regs.clear();
    // Both runs must start from the same registers. A known text in register 1 lets the comparison
    // show what the deletes do to older contents.
    e.ses.registers.regs[U'1'] = reg{"older\n", true};
    load(start, at);
    // Taken after loading and before the command, the only moment when these are the identities of
    // the start lines.
    const std::vector<std::uint64_t> before = ids();
    Outcome o;
    o.msg = run(line);
    o.text = text();
    o.cur = e.view.cur;
    o.rowOfEachOldLine = rowsOf(before);
    for (const auto& [name, r] : e.ses.registers.regs) o.regs[name] = {r.text, r.linewise};
    // The undo comes last: it changes the text and cursor, so everything about the command itself
    // must be recorded before it.
    run("u");
    o.undone = text();
    o.undoCur = e.view.cur;
    return o;
  };
  // The lines with x stand in runs of 2, 2, 3 and 3 between single others, so one pass has to
  // remove several blocks, and «v/x/» single lines. The range 3,9 starts on «a» and ends on x7,
  // leaving matches outside on both sides.
  std::vector<const char*> many;
  for (const char* l :
       {"x1", "  x2", "a", "x3", "x4", "b", "x5", "x6", "x7", "c", "x8", "x9", "x10", "  d"})
    many.push_back(l);
  const struct {
    std::vector<const char*> start;
    pos at;
    std::string pattern;  // with the command's name after it
  } cases[] = {
      {{"x1", "x2", "a", "x3", "b"}, {4, 0}, "g/x/"},
      {{"x1", "x2", "x3"}, {1, 1}, "g/x/"},
      {{"a", "  b", "x"}, {0, 0}, "g/x/"},
      {many, {13, 2}, "g/x/"},
      {many, {0, 0}, "v/x/"},
      {many, {5, 0}, "3,9g/x/"},
  };
  for (const auto& c : cases) {
    // Spellings of the name without an address, with blanks and a colon around it. The «.d» they
    // are compared with has an address, which makes it run line by line.
    for (const char* name : {"d", " delete ", ":de"}) {
      SCOPED_TRACE(c.pattern + name);
      EXPECT_EQ(outcome(c.start, c.at, c.pattern + name), outcome(c.start, c.at, c.pattern + ".d"));
    }
  }
}

// A global command says once what all its commands did, as one command
// would say it, whether the commands ran at once or line by line.
TEST_F(ExTest, GlobalReportsTheTotal) {
  std::vector<const char*> log;
  std::vector<std::string> keep;
  keep.reserve(16614);
  // Every second line matches, so the 8307 deletes never touch each other.
  for (int i = 0; i < 8307; ++i) {
    keep.push_back("DEBUG " + std::to_string(i));
    keep.push_back("work " + std::to_string(i));
  }
  // The pointers lead into the strings of keep, so they are taken only after the last push_back,
  // and keep must neither change nor go away while log is used.
  for (const std::string& l : keep) log.push_back(l.c_str());
  // Four lines contain x and one of them has it twice, which tells matches from lines: 5
  // substitutions on 4 lines with the flag g, 4 without. «g/x/.,+1d» removes x1 with a, x2 with
  // «x3 x», and x4 with c, 6 lines, skipping «x3 x» as already gone.
  const std::vector<const char*> xs = {"x1", "a", "x2", "x3 x", "b", "x4", "c"};
  const struct {
    std::vector<const char*> start;
    std::string line;
    std::string msg;
  } cases[] = {
      {log, "g/DEBUG/d", "8307 fewer lines"},
      {log, "g/DEBUG/.d", "8307 fewer lines"},
      {xs, "g/x/d", "4 fewer lines"},
      {xs, "v/x/d", "3 fewer lines"},
      {xs, "g/[ab]/d", ""},  // two lines, as «2d» says nothing
      {xs, "g/x/.,+1d", "6 fewer lines"},
      {xs, "g/x/t.", "4 more lines"},
      {xs, "g/x/.t.", "4 more lines"},
      {xs, "g/x/m0", ""},
      {xs, "g/x/s/x/y/", "4 substitutions on 4 lines"},
      {xs, "g/x/.s/x/y/", "4 substitutions on 4 lines"},
      {xs, "g/x/s/x/y/g", "5 substitutions on 4 lines"},
      {xs, "g/3/s/x/y/g", ""},  // two on one line
      {xs, "g/x/s/x/y\\rz/", "4 substitutions on 4 lines"},
      {xs, "g/x/s/x/y/gn", "5 matches on 4 lines"},
      {xs, "g/x/y", "4 lines yanked"},
      {xs, "g/x/y A", "4 lines yanked"},
      {xs, "g/x/", "x1\nx2\nx3 x\nx4"},  // printed lines are output, not a report
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    load(c.start);
    EXPECT_EQ(run(c.line), c.msg);
  }
}

TEST(SubFlags, WhatStartsFlags) {
  // Decides whether what follows the name «s» is flags and a count, or a delimiter that opens a
  // pattern.
  for (std::string_view yes : {"&", " g", "g", "3", "cgi"}) EXPECT_TRUE(isSubFlags(yes)) << yes;
  // «|» counts as a delimiter here, not as the end of the command. The last text is a single byte
  // beyond ASCII, which is negative where char is signed.
  for (std::string_view no : {"/a/b/", "#a#b#", "|x|y|", "\xd7"})
    EXPECT_FALSE(isSubFlags(no)) << no;
}

// «g/x/s/a/b/» substitutes on the marked lines in one pass; «g/x/.s/a/b/»
// runs line by line. Both end alike: text, identities, cursor, message, what
// the substitution remembers, and undo; a marked line without a match stops
// both at the same place.
TEST_F(ExTest, GlobalSubstituteInOnePassEndsAsLineByLine) {
  struct Outcome {
    std::vector<std::string> text, undone;
    std::vector<std::optional<std::int64_t>> rowOfEachOldLine;
    pos cur, undoCur;
    std::string msg, search, subPat, rep, subFlags;
    bool operator==(const Outcome&) const = default;
  };
  auto outcome = [&](const std::vector<const char*>& start, pos at, const std::string& line) {
    load(start, at);
    // Each run changes what is remembered, so it is set afresh for both. The values differ from
    // those in the cases that give their own pattern, so a run that fails to update them, or
    // updates them too early, shows up.
    e.ses.lastSearch = "o";
    e.ses.lastSubPat = "o";
    e.ses.lastRep = "R";
    e.ses.lastSubFlags = "g";
    const std::vector<std::uint64_t> before = ids();
    Outcome o;
    o.msg = run(line);
    o.text = text();
    o.cur = e.view.cur;
    o.rowOfEachOldLine = rowsOf(before);
    o.search = e.ses.lastSearch;
    o.subPat = e.ses.lastSubPat;
    o.rep = e.ses.lastRep;
    o.subFlags = e.ses.lastSubFlags;
    run("u");
    o.undone = text();
    o.undoCur = e.view.cur;
    return o;
  };
  // Some lines match several times, some not at all, and some have x but no b. With «g/x/s/b/B/»
  // the first marked line, «xo1», already has no b, so the command fails there. With «g/[0-9]/»
  // and x as the pattern only the last line, «9z», fails, after the lines before it have been
  // split and the rows have moved.
  const std::vector<const char*> text = {"xo1", "  x2 b", "a", "xxx3 b", "x4o", "b", "  xbx", "9z"};
  // Characters of more than one byte beside the match: in «€x€» the x is character 1 but byte 3,
  // so mixing the two offsets would change the result.
  const std::vector<const char*> unicode = {"xé", "b", "€x€", "x"};
  // The global and the substitution are kept apart because lineByLine() needs both parts to build
  // the spelling that runs line by line.
  const struct {
    std::vector<const char*> start;
    pos at;
    std::string global, sub;  // the substitution with its name, after the global's pattern
  } cases[] = {
      {text, {2, 0}, "g/x/", "s/x/y/"},
      {text, {0, 0}, "g/x/", "s/x/y/g"},
      {text, {0, 0}, "g/x/", "s/x/Y&&/gp"},
      {text, {0, 0}, "g/x/", "s/\\(x\\)\\(.\\)/\\2\\1/"},
      {text, {0, 0}, "g/x/", "s/x/a\\rb/g"},
      {text, {0, 0}, "g/x/", "s/b/B/"},
      {text, {0, 0}, "g/x/", "s/b/B/e"},
      {text, {0, 0}, "g/[0-9]/", "s/b/B/e"},
      {text, {0, 0}, "g/[0-9]/", "s/x/a\\rb/"},
      {text, {0, 0}, "v/3/", "s//Z/"},
      {text, {5, 0}, "2,5g/x/", " :substitute! /x/-/"},
      {text, {0, 0}, "g/x/", "s/x/y/ 2"},
      {text, {0, 0}, "g/x/", "s/x/y/n"},
      {text, {0, 0}, "g/x/", "s/x/~y/"},
      {text, {0, 0}, "g/x/", "&&"},
      {text, {0, 0}, "g/x/", "s"},
      {text, {0, 0}, "g/x/", "~"},
      {text, {0, 0}, "g/x/", "s/x/y/c"},
      {text, {0, 0}, "g/x/", "s/x/y/ zz"},
      {text, {0, 0}, "g/x/", "s x y "},
      {text, {0, 0}, "g/x/", "s/\\(/y/"},
      {unicode, {0, 0}, "g/x/", "s/x/\\U&é/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.global + c.sub);
    // Bad flags, bad patterns and refused delimiters are compared as well: the one-pass form has
    // to give the same error and leave the same state behind.
    EXPECT_EQ(outcome(c.start, c.at, c.global + c.sub), outcome(c.start, c.at, lineByLine(c.global, c.sub)));
  }
}

}  // namespace
}  // namespace pembit

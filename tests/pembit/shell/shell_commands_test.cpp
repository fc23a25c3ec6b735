// The shell commands' texts, messages and buffer changes, over a fake shell.
#include "pembit/shell/shell_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "pembit/core/fake_screen.h"
#include "pembit/shell/fake_shell.h"
#include "pembit/text/fileformat.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

// Runs the shell commands over a FakeShell, whose scripted output and failure stand for the
// command's result, and checks the expanded command text, the messages, and the buffer with its
// cursor. The first tests cover how a command is expanded and remembered, the later ones how
// filter and readCommand bring its output into the text. filter takes its first and last line
// counted from 0, both included; readCommand takes the line below which the output goes, counted
// from 1, with 0 for above the first.
struct fixture {
  FakeScreen scr{40, 10};
  FakeShell sh;
  std::unique_ptr<Editor> e = New(&scr, nullptr, &sh);

  explicit fixture(std::initializer_list<const char*> text = {"one"}) {
    std::vector<Line> lines;
    for (const char* t : text) lines.push_back(Line(fromUTF8(t)));
    e->loadReset(lines);
  }
  std::vector<std::string> text() const { return textOf(e->lines()); }
  // The lines as the bytes a file would hold.
  std::vector<std::string> bytes() const {
    std::vector<std::string> out;
    for (const LineEntry& l : e->lines()) {
      // Each line is encoded as a file of its own, which ends in a line end even when the line is
      // empty, so pop_back has a character to drop.
      std::string s = encodeFile(Lines{LineEntry(l.text, 0)}, false);
      s.pop_back();
      out.push_back(s);
    }
    return out;
  }
};

// A backslash is dropped only before "!", "%" or "#", which it makes literal; elsewhere it stays.
// In x\\! the first backslash precedes another one and is kept, the second is dropped, giving x\!
// without the previous command. File names are quoted only where the shell needs it: main.c goes
// in bare, while a name with a blank gets single quotes for sh and double quotes for cmd.
TEST(ShellCommands, ExpandBang) {
  struct {
    std::string text, last, want, err;
    std::string name = "", alt = "";
    Quoting quotes = Quoting::sh;
  } cases[] = {
      {"\\!x", "", "!x", ""},
      {"a\\b", "", "a\\b", ""},
      {"\\% \\#", "", "% #", ""},
      {"echo !", "ls -l", "echo ls -l", ""},
      {"! | !", "ls", "ls | ls", ""},
      {"x\\\\!", "ls", "x\\!", ""},
      {"!", "", "", "E34: No previous command"},
      {"cc % -o a.out", "", "cc main.c -o a.out", "", "main.c"},
      {"diff % #", "", "diff new.c old.c", "", "new.c", "old.c"},
      {"diff %#%", "", "diff 'a b''it'\\''s''a b'", "", "a b", "it's"},
      {"echo \\%% 50\\%", "", "echo %x 50%", "", "x"},
      {"wc %", "", "wc \"my file\"", "", "my file", "", Quoting::cmd},
      {"fc % #", "", "fc a.txt \"b c.txt\"", "", "a.txt", "b c.txt", Quoting::cmd},
      {"cat %", "", "", "E499: No file name to substitute for '%'"},
      {"cat #", "", "", "E194: No alternate file name to substitute for '#'", "main.c"},
      {"% !", "", "", "E34: No previous command", "main.c"},
  };
  for (const auto& c : cases) {
    fixture f;
    f.sh.quotes = c.quotes;
    // An empty name means the file has none, so "%" or "#" fails instead of vanishing from the
    // command.
    f.e->doc().name = c.name;
    f.e->ses.altName = c.alt;
    f.e->ses.lastShell = c.last;
    auto r = expandBang(*f.e, c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, c.want) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, c.err);
    }
  }
}

TEST(ShellCommands, ShellCommandRemembersOnlyAcceptedCommands) {
  fixture f;
  f.e->ses.lastShell = "";
  auto r = shellCommand(*f.e, "!");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "E34: No previous command");
  // A refused command must not become the previous one, or the next "!" would repeat it.
  EXPECT_EQ(f.e->ses.lastShell, "");

  // Blanks around a command are trimmed, so one made only of blanks counts as missing.
  r = shellCommand(*f.e, "   \t ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "E471: Argument required");

  r = shellCommand(*f.e, "  ls -l ");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "ls -l");
  EXPECT_EQ(f.e->ses.lastShell, "ls -l");
  r = shellCommand(*f.e, "! | wc");
  ASSERT_TRUE(r);
  // The expanded text is remembered, not the typed one: "! | wc" after "ls -l" is kept as "ls -l |
  // wc", so a later "!" has no "!" of its own left to resolve.
  EXPECT_EQ(f.e->ses.lastShell, "ls -l | wc");

  f.e->shell = nullptr;
  r = shellCommand(*f.e, "ls");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "E319: Sorry, the command is not available in this version: there is no shell");
}

// A line end closes a line and does not open another: "a\n" is one line, "a\n\n" is two with the
// second empty, and no output gives no lines. A failure adds its text as the last line.
TEST(ShellCommands, OutputLines) {
  struct {
    std::string output;
    std::optional<std::string> err;
    std::vector<std::string> want;
  } cases[] = {
      {"", std::nullopt, {}},
      {"a\n", std::nullopt, {"a"}},
      {"a\nb", std::nullopt, {"a", "b"}},
      {"a\n\n", std::nullopt, {"a", ""}},
      {"\n", std::nullopt, {""}},
      {"", "exit status 1", {"shell returned: exit status 1"}},
      {"oops\n", "exit status 2", {"oops", "shell returned: exit status 2"}},
  };
  for (const auto& c : cases) {
    std::optional<Error> err;
    if (c.err) err = Error(*c.err);
    EXPECT_EQ(outputLines(c.output, err), c.want) << c.output;
  }
}

// Output past the shell's limit stops the command: a filter and a read leave
// the text as it was and say why; output up to the limit is taken.
TEST(ShellCommands, OutputPastTheLimitChangesNothing) {
  const struct {
    std::size_t limit;
    const char* output;
    const char* says;
  } cases[] = {
      {9, "0123456789\n", "Command output over 9 bytes: stopped, the text is unchanged"},
      {std::size_t{3} << 20, "", "Command output over 3 MiB: stopped, the text is unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    for (const bool read : {false, true}) {
      fixture f({"a", "b"});
      f.sh.limit = c.limit;
      // An empty string in the table stands for 3 MiB and one byte of "x", one byte past that
      // case's limit. The fake shell ignores the result of its write and ends without a failure,
      // so the error has to come from the limit itself.
      f.sh.output = *c.output ? c.output : std::string((std::size_t{3} << 20) + 1, 'x');
      auto st = read ? readCommand(*f.e, 1, 1, 0, "yes") : filter(*f.e, 0, 1, "yes");
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.says);
      EXPECT_EQ(f.text(), (std::vector<std::string>{"a", "b"}));
      EXPECT_FALSE(f.e->doc().buf.Modified());
    }
  }
  fixture f({"a"});
  // "z\n" is exactly 2 bytes: reaching the limit is allowed, only going past it stops the command.
  f.sh.limit = 2;
  f.sh.output = "z\n";
  ASSERT_TRUE(readCommand(*f.e, 1, 1, 0, "echo z"));
  EXPECT_EQ(f.text(), (std::vector<std::string>{"a", "z"}));
}

TEST(ShellCommands, FilterReplacesTheLinesAsOneChange) {
  fixture f({"head", "  c", "a", "b", "e", "d", "tail"});
  f.e->doc().opt.fileFormat = "dos";  // the command gets Unix line ends all the same
  f.sh.output = "  a\nb\nc\nd\ne\n";
  ASSERT_TRUE(filter(*f.e, 1, 5, "sort"));
  ASSERT_EQ(f.sh.calls.size(), 1u);
  EXPECT_EQ(f.sh.calls[0].command, "sort");
  EXPECT_EQ(f.sh.calls[0].input, "  c\na\nb\ne\nd\n");
  EXPECT_TRUE(f.sh.calls[0].interruptible);  // stopped past the output limit
  EXPECT_EQ(f.sh.calls[0].stop, f.e->stop);
  EXPECT_EQ(f.text(), (std::vector<std::string>{"head", "  a", "b", "c", "d", "e", "tail"}));
  // The cursor goes to the first line of the output, on its first non-blank: "  a" puts it in
  // column 2.
  EXPECT_EQ(f.e->view.cur, (pos{1, 2}));
  EXPECT_EQ(f.e->ses.message.msg, "5 lines filtered");
  EXPECT_FALSE(f.e->ses.message.err);
  // A single undo has to bring back all five lines, so the replacement must be one change and not
  // one for each line.
  f.e->undoChange(1);
  EXPECT_EQ(f.text(), (std::vector<std::string>{"head", "  c", "a", "b", "e", "d", "tail"}));
}

TEST(ShellCommands, FilterMessageOnlyForMoreThanTwoLines) {
  fixture f({"b", "a", "c"});
  // The earlier message shows whether filter wrote one of its own: for two lines it stays, while a
  // filter of three lines already reports its count.
  f.e->setMsg("before");
  f.sh.output = "a\nb\n";
  ASSERT_TRUE(filter(*f.e, 0, 1, "sort"));
  EXPECT_EQ(f.text(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.e->ses.message.msg, "before");
}

TEST(ShellCommands, FailingFilterLeavesTheBufferAndReportsItsOutput) {
  fixture f({"x", "y", "z"});
  // The cursor starts on the last line of the range, since a filter that succeeds would move it to
  // the first; staying put shows that nothing was applied.
  f.e->view.cur = {2, 0};
  f.sh.output = "sort: bad option\nusage\n";
  f.sh.failure = "exit status 2";
  auto st = filter(*f.e, 0, 2, "sort -Q");
  ASSERT_FALSE(st);
  // The command's output lines and the shell's result are joined with " | " into one message, so
  // the reason for the failure is not lost with the output.
  EXPECT_EQ(st.error().message, "sort: bad option | usage | shell returned: exit status 2");
  EXPECT_EQ(f.text(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(f.e->view.cur, (pos{2, 0}));
  EXPECT_FALSE(f.e->Modified());
}

// The output's lines take the identities of the lines they replace, in order,
// as replaceLines gives them, and lines beyond get fresh ones; so a mark on
// a filtered line stays on that line's row. Loaded lines hand theirs over as
// a run; lines moved about one by one.
TEST(ShellCommands, FilterKeepsTheIdentitiesOfTheLinesItReplaces) {
  const struct {
    bool moved;  // identities out of order
    std::string output;
    std::int64_t lines;  // replacing the two middle lines
  } cases[] = {
      {false, "x\ny\n", 4}, {false, "x\n", 3}, {false, "x\ny\nz\nw\n", 6},
      {true, "x\ny\n", 4},  {true, "x\n", 3},  {true, "x\ny\nz\nw\n", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + (c.moved ? " moved" : ""));
    fixture f({"a", "b", "c", "d"});
    // After the move the identities no longer rise from line to line, so they cannot be handed
    // over as one run.
    if (c.moved) f.e->moveLines(2, 3, 1);  // a c b d
    std::vector<std::uint64_t> before;
    for (std::int64_t i = 0; i < 4; ++i) before.push_back(f.e->doc().buf.id(i));
    f.sh.output = c.output;
    ASSERT_TRUE(filter(*f.e, 1, 2, "cmd"));
    ASSERT_EQ(f.e->lineCount(), c.lines);
    // The first and last of the four lines lie outside the range, so the rest are the output's: 6
    // lines in all means 4 from the command.
    const std::int64_t out = c.lines - 2;
    std::set<std::uint64_t> seen;
    for (std::int64_t i = 0; i < c.lines; ++i) {
      const std::uint64_t id = f.e->doc().buf.id(i);
      EXPECT_TRUE(seen.insert(id).second) << "line " << i << " shares its identity";
      // Looking the identity up must lead back to the same row; a stale entry left by the
      // replacement would show here.
      EXPECT_EQ(f.e->findLine(id), i);
    }
    EXPECT_EQ(f.e->doc().buf.id(0), before[0]);
    EXPECT_EQ(f.e->doc().buf.id(c.lines - 1), before[3]);
    // Only two lines are replaced, so at most two identities can be passed on. With one output
    // line just row 1 keeps its own; with four, rows 1 and 2 do and the other two get fresh ones.
    for (std::int64_t i = 1; i <= std::min(out, std::int64_t{2}); ++i)
      EXPECT_EQ(f.e->doc().buf.id(i), before[static_cast<std::size_t>(i)]) << "line " << i;
    // Replaced lines beyond the output's lose theirs.
    EXPECT_EQ(f.e->findLine(before[2]).has_value(), out >= 2);
  }
}

TEST(ShellCommands, FilterOutputEdges) {
  struct {
    std::string output;
    std::vector<std::string> want;
    pos cur;
  } cases[] = {
      // No output deletes the range; the cursor goes to the line now there.
      {"", {"head"}, {0, 0}},
      // Any bytes come in as a file's would: invalid UTF-8 as raw bytes, NUL kept.
      {std::string("\xff"
                   "a\0b\n",
                   5),
       {"head",
        "\xff"
        "a" +
            std::string(1, '\0') + "b"},
       {1, 0}},
      // A last line without its line end, CR LF line ends.
      {"p\r\nq", {"head", "p", "q"}, {1, 0}},
      {"   \n", {"head", "   "}, {1, 2}},
  };
  for (const auto& c : cases) {
    fixture f({"head", "1", "2"});
    f.sh.output = c.output;
    ASSERT_TRUE(filter(*f.e, 1, 2, "cmd"));
    // Compared as bytes, so that the raw \xff and the NUL are checked exactly as a file would hold
    // them.
    EXPECT_EQ(f.bytes(), c.want) << c.output;
    // A line of three blanks has no non-blank to go to, so the cursor rests on its last column, 2.
    // With the range deleted, row 1 no longer exists and the cursor falls back to row 0.
    EXPECT_EQ(f.e->view.cur, c.cur) << c.output;
  }
}

TEST(ShellCommands, ReadCommandPutsTheOutputBelowTheLine) {
  struct {
    std::int64_t to;
    std::string output;
    std::vector<std::string> want;
    pos cur;
  } cases[] = {
      {0, "x\n", {"x", "a", "b"}, {0, 0}},
      {1, "  x\ny", {"a", "  x", "y", "b"}, {1, 2}},
      {2, "x\n", {"a", "b", "x"}, {2, 0}},
  };
  for (const auto& c : cases) {
    fixture f({"a", "b"});
    f.sh.output = c.output;
    // The output goes below line c.to, so 0 puts it above "a" and 2 after "b". The cursor lands on
    // the first new line's first non-blank, as after a filter.
    ASSERT_TRUE(readCommand(*f.e, c.to, c.to, 1, "echo x"));
    EXPECT_EQ(f.text(), c.want);
    EXPECT_EQ(f.e->view.cur, c.cur);
    EXPECT_EQ(f.sh.calls.at(0).input, "");
    EXPECT_EQ(f.e->ses.lastShell, "echo x");
  }
}

TEST(ShellCommands, ReadCommandWithoutOutputOrFailingChangesNothing) {
  fixture f({"a", "b"});
  // The fake shell's output is empty unless set: a command that succeeds without printing is no
  // error and must not mark the text as modified.
  ASSERT_TRUE(readCommand(*f.e, 1, 1, 1, "true"));
  EXPECT_FALSE(f.e->Modified());
  f.sh.output = "half\n";
  f.sh.failure = "exit status 1";
  auto st = readCommand(*f.e, 1, 1, 1, "false");
  ASSERT_FALSE(st);
  // Output read before the failure is not inserted; it appears only in the error, ahead of the
  // shell's result.
  EXPECT_EQ(st.error().message, "half | shell returned: exit status 1");
  EXPECT_EQ(f.text(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace pembit

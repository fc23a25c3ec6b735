// The start-up commands: which source is read, what it leaves set, and what
// is said about lines that failed and files that were not read.
#include "pembit/ex/startup.h"

#include "ex_testing.h"
#include "pembit/shell/shell_commands.h"

namespace pembit {
namespace {

// The home folder the fixture gives the fake store. The two paths below lie under it, which is why
// the expected messages can shorten them to "~/.config/pembit/exrc" and "~/.exrc".
const std::string kHome = "/home/u";
const std::string kXdgFile = "/home/u/.config/pembit/exrc";
const std::string kExrc = "/home/u/.exrc";
// Held as a std::string so that it can be joined with "+" to the file and line prefixes in the
// expected errors.
const std::string kRestricted(Session::kRestricted);

// The rows of the table fill this struct by position, so a field added or moved here shifts the
// meaning of every row.
struct StartupCase {
  std::string name;
  // The whole environment of the case. A variable that is absent differs from one that is set but
  // empty: an empty EXINIT still keeps the files from being read.
  std::map<std::string, std::string> vars;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> notOwn;  // start-up files refused, with why
  // Left as {} for the normal search through EXINIT and the files; the "-u" cases set it to none
  // or to one named file.
  StartupChoice choice;
  // Compared with the full output, so an option set by mistake fails the case too. The bare
  // heading "--- Options ---" means that nothing was set.
  std::string options;  // «:set» afterwards
  // Compared whole and in order; an empty list demands that the start-up said nothing.
  std::vector<std::string> errors;
};

class StartupTest : public ExTest {
 protected:
  StartupTest() { files.homes[""] = kHome; }
  // Replaces the three maps outright instead of adding to them, so neither the files of an earlier
  // case nor what it wrote can leak into the next. The name, options and errors of the case are
  // not used here; the caller checks those.
  std::vector<std::string> start(const StartupCase& c, StartupRules rules = StartupRules::posix) {
    files.vars = c.vars;
    files.files = c.files;
    files.notOwn = c.notOwn;
    return runStartup(e, c.choice, rules);
  }
};

TEST_F(StartupTest, SourcesOptionsAndMessages) {
  const StartupChoice none{StartupChoice::Kind::none, {}};
  const std::vector<StartupCase> cases = {
      {"nothing to read", {}, {}, {}, {}, "--- Options ---", {}},
      {"EXINIT, and no file after it",
       {{"EXINIT", "set ai|set sw=4"}},
       {{kXdgFile, "set list"}, {kExrc, "set ic"}},
       {},
       {},
       "autoindent shiftwidth=4",
       {}},
      {"EXINIT set but empty still stands for the files",
       {{"EXINIT", ""}},
       {{kExrc, "set ic"}},
       {},
       {},
       "--- Options ---",
       {}},
      {"EXINIT: a failing command ends its line",
       {{"EXINIT", "set ai | set tabstpo | set sw=4"}},
       {},
       {},
       {},
       "autoindent",
       {"EXINIT: E518: Unknown option: tabstpo"}},
      {"the XDG file before ~/.exrc",
       {{"XDG_CONFIG_HOME", "/cfg"}},
       {{"/cfg/pembit/exrc", "set nu"}, {kXdgFile, "set list"}, {kExrc, "set ic"}},
       {},
       {},
       "number",
       {}},
      {"a relative XDG_CONFIG_HOME is ignored",
       {{"XDG_CONFIG_HOME", "cfg"}},
       {{"cfg/pembit/exrc", "set nu"}, {kXdgFile, "set list"}},
       {},
       {},
       "list",
       {}},
      {"~/.config/pembit/exrc without XDG_CONFIG_HOME",
       {},
       {{kXdgFile, "set list"}, {kExrc, "set ic"}},
       {},
       {},
       "list",
       {}},
      {"~/.exrc last",
       {{"XDG_CONFIG_HOME", "/cfg"}},
       {{kExrc, "set ic"}},
       {},
       {},
       "ignorecase",
       {}},
      {"the folder's .exrc without exrc",
       {},
       {{kExrc, "set ic"}, {".exrc", "set nu"}},
       {},
       {},
       "ignorecase",
       {}},
      {"the folder's .exrc with exrc",
       {},
       {{kExrc, "set exrc ic"}, {".exrc", "set nu\r\nset ts=4\r\n"}},
       {},
       {},
       "exrc ignorecase number tabstop=4",
       {}},
      {"the folder's .exrc runs no commands and reads no files of commands",
       {},
       {{kExrc, "set exrc"},
        {".exrc", "!ls\nr !ls\n1!sort\nw !cat\nsh\nso /home/u/more\nset nu\ng/^/!ls\n"},
        {"/home/u/more", "set ic"}},
       {},
       {},
       "exrc number",
       {".exrc line 1: " + kRestricted, ".exrc line 2: " + kRestricted,
        ".exrc line 3: " + kRestricted, ".exrc line 4: " + kRestricted,
        ".exrc line 5: " + kRestricted, ".exrc line 6: " + kRestricted,
        ".exrc line 8: " + kRestricted}},
      {"the folder's .exrc writes no file: ~/.bashrc is not its to fill",
       {},
       {{kExrc, "set exrc"},
        {".exrc", "r payload\nw! /home/u/.bashrc\nw >> /home/u/.profile\n1w /home/u/x\nwn /home/u/y\nset nu\n"},
        {"payload", "echo evil"},
        {"/home/u/.bashrc", "mine\n"}},
       {},
       {},
       "exrc number",
       {".exrc line 2: " + kRestricted, ".exrc line 3: " + kRestricted,
        ".exrc line 4: " + kRestricted, ".exrc line 5: " + kRestricted}},
      {"the folder's .exrc of another owner",
       {},
       {{kExrc, "set exrc"}, {".exrc", "set nu"}},
       {{".exrc", "another user owns it"}},
       {},
       "exrc",
       {".exrc: not read: another user owns it"}},
      {"a file of another owner stands for the ones after it",
       {},
       {{kXdgFile, "set list"}, {kExrc, "set ic"}},
       {{kXdgFile, "another user owns it"}},
       {},
       "--- Options ---",
       {"~/.config/pembit/exrc: not read: another user owns it"}},
      {"a group-writable file",
       {},
       {{kExrc, "set ic"}},
       {{kExrc, "its group may write it"}},
       {},
       "--- Options ---",
       {"~/.exrc: not read: its group may write it"}},
      {"errors say their file and line; the other lines run",
       {},
       {{kXdgFile, "set ai\nset tabstpo\n\" a comment\nset sw=4\nbad\n"}},
       {},
       {},
       "autoindent shiftwidth=4",
       {"~/.config/pembit/exrc line 2: E518: Unknown option: tabstpo",
        "~/.config/pembit/exrc line 5: E492: Not an editor command: bad"}},
      {"nothing in it ends the editor",
       {},
       {{kExrc, "q\nwq\nx!\nset nu\n"}},
       {},
       {},
       "number",
       {"~/.exrc line 1: E12: A start-up file cannot end the editor",
        "~/.exrc line 2: E12: A start-up file cannot end the editor",
        "~/.exrc line 3: E12: A start-up file cannot end the editor"}},
      {"a file it sources says its own errors",
       {},
       {{kExrc, "so ~/more\nset nu"}, {"/home/u/more", "set bad\nset ic"}},
       {},
       {},
       "ignorecase number",
       {"~/more line 1: E518: Unknown option: bad"}},
      {"a file that sources itself ends",
       {},
       {{kExrc, "so ~/.exrc"}},
       {},
       {},
       "--- Options ---",
       {"~/.exrc line 1: E169: Command too recursive"}},
      {"-u NONE", {{"EXINIT", "set ai"}}, {{kExrc, "set ic"}}, {}, none, "--- Options ---", {}},
      {"-u file, whoever owns it",
       {{"EXINIT", "set ai"}},
       {{"/tmp/mine", "set ts=4"}, {kExrc, "set ic"}},
       {{"/tmp/mine", "another user owns it"}},
       {StartupChoice::Kind::file, "/tmp/mine"},
       "tabstop=4",
       {}},
      {"-u a file that is not there",
       {},
       {{kExrc, "set ic"}},
       {},
       {StartupChoice::Kind::file, "/tmp/none"},
       "--- Options ---",
       {"/tmp/none: not read: no such file or directory"}},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One editor serves all the cases, and options live in three places: the session, the view and
    // the document. All three go back to their defaults, or the listing below would show what an
    // earlier case had set.
    e.ses.opt = {};
    e.view.opt = {};
    e.doc().opt = {};
    e.ses.quit = false;
    // This call runs the start-up, so it must come before the checks below, which look at the
    // state it leaves.
    EXPECT_EQ(start(c), c.errors);
    EXPECT_EQ(run("set"), c.options);
    EXPECT_FALSE(e.ses.quit);
    // Both flags hold only while start-up files run. If restricted stayed on, the user's own shell
    // commands would be refused afterwards.
    EXPECT_FALSE(e.ses.startingUp || e.ses.restricted);
    // Targets of the write commands in the folder's .exrc. No case plants them, so finding one in
    // the store means that a refused write went through.
    for (const char* written : {"/home/u/.profile", "/home/u/x", "/home/u/y"})
      EXPECT_EQ(files.files.count(written), 0u) << written;
    // Only one case plants this file, and at() would throw in the others. There the check is that
    // "w!" left the old text alone.
    if (files.files.count("/home/u/.bashrc")) {
      EXPECT_EQ(files.files.at("/home/u/.bashrc"), "mine\n");
    }
  }
}

// In the home folder, the folder's .exrc is the file already read.
TEST_F(StartupTest, TheFolderFileIsNotReadTwice) {
  // Makes the store treat the folder's .exrc and the home one as the same file.
  files.sameAs[".exrc"] = kExrc;
  // "set invic" flips the option, which makes a second reading visible: read once, ignorecase ends
  // on; read twice, it would be off again and the listing would be just "exrc".
  EXPECT_EQ(start({"", {}, {{kExrc, "set exrc|set invic"}}, {}, {}, "", {}}),
            std::vector<std::string>{});
  EXPECT_EQ(run("set"), "exrc ignorecase");
}

TEST_F(StartupTest, WindowsReadsAppData) {
  const std::string appData = "C:\\Users\\u\\AppData\\Roaming";
  // Lets the error below shorten the path under AppData to one that starts with "~".
  files.homes[""] = "C:\\Users\\u";
  // A ~/.exrc is planted as well. Its "set ic" must not show in the listing, since the file under
  // APPDATA is the one read.
  EXPECT_EQ(start({"",
                   {{"APPDATA", appData}},
                   {{appData + "\\pembit\\exrc", "set et\nset bad"}, {kExrc, "set ic"}},
                   {},
                   {},
                   "",
                   {}},
                  StartupRules::windows),
            std::vector<std::string>{
                "~\\AppData\\Roaming\\pembit\\exrc line 2: E518: Unknown option: bad"});
  // The first line of the file holds although its second line failed.
  EXPECT_EQ(run("set"), "expandtab");
  // Clears expandtab from the first run, so that the next listing shows only what the second run
  // sets.
  e.ses.opt = {};
  // EXINIT stands for the files under the Windows rules too: autoindent is set and the "set et" of
  // the file is not.
  EXPECT_EQ(start({"",
                   {{"EXINIT", "set ai"}, {"APPDATA", appData}},
                   {{appData + "\\pembit\\exrc", "set et"}},
                   {},
                   {},
                   "",
                   {}},
                  StartupRules::windows),
            std::vector<std::string>{});
  EXPECT_EQ(run("set"), "autoindent");
}

// What the start-up sets is where every file starts: the first one read
// after it, and the ones after that; a line-end format set there changes
// no text.
TEST_F(StartupTest, OptionsAreTheDefaultsOfEveryFile) {
  // The two files differ in their line ends, to tell a format taken from the file from one left
  // over from "ff=dos".
  files.files = {{kExrc, "set ai sw=4 nu ro ff=dos"}, {"a.txt", "one\n"}, {"b.txt", "two\r\n"}};
  EXPECT_EQ(runStartup(e, {}, StartupRules::posix), std::vector<std::string>{});
  // Setting the format touched the empty document at start-up, but that must not count as a
  // change, or opening the first file could be refused.
  EXPECT_FALSE(e.Modified());
  ASSERT_TRUE(e.Open("a.txt"));
  EXPECT_EQ(run("set"), "autoindent number readonly shiftwidth=4");
  // This name is not in the store, so it opens as a new file and still gets the start-up options.
  ASSERT_TRUE(e.Open("new.txt"));
  EXPECT_EQ(run("set"), "autoindent number readonly shiftwidth=4");
  ASSERT_TRUE(e.Open("b.txt"));
  // Here fileformat=dos comes from the "\r\n" in b.txt, not from the start-up, as a.txt and
  // new.txt do not show it.
  EXPECT_EQ(run("set"), "autoindent fileformat=dos number readonly shiftwidth=4");
}

// The shell commands refuse on their own, whatever reaches them (a map's
// keys, a filter typed in normal mode), and the text stays.
TEST_F(ExTest, RestrictedShellCommandsRefuse) {
  // Out of order on purpose: a sort that ran in spite of the flag would give "a", "b" and fail the
  // last check.
  load({"b", "a"});
  e.ses.restricted = true;
  // Compares the message too, so a command that fails for some other reason does not pass as
  // refused.
  const auto refused = [](const Status& st) {
    return !st && st.error().message == Session::kRestricted;
  };
  EXPECT_TRUE(refused(bang(e, 1, 2, 2, "sort")));
  EXPECT_TRUE(refused(bang(e, 1, 1, 0, "ls")));
  EXPECT_TRUE(refused(filter(e, 0, 1, "sort")));
  EXPECT_TRUE(refused(readCommand(e, 1, 1, 0, "ls")));
  EXPECT_TRUE(refused(writeToCommand(e, 1, 2, 0, "cat")));
  EXPECT_TRUE(refused(runShell(e)));
  // The "!" is how run() marks a command that failed, here put before its message.
  EXPECT_EQ(run("so x"), "!" + kRestricted);
  EXPECT_EQ(text(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ExTest, SourceRunsAFilesLines) {
  load({"one", "two", "three"});
  // In "cmds" the first line deletes "one", the second sets an option and the third prints the
  // last line, so the output is "three" and two lines remain.
  files.files = {{"cmds", "1d\nset ts=4\n$p\n"},
                 {"bad", "set ai\nset bogus\n2d\n"},
                 {"worse", "set x\nset y\n"}};
  EXPECT_EQ(run("so cmds"), "three");
  EXPECT_EQ(text(), (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(e.ses.opt.tabStop, 4);
  EXPECT_EQ(run("source bad"), "!bad line 2: E518: Unknown option: bogus");
  EXPECT_EQ(text(), (std::vector<std::string>{"two"}));
  // A single failure comes back as the command's own error, with "!"; two or more come back as
  // lines of output, one for each, without it.
  EXPECT_EQ(run("so worse"),
            "worse line 1: E518: Unknown option: x\nworse line 2: E518: Unknown option: y");
  EXPECT_EQ(run("so"), "!E471: Argument required");
  EXPECT_EQ(run("so none"), "!E484: Can't open file none: no such file or directory");
}

}  // namespace
}  // namespace pembit

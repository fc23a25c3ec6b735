/*
 * Runs the built vi program with various arguments and compares its exit status, standard output
 * and standard error with exact text. The rules for read-only program names and for paths in the
 * recovery list are checked by calling startsReadOnly and listedPlain directly. Expected version
 * text comes from the same build information library, so it needs no fixed version here.
 */
#include "cmd/vi/run.h"
#include "cmd/vi/run_session.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corvane/buildinfo/buildinfo.h"
#include "support/process.h"

namespace pembit::cmd {
namespace {

using testsupport::runProgram;

std::string versionLine() {
  return corvane::buildinfo::Read("pembit", std::string(corvane::buildinfo::linkVersion())).Line() + "\n";
}

TEST(Run, InformationalOptionsByteForByte) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  // A lone -v prints the version, but next to a file name, before or after it, the same option is
  // unknown and ends with status 2.
  const std::string unknownV = std::string("vi: unknown option -v\n") + Usage;
  const Case cases[] = {
      {{"--help"}, Usage, "", 0},
      {{"-h"}, Usage, "", 0},
      {{"-r", "--version"}, versionLine(), "", 0},
      {{"-version"}, versionLine(), "", 0},
      {{"-v"}, versionLine(), "", 0},
      {{"-v", "file"}, "", unknownV, 2},
      {{"file", "-v"}, "", unknownV, 2},
      {{"-c"}, "", std::string("vi: unknown option -c\n") + Usage, 2},
      {{"-u"}, "", std::string("vi: unknown option -u\n") + Usage, 2},
      {{"-x", "--version"}, "", std::string("vi: unknown option -x\n") + Usage, 2},
      {{"--", "--help"}, "", "", 1},  // a file named --help: editing, not help
      {{"-", "file"}, "", std::string("vi: - edits standard input alone, without file names or -r\n") + Usage, 2},
      {{"-r", "-"}, "", std::string("vi: - edits standard input alone, without file names or -r\n") + Usage, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{VI_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto o = runProgram(argv);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_EQ(o.out, c.out) << c.args[0];
    // The case with status 1 gets past option parsing, so its error text is left uncompared; only
    // its status and empty output are checked.
    if (c.status != 1) {
      EXPECT_EQ(o.err, c.err) << c.args[0];
    }
  }
}

TEST(Run, VerboseVersionEndsInNewlineAndListsModules) {
  auto o = runProgram({VI_BINARY, "--verbose-version"});
  EXPECT_EQ(o.status, 0);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(o.out.rfind("Application:\n  pembit:", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("Dependencies:\n"), std::string::npos);
  EXPECT_EQ(o.out.back(), '\n');
  EXPECT_EQ(o.err, "");
}

TEST(Run, ArgumentsAreBytes) {
  // The bytes ff and fe never occur in valid UTF-8, and the length rules out a short fixed buffer.
  // The message must give back each byte unchanged.
  const std::string odd = std::string("-\xff\xfe") + std::string(100000, 'x');
  auto o = runProgram({VI_BINARY, odd});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vi: unknown option " + odd + "\n" + Usage);
}

// Only the last path component counts, so a directory named view has no effect. The match is
// case-sensitive, .exe included, and covers the whole name: views does not qualify.
TEST(Run, ProgramNameView) {
  EXPECT_TRUE(startsReadOnly("/usr/bin/view"));
  EXPECT_TRUE(startsReadOnly("view.exe"));
  EXPECT_FALSE(startsReadOnly("View.exe"));
  EXPECT_FALSE(startsReadOnly("view.EXE"));
  EXPECT_FALSE(startsReadOnly("/usr/bin/vi"));
  EXPECT_FALSE(startsReadOnly("views"));
  EXPECT_TRUE(startsReadOnly("/usr/local/bin/pembit-view"));
  EXPECT_TRUE(startsReadOnly("pembit-view.exe"));
  EXPECT_FALSE(startsReadOnly("/usr/bin/pembit"));
  EXPECT_FALSE(startsReadOnly("/opt/view/bin/vi"));
}

// The recovery list shows a path as it is unless it could drive the
// terminal, break the one-path-a-line form or be taken for a quoted one.
TEST(Run, RecoveryListPathsPlainOrQuoted) {
  struct Row {
    const char* path;
    bool plain;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: without
  // the break, \x9b followed by 2J would read the 2 as part of the escape.
  const Row rows[] = {
      {"/home/u/notes.txt", true},
      {"/home/u/my notes (old).txt", true},
      {"/home/u/caf\xc3\xa9 \\ \"x\".txt", true},
      {"C:\\Users\\u\\notes.txt", true},
      {"\"/home/u/notes.txt\"", false},
      {"/tmp/\x1b]0;owned\x07\x1b[2Jx.txt", false},
      {"/tmp/a\nb", false},
      {"/tmp/a\rb", false},
      {"/tmp/tab\there", false},
      {"/tmp/del\x7f", false},
      {"/tmp/csi\xc2\x9b" "2J", false},
      {"/tmp/line\xe2\x80\xa8" "end", false},
      {"/tmp/bad\xff", false},
  };
  for (const Row& r : rows) EXPECT_EQ(listedPlain(r.path), r.plain) << r.path;
}

}  // namespace
}  // namespace pembit::cmd

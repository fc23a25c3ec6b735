// The argument list: «:n», «:N», «:prev», «:rew», «:args» and «:n file…»,
// and the documents kept per file, so that coming back to one finds its
// cursor, marks and undo history.
#include <optional>

#include "ex_testing.h"

namespace pembit {
namespace {

class ArgList : public ExTest {
 protected:
  ArgList() {
    e.files = &store;
    store.files = {{"a.txt", "a1\n  a2\na3\n"}, {"b.txt", "b1\nb2\n"}, {"c.txt", "c1\n"}};
  }
  // `vi a.txt b.txt c.txt` as start-up sets it up.
  void start() {
    e.ses.args = {"a.txt", "b.txt", "c.txt"};
    ASSERT_TRUE(e.Open("a.txt"));
  }
  FakeFiles store;
};

TEST_F(ArgList, CommandSequences) {
  struct Seq {
    const char* what;
    std::vector<std::string> lines;  // ex command lines, one command each
    std::string file;                // the file edited after them
    pos cur;
    std::optional<std::string> msg;  // of the last line: output, message, or "!" and the error
    std::int64_t lineCount = 0;              // 0: not checked
  };
  const std::string e37 = "!E37: No write since last change (add ! to override)";
  const Seq cases[] = {
      {"the next file is read", {"n"}, "b.txt", {0, 0}, "\"b.txt\" 2L, 6B"},
      {"past the last file", {"n", "n", "n"}, "c.txt", {0, 0}, "!E165: Cannot go beyond last file"},
      {"before the first file", {"N"}, "a.txt", {0, 0}, "!E164: Cannot go before first file"},
      {"back to the first file, where the cursor was", {"2", "n", "N"}, "a.txt", {1, 2}, "\"a.txt\" 3L, 11B"},
      {"prev is N", {"n", "n", "prev"}, "b.txt", {0, 0}, "\"b.txt\" 2L, 6B"},
      {"rewind", {"n", "n", "rew"}, "a.txt", {0, 0}, "\"a.txt\" 3L, 11B"},
      {"a changed file is not left", {"t.", "n"}, "a.txt", {1, 0}, e37, 4},
      {"nor rewound or stepped back from", {"n", "t.", "rew"}, "b.txt", {1, 0}, e37, 3},
      {"n! gives the changes up", {"t.", "n!", "N"}, "a.txt", {0, 0}, "\"a.txt\" 3L, 11B", 3},
      {"written, it may be left", {"t.", "w", "n"}, "b.txt", {0, 0}, "\"b.txt\" 2L, 6B"},
      {"the undo history comes back with the file",
       {"3", "t.", "w", "n", "N", "u"}, "a.txt", {2, 0}, std::nullopt, 3},
      {"and the marks", {"3", "ka", "1", "n", "N", "'a"}, "a.txt", {2, 0}, ""},
      {"e # comes back too", {"2", "n", "e #"}, "a.txt", {1, 2}, "\"a.txt\" 3L, 11B"},
      {"and goes again", {"2", "n", "2", "e #", "e #"}, "b.txt", {1, 0}, "\"b.txt\" 2L, 6B"},
      {"args brackets the current file", {"n", "args"}, "b.txt", {0, 0}, "a.txt [b.txt] c.txt"},
      {"n with names gives a new list", {"n c.txt new.txt", "n"}, "new.txt", {0, 0}, "\"new.txt\" [New file]"},
      {"which args shows", {"n c.txt new.txt", "args"}, "c.txt", {0, 0}, "[c.txt] new.txt"},
      {"quit says once that files were not edited", {"n", "q"}, "b.txt", {0, 0}, "!E173: 1 more file to edit"},
      {"and quits the second time", {"q", "q"}, "a.txt", {0, 0}, ""},
      {"q! quits at once", {"q!"}, "a.txt", {0, 0}, ""},
      {"at the last file q quits", {"n", "n", "q"}, "c.txt", {0, 0}, ""},
      // Every way out that would skip files of the list: the write is done,
      // the quit refused once.
      {"x says it too", {"x"}, "a.txt", {0, 0}, "!E173: 2 more files to edit"},
      {"and quits the second time", {"x", "x"}, "a.txt", {0, 0}, ""},
      {"wq writes, then says it", {"t.", "wq"}, "a.txt", {1, 0}, "!E173: 2 more files to edit", 4},
      {"and quits the second time", {"t.", "wq", "wq"}, "a.txt", {1, 0}, "\"a.txt\" 4L, 14B written"},
      {"x writes a changed file, then says it", {"t.", "x"}, "a.txt", {1, 0}, "!E173: 2 more files to edit"},
      {"wq! quits at once", {"t.", "wq!"}, "a.txt", {1, 0}, "\"a.txt\" 4L, 14B written"},
      {"a refused new list is not taken", {"t.", "n c.txt", "args"}, "a.txt", {1, 0}, "[a.txt] b.txt c.txt"},
  };
  for (const Seq& c : cases) {
    SCOPED_TRACE(c.what);
    e.ses.documents.clear();
    e.ses.altName.clear();
    e.ses.argIndex = 0;
    e.ses.moreFilesTold = false;
    e.doc().buf.markSaved();
    store.files = {{"a.txt", "a1\n  a2\na3\n"}, {"b.txt", "b1\nb2\n"}, {"c.txt", "c1\n"}};
    start();
    e.ses.documents.clear();  // what the case before left
    std::string got;
    for (const std::string& l : c.lines) got = run(l);
    EXPECT_EQ(e.doc().name, c.file);
    EXPECT_EQ(e.view.cur, c.cur);
    if (c.msg) {
      EXPECT_EQ(got, *c.msg);
    }
    const std::string& last = c.lines.back();
    const bool wayOut = last[0] == 'q' || last[0] == 'x' || last.starts_with("wq");
    EXPECT_EQ(e.ses.quit, wayOut && c.msg && !c.msg->starts_with("!")) << "quit";
    e.ses.quit = false;
    if (c.lineCount) {
      EXPECT_EQ(e.lineCount(), c.lineCount);
    }
  }
}

// One document per file while the session lives: reading a file again
// replaces its document, and a document left with changes given up is
// dropped, so that it is read again.
TEST_F(ArgList, DocumentsKept) {
  start();
  ASSERT_EQ(run("n"), "\"b.txt\" 2L, 6B");
  ASSERT_EQ(run("n"), "\"c.txt\" 1L, 3B");
  EXPECT_EQ(e.ses.documents.size(), 2u);
  ASSERT_EQ(run("e"), "\"c.txt\" 1L, 3B");  // read again: still one per file
  EXPECT_EQ(e.ses.documents.size(), 2u);
  ASSERT_EQ(run("t."), "");
  store.files["a.txt"] = "changed on disk\n";
  ASSERT_EQ(run("rew!"), "\"a.txt\" 3L, 11B");  // kept: not read again
  EXPECT_EQ(text(), (std::vector<std::string>{"a1", "  a2", "a3"}));
  EXPECT_EQ(run("N"), "!E164: Cannot go before first file");
  ASSERT_EQ(run("e c.txt"), "\"c.txt\" 1L, 3B");  // the changes were given up
  EXPECT_EQ(text(), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(e.ses.altName, "a.txt");
}

}  // namespace
}  // namespace pembit

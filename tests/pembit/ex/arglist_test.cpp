// The argument list: «:n», «:N», «:prev», «:rew», «:args» and «:n file…»,
// and the documents kept per file, so that coming back to one finds its
// cursor, marks and undo history.
#include <map>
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
    std::vector<std::string> args = {};      // the start-up list; empty: a.txt b.txt c.txt
    std::map<std::string, std::string> disk = {};  // files rewritten before the last line
  };
  const std::vector<std::string> withDir = {"a.txt", "dir", "b.txt"};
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
      {"wn writes, then goes to the next file", {"t.", "wn"}, "b.txt", {0, 0}, "\"b.txt\" 2L, 6B"},
      {"what it wrote is there when coming back", {"t.", "wn", "N"}, "a.txt", {1, 0}, "\"a.txt\" 4L, 14B", 4},
      {"at the last file wn writes nothing", {"n", "n", "t.", "wn"}, "c.txt", {1, 0},
       "!E165: Cannot go beyond last file", 2},
      {"wn to another file leaves the text changed", {"t.", "wn! other.txt"}, "a.txt", {1, 0}, e37, 4},
      // Coming back to a file looks at it again.
      {"a file changed on disk is read again, the cursor on its line", {"2", "n", "N"}, "a.txt", {2, 2},
       "\"a.txt\" 4L, 15B", 4, {}, {{"a.txt", "new\na1\n  a2\na3\n"}}},
      {"and so is one that has gone", {"n", "N"}, "a.txt", {0, 0}, "\"a.txt\" [New file]", 1, {},
       {{"a.txt", ""}}},
      {"e # looks too", {"n", "e #"}, "a.txt", {0, 0}, "\"a.txt\" [dos] 1L, 3B", 1, {}, {{"a.txt", "a\r\n"}}},
      // A file of the list that can't be edited doesn't block it.
      {"a directory fails", {"n"}, "a.txt", {0, 0}, "!open dir: Is a directory", 0, withDir},
      {"args brackets it", {"n", "args"}, "a.txt", {0, 0}, "a.txt [dir] b.txt", 0, withDir},
      {"the next n goes past it", {"n", "n"}, "b.txt", {0, 0}, "\"b.txt\" 2L, 6B", 0, withDir},
      {"N goes before it", {"n", "N"}, "a.txt", {0, 0}, "\"a.txt\" 3L, 11B", 0, withDir},
      {"quit counts from it", {"n", "q"}, "a.txt", {0, 0}, "!E173: 1 more file to edit", 0, withDir},
      {"a new list whose first file fails is taken", {"n dir c.txt", "n"}, "c.txt", {0, 0}, "\"c.txt\" 1L, 3B"},
      {"a missing file is a new one", {"n"}, "new.txt", {0, 0}, "\"new.txt\" [New file]", 0, {"a.txt", "new.txt"}},
  };
  for (const Seq& c : cases) {
    SCOPED_TRACE(c.what);
    e.ses.documents.clear();
    e.ses.altName.clear();
    e.ses.argIndex = 0;
    e.ses.moreFilesTold = false;
    e.doc().buf.markSaved();
    store.files = {{"a.txt", "a1\n  a2\na3\n"}, {"b.txt", "b1\nb2\n"}, {"c.txt", "c1\n"}};
    store.readErrors = {{"dir", Error("Is a directory")}};
    start();
    if (!c.args.empty()) e.ses.args = c.args;
    e.ses.documents.clear();  // what the case before left
    std::string got;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      if (i + 1 == c.lines.size())
        for (const auto& [name, bytes] : c.disk) {
          if (bytes.empty())
            store.files.erase(name);
          else
            store.files[name] = bytes;
        }
      got = run(c.lines[i]);
    }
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
  ASSERT_EQ(run("rew!"), "\"a.txt\" 3L, 11B");  // kept: not read again
  EXPECT_EQ(text(), (std::vector<std::string>{"a1", "  a2", "a3"}));
  EXPECT_EQ(run("N"), "!E164: Cannot go before first file");
  ASSERT_EQ(run("e c.txt"), "\"c.txt\" 1L, 3B");  // the changes were given up
  EXPECT_EQ(text(), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(e.ses.altName, "a.txt");
}

// A kept file read again because it changed on disk: the lines still there
// keep their marks, the text of before is one undo away, and the file counts
// as written.
TEST_F(ArgList, AChangedFileIsReadAgainKeepingItsMarks) {
  start();
  ASSERT_EQ(run("3"), "");
  ASSERT_EQ(run("ka"), "");
  ASSERT_EQ(run("1"), "");
  ASSERT_EQ(run("kb"), "");
  ASSERT_EQ(run("n"), "\"b.txt\" 2L, 6B");
  store.files["a.txt"] = "a0\na2 changed\na3\n";
  EXPECT_EQ(run("N"), "\"a.txt\" 3L, 17B");
  EXPECT_FALSE(e.ses.message.err);
  EXPECT_EQ(text(), (std::vector<std::string>{"a0", "a2 changed", "a3"}));
  EXPECT_FALSE(e.Modified());
  EXPECT_EQ(run("'a"), "");
  EXPECT_EQ(e.view.cur.line, 2);
  EXPECT_EQ(run("'b"), "!E20: Mark not set");  // its line is gone
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"a1", "  a2", "a3"}));
  EXPECT_TRUE(e.Modified());
}

// A kept document with changes not written whose file changed meanwhile
// stays as it is, and says so at once; unchanged on disk it comes back
// quietly.
TEST_F(ArgList, AChangedFileUnderChangesIsKeptWithAWarning) {
  for (const bool changedOnDisk : {false, true}) {
    SCOPED_TRACE(changedOnDisk ? "changed on disk" : "unchanged on disk");
    store.files = {{"a.txt", "a1\n  a2\na3\n"}, {"b.txt", "b1\nb2\n"}, {"c.txt", "c1\n"}};
    e.ses.documents.clear();
    e.doc().buf.markSaved();
    start();
    ASSERT_EQ(run("n"), "\"b.txt\" 2L, 6B");
    // Changes a document keeps while not shown.
    std::shared_ptr<Document> a = e.ses.kept("a.txt");
    ASSERT_TRUE(a);
    a->buf.beginCommand();
    a->buf.setLine(0, Line(fromUTF8("mine")), {});
    if (changedOnDisk) store.files["a.txt"] = "theirs\n";
    const std::string got = run("N");
    EXPECT_EQ(text(), (std::vector<std::string>{"mine", "  a2", "a3"}));
    EXPECT_TRUE(e.Modified());
    if (changedOnDisk) {
      EXPECT_EQ(got, "WARNING: The file has been changed since reading it");
      EXPECT_TRUE(e.ses.message.err);
      EXPECT_EQ(run("w"), "!WARNING: The file has been changed since reading it (add ! to override)");
      EXPECT_EQ(store.files["a.txt"], "theirs\n");
    } else {
      EXPECT_EQ(got, "\"a.txt\" 3L, 11B");
      EXPECT_FALSE(e.ses.message.err);
    }
  }
}

// Unchanged kept documents are let go, the one left longest ago first, when
// together their files pass the budget; one let go is read again when it is
// visited, with a fresh history. One with changes is never let go.
TEST_F(ArgList, KeptDocumentsWithinTheBudget) {
  constexpr std::int64_t MB = std::int64_t{1} << 20;
  store.infos = {{"a.txt", FileInfo{200 * MB, {}}}, {"b.txt", FileInfo{100 * MB, {}}},
                 {"c.txt", FileInfo{10 * MB, {}}}};
  const auto keptNames = [this] {
    std::vector<std::string> names;
    for (const auto& d : e.ses.documents) names.push_back(d->name);
    return names;
  };
  start();
  ASSERT_EQ(run("2"), "");
  ASSERT_EQ(run("t."), "");
  ASSERT_EQ(run("w"), "\"a.txt\" 4L, 16B written");
  store.infos["a.txt"] = FileInfo{200 * MB, {}};  // as written
  ASSERT_EQ(run("n"), "\"b.txt\" 2L, 6B");
  EXPECT_EQ(keptNames(), (std::vector<std::string>{"a.txt"}));
  ASSERT_TRUE(run("n").starts_with("\"c.txt\""));
  // 300 MB kept: a.txt, left first, goes.
  EXPECT_EQ(keptNames(), (std::vector<std::string>{"b.txt"}));
  ASSERT_TRUE(run("rew").starts_with("\"a.txt\""));
  // Read again: a fresh history, the cursor at the start.
  EXPECT_EQ(text(), (std::vector<std::string>{"a1", "  a2", "  a2", "a3"}));
  EXPECT_EQ(e.view.cur, (pos{0, 0}));
  EXPECT_EQ(run("u"), "Already at oldest change");
  EXPECT_EQ(keptNames(), (std::vector<std::string>{"b.txt", "c.txt"}));
  // The option sets the budget; a document with changes stays whatever it costs.
  ASSERT_EQ(run("set keptsize=0"), "");
  ASSERT_TRUE(run("n").starts_with("\"b.txt\""));
  EXPECT_EQ(keptNames(), std::vector<std::string>{});
  std::shared_ptr<Document> b = std::make_shared<Document>();
  b->name = "x.txt";
  b->diskInfo = FileInfo{5 * MB, {}};
  b->buf.beginCommand();
  b->buf.setLine(0, Line(fromUTF8("changed")), {});
  e.ses.documents.push_back(b);
  ASSERT_TRUE(run("n").starts_with("\"c.txt\""));
  EXPECT_EQ(keptNames(), std::vector<std::string>{"x.txt"});
  EXPECT_EQ(run("set keptsize=1000001"), "!E487: Argument must be positive: keptsize=1000001");
}

}  // namespace
}  // namespace pembit

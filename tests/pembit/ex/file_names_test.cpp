// File-name words: what «:e», «:r», «:w», «:n» and «:f» make of "%", "#",
// "~", backslashes and wildcards, and «:w >> name», which appends.
#include "ex_testing.h"

namespace pembit {
namespace {

using Names = std::vector<std::string>;

class FileNames : public ExTest {
 protected:
  FileNames() {
    e.files = &store;
    store.files = {{"a[1].txt", "own\n"}, {"a1.txt", "not own\n"}, {"x1.txt", "x1\n"},
                   {"x2.txt", "x2\n"}, {"y.log", "log\n"}, {"b c.txt", "alt\n"}};
    store.homes = {{"", "/home/u"}, {"ann", "/home/ann"}};
    EXPECT_TRUE(e.Open("a[1].txt"));
    e.ses.altName = "b c.txt";
  }
  // The names, or "!" and the error.
  Names names(std::string_view arg, std::size_t most = kMostFileNames) {
    auto got = fileNames(e, arg, most);
    if (!got) return {"!" + got.error().message};
    return *got;
  }
  FakeFiles store;
};

TEST_F(FileNames, Words) {
  const std::string e499 = "!E499: No file name to substitute for '%'";
  const std::string e194 = "!E194: No alternate file name to substitute for '#'";
  struct Row {
    const char* arg;
    Names want;
  };
  const Row rows[] = {
      {"", {}},
      {"  \t ", {}},
      {"%", {"a[1].txt"}},
      // What a name brings is never a wildcard: not a1.txt.
      {"%.orig", {"a[1].txt.orig"}},
      {"%*", {"a[1].txt"}},
      {"#", {"b c.txt"}},
      {"#.bak", {"b c.txt.bak"}},
      {"\\%", {"%"}},
      {"\\#x", {"#x"}},
      {"50\\%", {"50%"}},
      {"~", {"/home/u"}},
      {"~/notes", {"/home/u/notes"}},
      {"~ann/x", {"/home/ann/x"}},
      {"~nobody/x", {"~nobody/x"}},
      {"a~", {"a~"}},
      {"\\~/x", {"~/x"}},
      {"my\\ file", {"my file"}},
      {"a b\tc", {"a", "b", "c"}},
      {"back\\\\slash", {"back\\slash"}},
      {"x*.txt", {"x1.txt", "x2.txt"}},
      {"x?.txt", {"x1.txt", "x2.txt"}},
      {"x[2].txt", {"x2.txt"}},
      {"*.log x1*", {"y.log", "x1.txt"}},
      {"*.none", {"*.none"}},
      {"x\\*.txt", {"x*.txt"}},
      // Nothing a shell would do beyond that.
      {"{a,b}", {"{a,b}"}},
      {"$HOME", {"$HOME"}},
      {"`ls`", {"`ls`"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("words «") + r.arg + "»");
    EXPECT_EQ(names(r.arg), r.want);
  }
  EXPECT_EQ(names("x*.txt y.log", 2), Names{"!E77: Too many file names (at most 2)"});
  EXPECT_EQ(names("a b c", 2), Names{"!E77: Too many file names (at most 2)"});
  EXPECT_EQ(names("a b", 2), (Names{"a", "b"}));
  e.ses.altName.clear();
  EXPECT_EQ(names("#"), Names{e194});
  EXPECT_EQ(names("\\#"), Names{"#"});
  e.doc().name.clear();
  EXPECT_EQ(names("x%"), Names{e499});
}

// The commands take the names the words give: the bytes land where the
// names say.
TEST_F(FileNames, Commands) {
  EXPECT_EQ(run("w %.orig"), "\"a[1].txt.orig\" 1L, 4B written");
  EXPECT_EQ(store.files["a[1].txt.orig"], "own\n");
  EXPECT_EQ(store.files["a1.txt"], "not own\n");
  EXPECT_EQ(run("w my\\ file"), "\"my file\" 1L, 4B written");
  EXPECT_EQ(store.files["my file"], "own\n");
  EXPECT_EQ(run("w two words"), "!E77: Too many file names");
  EXPECT_EQ(run("w x*"), "!E77: Too many file names");
  EXPECT_FALSE(store.files.contains("two words"));
  EXPECT_EQ(run("r #"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"own", "alt"}));
  EXPECT_EQ(run("r *.log"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"own", "alt", "log"}));
  EXPECT_EQ(run("w! ~/copy"), "\"/home/u/copy\" 3L, 12B written");
  EXPECT_EQ(run("f ~ann/renamed"), "\"/home/ann/renamed\" [Modified] 3 lines --100%--");
  EXPECT_EQ(e.doc().name, "/home/ann/renamed");
  EXPECT_EQ(run("w"), "\"/home/ann/renamed\" 3L, 12B written");
  EXPECT_EQ(run("e #"), "\"b c.txt\" 1L, 4B");
  EXPECT_EQ(run("e %"), "\"b c.txt\" 1L, 4B");
  EXPECT_EQ(run("e x2*"), "\"x2.txt\" 1L, 3B");
  EXPECT_EQ(run("e b\\ c.txt"), "\"b c.txt\" 1L, 4B");
  EXPECT_EQ(run("n x*.txt"), "\"x1.txt\" 1L, 3B");
  EXPECT_EQ(run("args"), "[x1.txt] x2.txt");
}

// «:w >> name» adds the lines at the end of the file and never counts as
// writing the buffer; the file must be there unless the command is forced.
TEST_F(FileNames, Append) {
  struct Row {
    const char* what;
    const char* command;
    const char* message;
    const char* logAfter;  // nullptr: no log file
    bool before = true;    // log.txt is there before
  };
  const Row rows[] = {
      {"the whole text", "w >> log.txt", "\"log.txt\" 2L, 8B appended", "old\none\ntwo\n"},
      {"without a blank", "w>>log.txt", "\"log.txt\" 2L, 8B appended", "old\none\ntwo\n"},
      {"forced", "w! >> log.txt", "\"log.txt\" 2L, 8B appended", "old\none\ntwo\n"},
      {"a range", "2w >> log.txt", "\"log.txt\" 1L, 4B appended", "old\ntwo\n"},
      {"names expand", "w >> lo*", "\"log.txt\" 2L, 8B appended", "old\none\ntwo\n"},
      {"a file that is not there", "w >> log.txt",
       "!E212: Can't open file for writing: log.txt: no such file to append to (add ! to make it)", nullptr, false},
      {"made when forced", "w! >> log.txt", "\"log.txt\" 2L, 8B appended", "one\ntwo\n", false},
      {"a store that refuses", "w >> bad", "!E212: Can't open file for writing: bad: disk full", "old\n"},
      {"two names", "w >> a b", "!E77: Too many file names", "old\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    store = FakeFiles{};
    store.files = {{"f.txt", "one\n"}};
    if (r.before) store.files["log.txt"] = "old\n";
    store.writeErrors = {{"bad", Error("disk full")}};
    ASSERT_TRUE(e.Open("f.txt"));
    ASSERT_EQ(run("t."), "");
    ASSERT_EQ(run("$s/one/two/"), "");
    EXPECT_EQ(run(r.command), r.message);
    if (r.logAfter)
      EXPECT_EQ(store.files["log.txt"], r.logAfter);
    else
      EXPECT_FALSE(store.files.contains("log.txt"));
    EXPECT_EQ(store.files["f.txt"], "one\n");
    EXPECT_TRUE(e.Modified());
  }
  // Appending to the own file adds to it; the buffer is still not written,
  // and the file no longer matches what was read.
  store.files = {{"f.txt", "one\n"}};
  ASSERT_TRUE(e.Open("f.txt"));
  EXPECT_EQ(run("w >>"), "\"f.txt\" 1L, 4B appended");
  EXPECT_EQ(store.files["f.txt"], "one\none\n");
  EXPECT_EQ(run("set ro"), "");
  EXPECT_EQ(run("w >> %"), "!E45: 'readonly' option is set (add ! to override)");
  store.readOnly = {"other"};
  store.files["other"] = "x\n";
  EXPECT_EQ(run("w >> other"), "!E505: \"other\" is read-only (add ! to override)");
  EXPECT_EQ(store.files["other"], "x\n");
}

}  // namespace
}  // namespace pembit

// Write, edit and read through a file store in memory.
#include "ex_testing.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A file store whose writes can be made to fail, like a full disk.
class FailingFiles : public FakeFiles {
 public:
  // While this is set, every write fails with its text; when empty, writes go to the store in
  // memory.
  std::optional<std::string> failWrite;
  using FakeFiles::WriteFile;
  // The failure is returned before the base class sees the data, so the stored bytes stay as they
  // were. The using declaration above keeps the base's other overloads visible, which this
  // override would otherwise hide.
  WriteResult WriteFile(const std::string& name, ByteSource& data) override {
    if (failWrite) return {name, std::unexpected(Error(*failWrite))};
    return FakeFiles::WriteFile(name, data);
  }
};

class Files : public ExTest {
 protected:
  // The base constructor has already pointed the editor at its own file store, so the pointer is
  // replaced here. Tests in this class must look at store, because the inherited files is no
  // longer used.
  Files() { e.files = &store; }
  void open(const std::string& name, std::string bytes) {
    store.files[name] = std::move(bytes);
    // A failed assertion in a helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(e.Open(name));
  }
  FailingFiles store;
};

TEST_F(Files, WriteNeedsAName) {
  load({"a", "b"});
  // Copying the current line below itself is the shortest way to make the buffer count as changed;
  // most tests here begin with it.
  EXPECT_EQ(run("t."), "");
  EXPECT_EQ(run("w"), "!E32: No file name");
  EXPECT_TRUE(store.files.empty());
  EXPECT_EQ(run("w new.txt"), "\"new.txt\" 3L, 6B written");
  EXPECT_TRUE(e.ses.message.msgFile);
  EXPECT_FALSE(e.ses.message.err);
  // Writing a nameless buffer to a file gives the buffer that name.
  EXPECT_EQ(e.doc().name, "new.txt");
  EXPECT_FALSE(e.Modified());
  EXPECT_EQ(store.files["new.txt"], "a\na\nb\n");
}

// An invalid byte and a NUL must survive the trip from file to buffer and back. The string
// literals need their s suffix, or the text would end at the NUL.
TEST_F(Files, WriteKeepsTheBytes) {
  open("odd.txt", "dos\r\nbad \xff byte\r\nnul \0 here\r\nlast"s);
  EXPECT_EQ(e.doc().opt.fileFormat, "dos");
  // The lines hold 3, 10, 10 and 4 bytes, and four two-byte line ends make 35; with one-byte ends
  // it is 31.
  EXPECT_EQ(run("w"), "\"odd.txt\" [dos] 4L, 35B written");
  // The missing final line end is added; everything else comes back.
  EXPECT_EQ(store.files["odd.txt"], "dos\r\nbad \xff byte\r\nnul \0 here\r\nlast\r\n"s);
  EXPECT_EQ(run("set ff=unix"), "");
  // No text changed, but the file would now be written with other bytes, so the buffer counts as
  // changed.
  EXPECT_TRUE(e.Modified());
  EXPECT_EQ(run("w"), "\"odd.txt\" 4L, 31B written");
  EXPECT_EQ(store.files["odd.txt"], "dos\nbad \xff byte\nnul \0 here\nlast\n"s);
  EXPECT_FALSE(e.Modified());
}

TEST_F(Files, AFileChangedOnDiskIsNotOverwritten) {
  open("f.txt", "one\n");
  ASSERT_EQ(run("t."), "");
  store.files["f.txt"] = "someone else\n";
  EXPECT_EQ(run("w"), "!WARNING: The file has been changed since reading it (add ! to override)");
  EXPECT_EQ(store.files["f.txt"], "someone else\n");
  EXPECT_TRUE(e.Modified());
  // Only the time changed.
  store.infos["f.txt"] = FileInfo{13, std::chrono::sys_time<std::chrono::nanoseconds>(5s)};
  EXPECT_EQ(run("w"), "!WARNING: The file has been changed since reading it (add ! to override)");
  store.infos.clear();
  EXPECT_EQ(run("w!"), "\"f.txt\" 2L, 8B written");
  EXPECT_EQ(store.files["f.txt"], "one\none\n");
  ASSERT_EQ(run("t."), "");
  // The forced write also renewed what the buffer knows about the file, so a plain write passes
  // again.
  EXPECT_EQ(run("w"), "\"f.txt\" 3L, 12B written");
  // A file that has gone is written again without a question.
  store.files.erase("f.txt");
  ASSERT_EQ(run("t."), "");
  EXPECT_EQ(run("w"), "\"f.txt\" 4L, 16B written");
}

// The option guards the buffer's own file only: a copy under another name needs no force. The
// blank after "w!" is not taken as a name.
TEST_F(Files, ReadOnly) {
  open("f.txt", "one\n");
  ASSERT_EQ(run("set ro"), "");
  EXPECT_EQ(run("w"), "!E45: 'readonly' option is set (add ! to override)");
  EXPECT_EQ(run("w copy.txt"), "\"copy.txt\" 1L, 4B written");
  EXPECT_EQ(run("w! "), "\"f.txt\" 1L, 4B written");
}

TEST_F(Files, PartialWrites) {
  open("f.txt", "1\n2\n3\n4\n5\n");
  ASSERT_EQ(run("t."), "");
  EXPECT_EQ(run("2,3w part.txt"), "\"part.txt\" 2L, 4B written");
  EXPECT_EQ(store.files["part.txt"], "1\n2\n");
  EXPECT_EQ(e.doc().name, "f.txt");
  EXPECT_TRUE(e.Modified());
  // A range that covers every line is a full write: it needs no force and clears the changed
  // state.
  EXPECT_EQ(run("1,$w"), "\"f.txt\" 6L, 12B written");
  EXPECT_FALSE(e.Modified());
  // A part written over the buffer's own file needs "!"; afterwards the
  // buffer counts as changed even though no text changed, and the file no
  // longer matches what was read.
  EXPECT_EQ(run("1,2w"), "!E140: Use ! to write partial buffer");
  EXPECT_EQ(store.files["f.txt"], "1\n1\n2\n3\n4\n5\n");
  EXPECT_EQ(run("1,2w!"), "\"f.txt\" 2L, 4B written");
  EXPECT_EQ(store.files["f.txt"], "1\n1\n");
  EXPECT_TRUE(e.Modified());
  EXPECT_EQ(run("q"), "!E37: No write since last change (add ! to override)");
  EXPECT_EQ(run("w"), "!WARNING: The file has been changed since reading it (add ! to override)");
  // With no name, a partial write names the buffer.
  load({"x", "y"});
  // Loading new lines does not clear the name, so it is cleared by hand.
  e.doc().name.clear();
  EXPECT_EQ(run("t."), "");
  EXPECT_EQ(run("1w first.txt"), "\"first.txt\" 1L, 2B written");
  EXPECT_EQ(e.doc().name, "first.txt");
  // Only one of the three lines reached the file, so the buffer takes the name but still has
  // unsaved text.
  EXPECT_TRUE(e.Modified());
}

// The checks before a write, by the file each name leads to: the store tells
// files apart, so "./f.txt" is the buffer's own file.
TEST_F(Files, ChecksBeforeWriting) {
  struct Row {
    const char* what;
    const char* command;
    const char* message;
    const char* ownAfter;    // f.txt's bytes afterwards
    const char* otherAfter;  // other.txt's bytes afterwards
    bool changed;            // the buffer still counts as changed
    // Set when f.txt itself becomes read-only after it was opened.
    bool ownReadOnly = false;
  };
  // The text is "one" twice, 8 bytes, while f.txt holds 4 bytes until a write succeeds. The
  // changed state ends only where the whole text reaches the buffer's own file, by whatever name;
  // a full copy elsewhere leaves it set.
  const Row rows[] = {
      {"another existing file", "w other.txt", "!E13: File exists (add ! to override)", "one\n", "theirs\n",
       true},
      {"forced over it", "w! other.txt", "\"other.txt\" 2L, 8B written", "one\n", "one\none\n", true},
      {"a new file", "w new.txt", "\"new.txt\" 2L, 8B written", "one\n", "theirs\n", true},
      {"own file by another name", "w ./f.txt", "\"./f.txt\" 2L, 8B written", "one\none\n", "theirs\n",
       false},
      {"own file through a link", "w link", "\"link\" 2L, 8B written", "one\none\n", "theirs\n", false},
      {"part of the text over the own file", "1w ./f.txt", "!E140: Use ! to write partial buffer", "one\n",
       "theirs\n", true},
      {"a read-only other file", "w ro.txt", "!E505: \"ro.txt\" is read-only (add ! to override)", "one\n",
       "theirs\n", true},
      {"own file made read-only", "w", "!E505: \"f.txt\" is read-only (add ! to override)", "one\n",
       "theirs\n", true, true},
      {"forced over read-only", "w!", "\"f.txt\" 2L, 8B written", "one\none\n", "theirs\n", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The store is assigned in place, so the editor's pointer to it stays valid from row to row.
    store = FailingFiles{};
    store.files = {{"other.txt", "theirs\n"}, {"ro.txt", "locked\n"}};
    store.sameAs = {{"./f.txt", "f.txt"}, {"link", "f.txt"}};
    store.readOnly = {"ro.txt"};
    // Open loads the file even if the previous row left unsaved changes; the refusal belongs to
    // the edit command.
    open("f.txt", "one\n");
    if (r.ownReadOnly) store.readOnly.insert("f.txt");
    ASSERT_EQ(run("t."), "");
    EXPECT_EQ(run(r.command), r.message);
    EXPECT_EQ(store.files["f.txt"], r.ownAfter);
    EXPECT_EQ(store.files["other.txt"], r.otherAfter);
    EXPECT_EQ(e.Modified(), r.changed);
    // Writing under another name never renames a buffer that already has one, not even when that
    // name leads to its own file.
    EXPECT_EQ(e.doc().name, "f.txt");
  }
}

TEST_F(Files, AFailedWriteChangesNothing) {
  open("f.txt", "one\n");
  ASSERT_EQ(run("t."), "");
  const auto info = e.doc().diskInfo;
  store.failWrite = "No space left on device";
  EXPECT_EQ(run("w"), "!E212: Can't open file for writing: f.txt: No space left on device");
  EXPECT_EQ(store.files["f.txt"], "one\n");
  EXPECT_TRUE(e.Modified());
  // The record of the file on disk must not move on a failed write, as the file did not change
  // either.
  EXPECT_EQ(e.doc().diskInfo, info);
  e.doc().name.clear();
  EXPECT_EQ(run("w g.txt"), "!E212: Can't open file for writing: g.txt: No space left on device");
  // A nameless buffer takes the new name only once the write has succeeded.
  EXPECT_EQ(e.doc().name, "");
}

// The alternate name is the one the buffer had before the last change of file. Loading the same
// file again, with or without force, leaves it alone; otherwise "#" would come to mean the current
// file.
TEST_F(Files, EditAndTheAlternateName) {
  store.files["other"] = "other text\n";
  open("f.txt", "one\n");
  EXPECT_EQ(run("e #"), "!E23: No alternate file");
  ASSERT_EQ(run("t."), "");
  EXPECT_EQ(run("e other"), "!E37: No write since last change (add ! to override)");
  EXPECT_EQ(run("e!"), "\"f.txt\" 1L, 4B");
  EXPECT_EQ(text(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(e.ses.altName, "");
  EXPECT_EQ(run("e other"), "\"other\" 1L, 11B");
  EXPECT_EQ(e.ses.altName, "f.txt");
  // Going to the alternate file swaps the two names, so repeating the command goes back and forth.
  EXPECT_EQ(run("e #"), "\"f.txt\" 1L, 4B");
  EXPECT_EQ(e.doc().name, "f.txt");
  EXPECT_EQ(e.ses.altName, "other");
  EXPECT_EQ(run("e"), "\"f.txt\" 1L, 4B");
  EXPECT_EQ(e.ses.altName, "other");
  EXPECT_EQ(run("e new"), "\"new\" [New file]");
  EXPECT_EQ(e.ses.altName, "f.txt");
  e.doc().name.clear();
  EXPECT_EQ(run("e"), "!E32: No file name");
  // The alternate name changes before a load that fails.
  e.doc().name = "new";
  store.readErrors["locked"] = Error("permission denied");
  EXPECT_EQ(run("e locked"), "!open locked: permission denied");
  EXPECT_EQ(e.ses.altName, "new");
}

TEST_F(Files, Read) {
  store.files["ins"] = "x\n  y\n";
  store.files["empty"] = "";
  store.files["crlf"] = "c\r\nd\r\n";
  open("f.txt", "1\n2\n3\n");
  e.view.cur = {1, 0};
  EXPECT_EQ(run("r ins"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"1", "2", "x", "  y", "3"}));
  EXPECT_EQ(e.view.cur, (pos{2, 0}));
  // Address 0 puts the lines above the first one, which no other address can do.
  EXPECT_EQ(run("0r ins"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"x", "  y", "1", "2", "x", "  y", "3"}));
  EXPECT_EQ(run("$r crlf"), "");
  EXPECT_EQ(text(), (std::vector<std::string>{"x", "  y", "1", "2", "x", "  y", "3", "c", "d"}));
  // The line ends of the file read in are stripped and do not change the buffer's own format.
  EXPECT_EQ(e.doc().opt.fileFormat, "unix");
  EXPECT_EQ(e.view.cur, (pos{7, 0}));
  EXPECT_EQ(run("1r empty"), "");
  // An empty file still adds one empty line, which makes ten.
  EXPECT_EQ(text().size(), 10u);
  EXPECT_EQ(text()[1], "");
  EXPECT_EQ(run("r missing"), "!E484: Can't open file missing");
  // With no name the buffer's own file is read. It was never written here, so it brings its three
  // original lines and not the ten in the buffer.
  EXPECT_EQ(run("r"), "");
  EXPECT_EQ(text().size(), 13u);
  // One read, one undo step.
  EXPECT_EQ(run("u"), "");
  EXPECT_EQ(text().size(), 10u);
  e.doc().name.clear();
  EXPECT_EQ(run("r"), "!E32: No file name");
  // The escaped blank joins both words into one name; without the backslash they are two names,
  // which is an error.
  EXPECT_EQ(run("r 9\\ x"), "!E484: Can't open file 9 x");
  EXPECT_EQ(run("r 9 x"), "!E77: Too many file names");
}

}  // namespace
}  // namespace pembit

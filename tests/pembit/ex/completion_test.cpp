// Tab's candidates at «:», from the command and option tables and from a
// folder of the file store.
#include <filesystem>
#include <fstream>

#include "ex_testing.h"
#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Hands typed command lines to completeCommandLine and compares its whole answer, flattened to one
// string by offered, with the string in a table row. Commands and options are tried with the fake
// file store that ExTest sets up. CompleteFiles instead builds a real folder on disk and points
// the editor at an OSFiles, so reading a folder and escaping its names are tested together.
class Complete : public ExTest {
 protected:
  // The candidates, joined by blanks, and "@" and where the word starts.
  std::string offered(std::string_view line) {
    const Completion c = completeCommandLine(e, line);
    // An empty list gives just "none", so c.from is not compared for a line that offers nothing.
    if (c.candidates.empty()) return "none";
    std::string out;
    for (const std::string& s : c.candidates) out += (out.empty() ? "" : " ") + s;
    return out + " @" + std::to_string(c.from);
  }
};

TEST_F(Complete, CommandsAndOptions) {
  // The number after "@" counts from 0 over the whole line: in «/x y/,$no» the address fills 0 to
  // 6, so the name starts at 7. Whole lists are compared, so a new command or option changes each
  // row whose prefix it matches.
  struct Line {
    const char* line;
    std::string want;
  } cases[] = {
      {"", "Next abbreviate args copy delete display edit exit file global help join k list map mark move next "
           "nohlsearch number previous print quit read redo registers rewind set shell source substitute t "
           "unabbreviate undo unmap vglobal wnext wq write xit yank @0"},
      {"w", "wnext wq write @0"},
      {"wr", "write @0"},
      {":  wn", "wnext @3"},
      {"1,$s", "set shell source substitute @3"},
      {"'a,'bd", "delete display @5"},
      {"/x y/,$no", "nohlsearch @7"},
      {"zz", "none"},
      {"se ", "autoindent clipboard expandtab exrc fileformat flash ignorecase keptsize list number readonly remap "
              "shiftwidth syntax syntaxmax tabstop timeout timeoutlen wrap @3"},
      {"set ts=4 ti", "timeout timeoutlen @9"},
      {"set n", "number @4"},
      {"set no", "noautoindent noexpandtab noexrc noflash noignorecase nolist nonumber noreadonly noremap notimeout nowrap @4"},
      {"set nonu", "nonumber @4"},
      {"set ts=", "none"},
      {"help ta", "tabstop @5"},
      {"help wr", "wrap write @5"},
      {"d ", "none"},
      {"s/a/", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(offered(c.line), c.want) << c.line;
}

class CompleteFiles : public Complete {
 protected:
  CompleteFiles() {
    dir = fs::temp_directory_path() / ("pembit-complete-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir / "notes");
    fs::create_directories(dir / ".hidden");
    // An ofstream makes no folders, so "notes" has to exist before "notes/a.md" is opened.
    for (const char* f : {"notes.txt", "nothing", ".profile", "notes/a.md", "other"}) std::ofstream(dir / f) << "x";
#ifndef _WIN32
    std::ofstream(dir / "my file") << "x";
    std::ofstream(dir / "100%") << "x";
    fs::create_directory_symlink(dir / "notes", dir / "linked");
#endif
    e.files = &os;
    // The slash at the end lets the tables append a name directly.
    root = dir.generic_string() + "/";
  }
  ~CompleteFiles() override { fs::remove_all(dir); }
  fs::path dir;
  std::string root;
  OSFiles os;
};

TEST_F(CompleteFiles, NamesOfTheFolder) {
  // A candidate stands for the whole word, folder included, so "@" stays at the word's start.
  // Names are expected in byte order with a folder's slash counted: '.' is 0x2E and '/' is 0x2F,
  // which puts "notes.txt" before "notes/".
  struct Line {
    std::string line;
    std::string want;
  } cases[] = {
      {"e " + root + "no", root + "notes.txt " + root + "notes/ " + root + "nothing @2"},
      {"e " + root + "notes.", root + "notes.txt @2"},
      // A folder's names, then a name in it.
      {"e " + root + "notes/", root + "notes/a.md @2"},
      // Hidden files only when the word asks for them.
      {"e " + root + ".", root + ".hidden/ " + root + ".profile @2"},
      {"n a " + root + "oth", root + "other @4"},
      {"r " + root + "x", "none"},
      // A command's output is not a file.
      {"r !" + root + "no", "none"},
      // A typed wildcard is left for the command.
      {"e " + root + "no*", "none"},
#ifndef _WIN32
      {"e " + root + "l", root + "linked/ @2"},
      // Written as the word is read back.
      {"w " + root + "my", root + "my\\ file @2"},
      {"w " + root + "1", root + "100\\% @2"},
      {"w " + root + "my\\ f", root + "my\\ file @2"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(offered(c.line), c.want) << c.line;
}

TEST_F(CompleteFiles, InTheCurrentFolder) {
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(offered("e not"), "notes.txt notes/ nothing @2");
  EXPECT_EQ(offered("e "), std::string(
#ifndef _WIN32
                                "100\\% linked/ my\\ file "
#endif
                                "notes.txt notes/ nothing other @2"));
  // The current folder belongs to the whole process, so it is put back for later tests, and before
  // the destructor removes dir.
  fs::current_path(was);
}

}  // namespace
}  // namespace pembit

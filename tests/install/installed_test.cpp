// The program as installed: under its own names, outside the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

#include "e2e/harness.h"
#include "support/process.h"

namespace {

// Full paths below the install root, so the tests run the installed programs whatever PATH holds.
const std::string bin = std::string(INSTALL_ROOT) + "/usr/local/bin/";

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Installed, PrintsItsVersion) {
  auto o = testsupport::runProgram({bin + "pembit", "--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with("pembit ")) << o.out;
  EXPECT_EQ(o.err, "");
}

TEST(Installed, EditsAndWritesAFile) {
  e2e::Session s({"new.txt"}, 80, 24, {}, "", bin + "pembit");
  ASSERT_TRUE(s.waitFor([&] { return s.row(23).find("new.txt") != std::string::npos; })) << s.screen();
  // Escape ends insert mode before the command. The newline in the expected file was never typed:
  // the editor adds it on writing.
  s.type("ihello, installed\x1b:wq\r");
  EXPECT_EQ(s.waitExit(), 0);
  EXPECT_EQ(contents(s.dir() + "/new.txt"), "hello, installed\n");
}

TEST(Installed, ViewNameOpensReadOnly) {
  char tmpl[] = "/tmp/pembit-view-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/f.txt";
  std::ofstream(file) << "one\n";
  e2e::Session s({file}, 80, 24, {}, "", bin + "pembit-view");
  ASSERT_TRUE(s.waitFor([&] { return s.row(23).find("f.txt") != std::string::npos; })) << s.screen();
  s.type(":set ro?\r");
  ASSERT_TRUE(s.waitForRow(23, "  readonly")) << s.screen();
  // Deletes the only line and tries to write. Had the write gone through, the file would no longer
  // hold "one".
  s.type("dd:w\r");
  s.settle();
  // The deletion is still unsaved, so quitting needs the "!".
  s.type(":q!\r");
  EXPECT_EQ(s.waitExit(), 0);
  EXPECT_EQ(contents(file), "one\n");
  std::filesystem::remove_all(tmpl);
}

}  // namespace

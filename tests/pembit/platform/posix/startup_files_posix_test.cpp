// Start-up files through the POSIX store: only the user's own regular file
// that nobody else may write is read, and the refusal says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Each test works in its own new directory, which goes away with everything in it, links and pipes
// included.
class StartupFiles : public ::testing::Test {
 protected:
  StartupFiles() {
    char tmpl[] = "/tmp/pembit-startup-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~StartupFiles() override { fs::remove_all(dir); }
  std::string make(const std::string& name, mode_t mode, const std::string& text = "set ai\n") {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    // The mode is set after creation because the umask would take bits from it: 0664 under 022
    // would become 0644, and the group case would test nothing.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  // Folds both outcomes into one string; the "read: " prefix keeps a file's text from passing for
  // a refusal message.
  std::string refusal(const std::string& path) {
    auto got = files.ReadOwnFile(path);
    return got ? "read: " + std::string(got->view()) : got.error().message;
  }
  std::string dir;
  OSFiles files;
};

TEST_F(StartupFiles, OnlyTheUsersOwnFileThatNobodyElseMayWrite) {
  EXPECT_EQ(refusal(make("own", 0644)), "read: set ai\n");
  EXPECT_EQ(refusal(make("private", 0600)), "read: set ai\n");
  EXPECT_EQ(refusal(make("group", 0664)), "its group may write it");
  EXPECT_EQ(refusal(make("others", 0646)), "others may write it");
  // A link is followed: the file it leads to is the one looked at.
  fs::create_symlink(dir + "/own", dir + "/link");
  EXPECT_EQ(refusal(dir + "/link"), "read: set ai\n");
  fs::create_symlink(dir + "/group", dir + "/badlink");
  EXPECT_EQ(refusal(dir + "/badlink"), "its group may write it");
  fs::create_directory(dir + "/folder");
  EXPECT_EQ(refusal(dir + "/folder"), "it is not a regular file");
  // No one writes to this pipe, so a plain blocking open for reading would hang here; the refusal
  // has to come without such a wait.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(refusal(dir + "/pipe"), "it is not a regular file");
  auto missing = files.ReadOwnFile(dir + "/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
}

TEST_F(StartupFiles, AnotherUsersFileIsNotRead) {
  std::string path = "/etc/passwd";  // root's
  // Root owns /etc/passwd, so as root the test gives away a file of its own instead. Mode 0644
  // leaves the owner as the only ground for refusal.
  if (::geteuid() == 0) {
    path = make("theirs", 0644);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(refusal(path), "another user owns it");
}

TEST_F(StartupFiles, TheEnvironment) {
  ::setenv("PEMBIT_TEST_VARIABLE", "set ai|set sw=4", 1);
  EXPECT_EQ(files.Variable("PEMBIT_TEST_VARIABLE"), "set ai|set sw=4");
  ::setenv("PEMBIT_TEST_VARIABLE", "", 1);
  // A variable set to nothing is an empty string, distinct from the nullopt of an unset one.
  EXPECT_EQ(files.Variable("PEMBIT_TEST_VARIABLE"), "");
  ::unsetenv("PEMBIT_TEST_VARIABLE");
  EXPECT_EQ(files.Variable("PEMBIT_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace pembit

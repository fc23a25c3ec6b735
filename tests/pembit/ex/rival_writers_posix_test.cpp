// Two editors write one file at the same moment, each through its own name of
// a hard-linked file, so that both rewrite it in place: whatever the timing,
// the file ends with one of the two texts, whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ex_testing.h"
#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

std::string slurpFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lines enough that a write takes a while: 2 MB of one letter.
std::vector<Line> linesOf(char c) {
  std::vector<Line> out(20000, Line(fromUTF8(std::string(99, c))));
  return out;
}

class RivalWriters : public ExTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-rivals-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // An editor in a child: it reads `name`, takes the text of `letter`, says
  // it is ready, waits for the start and writes. Its exit status says whether
  // it wrote.
  pid_t rival(const std::string& name, char letter, int ready, int start, const std::string& how) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    OSFiles store;
    e.files = &store;
    if (!e.Open((root / name).string())) _exit(3);
    e.loadReset(linesOf(letter));
    if (::write(ready, "r", 1) != 1) _exit(5);
    char go;
    if (::read(start, &go, 1) != 1) _exit(4);
    const std::string said = run(how);
    _exit(said.ends_with("written") ? 0 : said.starts_with("!WARNING: The file has been changed") ? 1 : 2);
  }

  fs::path root;
};

TEST_F(RivalWriters, EachRoundEndsWithOneWholeText) {
  std::string a, b;
  for (const Line& l : linesOf('a')) a += toUTF8(l) + "\n";
  for (const Line& l : linesOf('b')) b += toUTF8(l) + "\n";
  for (int round = 0; round < 16; ++round) {
    // Forced, both write one after the other; plain, the second finds the
    // file changed since it read it.
    const bool forced = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + (forced ? " with !" : ""));
    fs::remove(root / "f");
    fs::remove(root / "g");
    std::ofstream(root / "f") << "old text\n";
    ASSERT_EQ(link((root / "f").c_str(), (root / "g").c_str()), 0);
    int start[2], ready[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t one = rival("f", 'a', ready[1], start[0], forced ? "w!" : "w");
    const pid_t two = rival("g", 'b', ready[1], start[0], forced ? "w!" : "w");
    close(start[0]);
    close(ready[1]);
    // Both must have read the old file before either writes, or the later
    // reader would take the earlier one's text as what it read.
    char got[2];
    ASSERT_EQ(::read(ready[0], got, 1), 1);
    ASSERT_EQ(::read(ready[0], got + 1, 1), 1);
    close(ready[0]);
    ASSERT_EQ(::write(start[1], "go", 2), 2);
    close(start[1]);
    int st1 = 0, st2 = 0;
    waitpid(one, &st1, 0);
    waitpid(two, &st2, 0);
    ASSERT_TRUE(WIFEXITED(st1) && WIFEXITED(st2));
    const int wrote = (WEXITSTATUS(st1) == 0) + (WEXITSTATUS(st2) == 0);
    EXPECT_EQ(wrote, forced ? 2 : 1) << WEXITSTATUS(st1) << " " << WEXITSTATUS(st2);
    const std::string now = slurpFile(root / "f");
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes, starting " << now.substr(0, 20);
    struct stat st {};
    ASSERT_EQ(stat((root / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
  }
}

}  // namespace
}  // namespace pembit

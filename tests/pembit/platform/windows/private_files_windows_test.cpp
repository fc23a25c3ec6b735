// The history file through the Windows store, run under wine or on Windows:
// under LOCALAPPDATA, written whole and moved into place, and two editors
// saving one after the other.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "pembit/core/editor.h"
#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Points LOCALAPPDATA at a scratch directory for each test, so that the history path the store
// works out falls inside it and the user's own history is not touched. SetUp must run before a
// test asks for the path, and TearDown puts the variable back before deleting the directory.
class PrivateFilesWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("pembit-history-" + std::to_string(::GetCurrentProcessId()));
    // Process ids are reused, so a directory of this name may remain from an earlier run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // If the variable is unset, saved stays empty, and _wputenv_s with an empty value removes the
    // variable again.
    if (const wchar_t* v = ::_wgetenv(L"LOCALAPPDATA")) saved = v;
    ::_wputenv_s(L"LOCALAPPDATA", dir.wstring().c_str());
  }
  void TearDown() override {
    ::_wputenv_s(L"LOCALAPPDATA", saved.c_str());
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::wstring saved;
  OSFiles files;
};

TEST_F(PrivateFilesWindows, UnderLocalAppData) {
  const auto path = files.HistoryPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(fs::u8path(*path)), dir / "pembit" / "history");
  ASSERT_TRUE(files.WritePrivateFile(*path, ":w\n"));
  // The second write must replace the first: ":q\n" is expected, not ":w\n:q\n".
  ASSERT_TRUE(files.WritePrivateFile(*path, ":q\n"));
  auto got = files.ReadPrivateFile(*path);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), ":q\n");
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pembit"), fs::directory_iterator()), 1);
  auto missing = files.ReadPrivateFile(*path + ".none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
}

TEST_F(PrivateFilesWindows, TwoEditorsLoseNeithersLines) {
  Editor a, b;
  a.files = &files;
  b.files = &files;
  ASSERT_TRUE(loadHistory(a));
  // Both load before either saves, so b has not seen "from a" when it writes; its save must keep
  // that line from the file.
  ASSERT_TRUE(loadHistory(b));
  a.ses.history.add(':', "from a");
  b.ses.history.add(':', "from b");
  ASSERT_TRUE(saveHistory(a));
  ASSERT_TRUE(saveHistory(b));
  Editor next;
  next.files = &files;
  ASSERT_TRUE(loadHistory(next));
  EXPECT_EQ(std::vector<std::string>(next.ses.history.lines(':').begin(), next.ses.history.lines(':').end()),
            (std::vector<std::string>{"from a", "from b"}));
}

}  // namespace
}  // namespace pembit

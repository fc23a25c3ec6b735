// The recovery store on Windows, run under wine or on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pembit/platform/recovery_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// The store works below a temporary root that the constructor makes and the destructor removes.
// The test's name is already known in the constructor, as the fixture is built for one running
// test.
class OSStoreWindows : public ::testing::Test {
 protected:
  OSStoreWindows() {
    root = fs::temp_directory_path() /
           ("pembit-recovery-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    dir = utf8(root);
    // Just the root exists at this point, so the first save has to create the three levels below
    // it. A set RecoveryDir also keeps the tests out of the user's own store.
    store.RecoveryDir = dir + "\\cache\\pembit\\recovery";
  }
  ~OSStoreWindows() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static std::string contents(const std::string& path) {
    // The path is UTF-8; a plain std::string would be read in the active code page.
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root;
  std::string dir;
  OSStore store;
};

// The system's CNG gives the digest OpenSSL gives on POSIX.
TEST(RecoveryNamesWindows, AreTheFirstHalfOfTheSha256OfTheAbsolutePath) {
  // The names are 32 hex digits, 16 of the digest's 32 bytes. The function hashes the bytes it is
  // given; making a name absolute is left to recoveryPath.
  EXPECT_EQ(recoveryBase("/home/u/a.txt"), "7f5d5e2be93fbb3727950301642c0561");
  EXPECT_EQ(recoveryBase("/tmp/\xc3\xbc x.txt"), "bcc57e2f207f1aca519d255ecf43dc8d");
  EXPECT_EQ(recoveryBase(""), "e3b0c44298fc1c149afbf4c8996fb924");
}

TEST_F(OSStoreWindows, SaveLoadListRemove) {
  const std::string a = dir + "\\a.txt", b = dir +
                                             "\\gr\xc3\xbc\xc3\x9f"
                                             "e.txt";
  auto none = store.RecoveryFiles();  // no directory yet
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(store.SaveRecovery(a, "one\r\ntwo\r\n", CopySlot::first));
  ASSERT_TRUE(store.SaveRecovery(b, "x\n", CopySlot::first));
  // A copy is a pair of files: .kqr holds the text, .path the name of the edited file, which can't
  // be had back from a hash.
  const std::string base = store.RecoveryDir + "\\" + recoveryBase(a);
  EXPECT_EQ(contents(base + ".kqr"), "one\r\ntwo\r\n");
  EXPECT_EQ(contents(base + ".path"), a);
  auto back = store.LoadRecovery(a, CopySlot::first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->view(), "one\r\ntwo\r\n");
  // Two files for each, no temporary file left.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::u8path(store.RecoveryDir)),
                          fs::directory_iterator()),
            4);
  auto list = store.RecoveryFiles();
  ASSERT_TRUE(list);
  std::vector<std::string> want{a, b};
  // The list comes in the order of the hashed names, not of the paths, so the expected paths are
  // sorted by the same key.
  std::ranges::sort(want, {}, [](const std::string& n) { return recoveryBase(n); });
  auto paths = [](const std::vector<OSStore::RecoveryFile>& l) {
    std::vector<std::string> out;
    for (const auto& f : l) out.push_back(f.path);
    return out;
  };
  EXPECT_EQ(paths(*list), want);

  // Without a stamp the removal takes whatever copy is stored.
  ASSERT_TRUE(store.RemoveRecovery(a, CopySlot::first, std::nullopt));
  EXPECT_TRUE(store.RemoveRecovery(a, CopySlot::first, std::nullopt)) << "a missing copy is no error";
  auto gone = store.LoadRecovery(a, CopySlot::first);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().notFound());
  list = store.RecoveryFiles();
  ASSERT_TRUE(list);
  EXPECT_EQ(paths(*list), std::vector<std::string>{b});

  // The stamp names one stored copy: a removal that names an older one
  // leaves the newer, another editor's since.
  auto one = store.SaveRecovery(b, "1\n", CopySlot::first);
  auto two = store.SaveRecovery(b, "2\n", CopySlot::first);
  ASSERT_TRUE(one);
  ASSERT_TRUE(two);
  // Both texts are two bytes long and the saves follow at once, so size and a coarse clock alone
  // might not tell them apart.
  EXPECT_NE(*one, *two);
  // A stamp that no longer fits is no error: the call succeeds and removes nothing.
  ASSERT_TRUE(store.RemoveRecovery(b, CopySlot::first, *one));
  EXPECT_EQ(store.LoadRecovery(b, CopySlot::first)->view(), "2\n");
  // Anything but a plain file in place of a copy is refused.
  const std::string c = dir + "\\c.txt";
  // A directory stands where the copy of c would be.
  fs::create_directories(fs::u8path(store.RecoveryDir + "\\" + recoveryBase(c) + ".kqr"));
  EXPECT_FALSE(store.LoadRecovery(c, CopySlot::first));
  EXPECT_FALSE(store.StatRecovery(c, CopySlot::first));
}

TEST_F(OSStoreWindows, TheNameIsTheAbsolutePath) {
  const fs::path old = fs::current_path();
  fs::current_path(root);
  // There is no directory sub, so the dots must be resolved in the text and not by looking at the
  // disk.
  auto relative = store.recoveryPath(".\\sub\\..\\b.txt");
  fs::current_path(old);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->absName, dir + "\\b.txt");
  EXPECT_EQ(relative->copy, store.RecoveryDir + "\\" + recoveryBase(dir + "\\b.txt") + ".kqr");
}

TEST(OSStoreWindowsDefault, TheDirectoryIsUnderLocalAppData) {
  const wchar_t* was = ::_wgetenv(L"LocalAppData");
  // The text is copied because the pointer from _wgetenv may not survive a change of the variable.
  const std::wstring old = was ? was : L"";
  // One store serves all cases, so the variable has to be read at each call and not when the store
  // is made.
  OSStore def;
  const struct {
    const wchar_t* value;
    std::string dir;  // empty: no directory
  } cases[] = {
      {L"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\pembit\\recovery"},
      {L"\\\\server\\share", "\\\\server\\share\\pembit\\recovery"},
      {L"relative", ""},
      {L"", ""},
  };
  // _wputenv_s removes the variable when the value is empty, so the last case stands for an unset
  // one too.
  for (const auto& c : cases) {
    ::_wputenv_s(L"LocalAppData", c.value);
    auto d = def.recoveryDir();
    // A relative value would make the place depend on the current directory; it gives no
    // directory, and recoveryPath fails with it.
    if (c.dir.empty()) {
      EXPECT_FALSE(d) << c.dir;
      EXPECT_FALSE(def.recoveryPath("a.txt"));
    } else {
      ASSERT_TRUE(d);
      EXPECT_EQ(*d, c.dir);
    }
  }
  ::_wputenv_s(L"LocalAppData", old.c_str());
}

}  // namespace
}  // namespace pembit

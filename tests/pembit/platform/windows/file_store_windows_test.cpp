// The Windows file store, run under wine or on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty directory of its own under the temporary path. The helpers turn names
// into UTF-8 for the store and read the results back through the standard library, so what the
// store wrote isn't checked with the store alone.
class OSFilesWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time apart, the test's name keeps the tests of one
    // process apart.
    dir = fs::temp_directory_path() /
          ("pembit-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would put stray files into
    // entries().
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // With an error code remove_all doesn't throw, so a file that can't be deleted doesn't fail a
    // test that passed.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // UTF-8, as the editor holds names.
  std::string path(const std::string& n) const {
    // u8path takes the bytes as UTF-8 whatever the active code page is. The copy by iterators
    // works whether u8string gives char or, from C++20 on, char8_t.
    const auto u8 = (dir / fs::u8path(n)).u8string();
    return std::string(u8.begin(), u8.end());
  }
  static std::string slurp(const fs::path& p) {
    // Text mode would turn CR LF into LF on Windows and hide a wrong line end. A file that can't
    // be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
      const auto u8 = e.path().filename().u8string();
      out.emplace_back(u8.begin(), u8.end());
    }
    // The order of a directory iterator is unspecified; sorted, the names can be compared with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
  OSFiles files;
};

TEST_F(OSFilesWindows, ReadMissingIsRecognisable) {
  // Windows has one error code for a missing file and another for a missing directory on the way
  // to it; both must count as not found.
  for (const std::string& name : {path("nope"), path("no-dir\\nope")}) {
    auto r = files.ReadFile(name);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().notFound()) << name;
    EXPECT_FALSE(r.error().message.empty());
    auto s = files.Stat(name);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().notFound()) << name;
  }
}

TEST_F(OSFilesWindows, WritesEveryByteAndLeavesNoTemporaryFile) {
  // The length is given because the zero byte would otherwise end the string after nine bytes.
  const std::string data("one\r\ntwo\n\0three\xff", 15);
  const auto w = files.WriteFile(path("a.txt"), data);
  ASSERT_TRUE(w.status) << w.status.error().message;
  EXPECT_EQ(w.name, path("a.txt"));
  EXPECT_EQ(slurp(dir / "a.txt"), data);
  auto r = files.ReadFile(path("a.txt"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->view(), data);
  // Replacing it: the new bytes, still one file.
  ASSERT_TRUE(files.WriteFile(path("a.txt"), "new").status);
  EXPECT_EQ(slurp(dir / "a.txt"), "new");
  // A temporary file or a backup left by either write would show up as a second entry.
  EXPECT_EQ(entries(), std::vector<std::string>{"a.txt"});
}

TEST_F(OSFilesWindows, NamesAreUtf8InTheEditorAndUtf16AtTheSystem) {
  // The literal is split after \x9f because a hex escape takes in as many hex digits as follow,
  // and the next letter, e, is one.
  const std::string name =
      "gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac.txt";  // grüße €.txt
  ASSERT_TRUE(files.WriteFile(path(name), "x").status);
  // The wide name goes to the system as UTF-16. Had the store passed its UTF-8 bytes through the
  // active code page, the file could stand under another name.
  EXPECT_TRUE(fs::exists(dir / L"gr\u00fc\u00dfe \u20ac.txt"));
  auto r = files.ReadFile(path(name));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->view(), "x");
  auto st = files.Stat(path(name));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Size, 1);
}

TEST_F(OSFilesWindows, RelativeNameIsWrittenInTheCurrentDirectory) {
  const fs::path old = fs::current_path();
  // The current directory belongs to the whole process, so it is put back right after the write,
  // before an assertion can leave the test.
  fs::current_path(dir);
  const auto w = files.WriteFile("rel.txt", "r");
  fs::current_path(old);
  ASSERT_TRUE(w.status);
  EXPECT_EQ(w.name, "rel.txt");
  EXPECT_EQ(slurp(dir / "rel.txt"), "r");
}

TEST_F(OSFilesWindows, DirectoryIsNotARegularFile) {
  fs::create_directory(dir / "sub");
  const auto w = files.WriteFile(path("sub"), "x");
  ASSERT_FALSE(w.status);
  EXPECT_EQ(w.status.error().message, path("sub") + " is not a regular file");
}

TEST_F(OSFilesWindows, MissingDirectoryFailsAndLeavesNothing) {
  // The write doesn't create the directories its name lacks.
  const auto w = files.WriteFile(path("no-dir\\a.txt"), "x");
  ASSERT_FALSE(w.status);
  EXPECT_TRUE(w.status.error().notFound());
  EXPECT_TRUE(entries().empty());
}

// Hard links stay one file (rewritten in place, no backup left), a forced
// write keeps the read-only attribute, a hidden file stays hidden, and two
// names of one file have one identity.
TEST_F(OSFilesWindows, ASaveKeepsLinksAttributesAndIdentity) {
  ASSERT_TRUE(files.WriteFile(path("a.txt"), "old").status);
  ASSERT_TRUE(::CreateHardLinkW((dir / "b.txt").c_str(), (dir / "a.txt").c_str(), nullptr));
  auto a = files.Identify(path("a.txt"));
  auto b = files.Identify(path("b.txt"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, b->id);
  EXPECT_TRUE(a->writable);
  ASSERT_TRUE(files.WriteFile(path("a.txt"), "new").status);
  // Read through the other name, the new bytes show that the write went into the existing file. A
  // new file renamed over a.txt would have left "old" in b.txt.
  EXPECT_EQ(slurp(dir / "b.txt"), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "b.txt"}));

  ASSERT_TRUE(files.WriteFile(path("ro.txt"), "old").status);
  ASSERT_TRUE(::SetFileAttributesW((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // The attribute makes Identify say "not writable", yet the WriteFile that follows succeeds: the
  // caller has to ask before it forces a write.
  EXPECT_FALSE(files.Identify(path("ro.txt"))->writable);
  ASSERT_TRUE(files.WriteFile(path("ro.txt"), "forced").status);
  EXPECT_EQ(slurp(dir / "ro.txt"), "forced");
  EXPECT_TRUE(::GetFileAttributesW((dir / "ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  ::SetFileAttributesW((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

  ASSERT_TRUE(files.WriteFile(path("h.txt"), "old").status);
  // CreateFileW with CREATE_ALWAYS refuses a hidden file unless the call asks for that attribute
  // too, so a plain rewrite of that kind would fail here.
  ASSERT_TRUE(::SetFileAttributesW((dir / "h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(files.WriteFile(path("h.txt"), "new").status);
  EXPECT_EQ(slurp(dir / "h.txt"), "new");
  EXPECT_TRUE(::GetFileAttributesW((dir / "h.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(files.Identify(path("none.txt")).error().notFound());
}

TEST_F(OSFilesWindows, StatReportsSizeAndATimeThatMoves) {
  ASSERT_TRUE(files.WriteFile(path("t.txt"), "12345").status);
  auto a = files.Stat(path("t.txt"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Size, 5);
  const auto now = std::chrono::system_clock::now();
  // Windows counts file times from 1601; a ModTime not brought to the system clock's epoch would
  // be centuries off.
  EXPECT_LT(std::chrono::abs(now - a->ModTime), std::chrono::minutes(5));
  // A later write is seen as a change.
  ::Sleep(20);
  ASSERT_TRUE(files.WriteFile(path("t.txt"), "123456").status);
  auto b = files.Stat(path("t.txt"));
  ASSERT_TRUE(b);
  EXPECT_NE(*a, *b);
}

// Another editor's lock keeps a write out for two seconds; then the write
// gives up, says why and leaves the file as it was.
TEST_F(OSFilesWindows, AWriteWaitsForTheLockAnotherHolds) {
  ASSERT_TRUE(files.WriteFile(path("f.txt"), "theirs").status);
  // The handle shares reading, writing and deleting, so the open file itself keeps nobody out and
  // what stops the write is the lock below.
  HANDLE held = ::CreateFileW((dir / "f.txt").wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  // The two halves make offset 0x7FFFFFFFFFFFFFFE, one byte far past the end of the text. Windows
  // allows a lock there, and since it covers no real data, slurp can still read the file while it
  // is held.
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  ASSERT_TRUE(::LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  const WriteResult w = files.WriteFile(path("f.txt"), "mine");
  ASSERT_FALSE(w.status);
  EXPECT_TRUE(refused(w.status.error(), WriteRefusal::busy)) << w.status.error().message;
  EXPECT_EQ(slurp(dir / "f.txt"), "theirs");
  ::CloseHandle(held);
  // Closing the handle gave the lock back, so the same write now goes through.
  EXPECT_TRUE(files.WriteFile(path("f.txt"), "mine").status);
  EXPECT_EQ(slurp(dir / "f.txt"), "mine");
}

// A write that expects no file refuses one that is there; one that expects
// the file as read refuses another.
TEST_F(OSFilesWindows, AWriteFindsWhatItExpectsOrChangesNothing) {
  ASSERT_TRUE(files.WriteFile(path("f.txt"), "there").status);
  // One source serves three writes; the two refused ones must leave it fit for the last.
  ViewSource mine("mine");
  const WriteResult absent = files.WriteChecked(path("f.txt"), mine, {WriteCheck::Expect::absent, {}, false});
  ASSERT_FALSE(absent.status);
  EXPECT_TRUE(refused(absent.status.error(), WriteRefusal::appeared));
  const WriteResult changed =
      files.WriteChecked(path("f.txt"), mine, {WriteCheck::Expect::asRead, FileInfo{99, {}, {}}, false});
  ASSERT_FALSE(changed.status);
  EXPECT_TRUE(refused(changed.status.error(), WriteRefusal::changed));
  EXPECT_EQ(slurp(dir / "f.txt"), "there");
  // A fresh Stat gives the state the next write expects, so that one is let through.
  const FileInfo now = files.Stat(path("f.txt")).value();
  EXPECT_TRUE(files.WriteChecked(path("f.txt"), mine, {WriteCheck::Expect::asRead, now, false}).status);
  EXPECT_EQ(slurp(dir / "f.txt"), "mine");
}

}  // namespace
}  // namespace pembit

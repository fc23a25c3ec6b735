// The Windows clipboard's steps over a clipboard in memory that checks the
// rules of the real one: open before use, blocks given back or handed over.
#include "pembit/platform/windows/win_clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pembit/platform/windows/clipboard_text.h"

namespace pembit {
namespace {

class FakeClipboardAPI : public clipboardAPI {
 public:
  // Failure knobs: how many opens fail first (-1: all), and single calls that fail.
  int openFailures = 0;
  bool failAlloc = false, failLock = false, failSet = false;

  std::vector<std::string> calls;
  int sleptMs = 0;
  bool isOpen = false;
  void* held = nullptr;  // the clipboard's text block, the system's

  // A block holding `units`, put on the clipboard as another program would.
  void hold(const std::u16string& units) {
    if (held) blocks_.erase(held);
    held = newBlock(units.size() * 2);
    std::memcpy(blocks_[held].data(), units.data(), units.size() * 2);
  }
  std::u16string heldUnits() {
    if (!held) return {};
    auto& bytes = blocks_[held];
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  }
  // Blocks neither freed nor the system's, and locks not given back.
  int leakedBlocks() const { return static_cast<int>(blocks_.size()) - (held ? 1 : 0); }
  int locks = 0;

  bool open() override {
    calls.push_back("open");
    if (openFailures != 0) {
      if (openFailures > 0) --openFailures;
      return false;
    }
    return isOpen = true;
  }
  void close() override {
    calls.push_back("close");
    isOpen = false;
  }
  bool empty() override {
    calls.push_back("empty");
    EXPECT_TRUE(isOpen);
    if (held) blocks_.erase(held);
    held = nullptr;
    return true;
  }
  void* text() override {
    EXPECT_TRUE(isOpen);
    return held;
  }
  bool setText(void* block) override {
    calls.push_back("set");
    EXPECT_TRUE(isOpen);
    EXPECT_EQ(held, nullptr) << "set without emptying first";
    if (failSet) return false;
    held = block;
    return true;
  }
  void* alloc(std::size_t bytes) override {
    calls.push_back("alloc");
    if (failAlloc) return nullptr;
    return newBlock(bytes);
  }
  void free(void* block) override {
    calls.push_back("free");
    EXPECT_NE(block, held);
    EXPECT_EQ(blocks_.erase(block), 1u);
  }
  void* lock(void* block) override {
    calls.push_back("lock");
    if (failLock) return nullptr;
    ++locks;
    return blocks_.at(block).data();
  }
  void unlock(void* /*block*/) override {
    calls.push_back("unlock");
    --locks;
  }
  std::size_t size(void* block) override { return blocks_.at(block).size(); }
  void sleep(int ms) override { sleptMs += ms; }

 private:
  void* newBlock(std::size_t bytes) {
    auto b = std::make_unique<char>();
    void* id = b.get();
    ids_.push_back(std::move(b));
    blocks_[id].assign(bytes, '\x55');
    return id;
  }
  std::vector<std::unique_ptr<char>> ids_;
  std::map<void*, std::vector<char>> blocks_;
};

using Calls = std::vector<std::string>;

// Every way out leaves the clipboard closed, no lock taken and no block behind.
void expectTidy(const FakeClipboardAPI& api) {
  EXPECT_FALSE(api.isOpen);
  EXPECT_EQ(api.locks, 0);
  EXPECT_EQ(api.leakedBlocks(), 0);
}

TEST(WinClipboard, SetPreparesTheBlockBeforeEmptyingAndGetReadsItBack) {
  FakeClipboardAPI api;
  api.hold(std::u16string(u"old\0", 4));
  winClipboard clip(api);
  ASSERT_TRUE(clip.Set("a\nb\xf0\x9f\x98\x80"));
  EXPECT_EQ(api.calls, (Calls{"alloc", "lock", "unlock", "open", "empty", "set", "close"}));
  EXPECT_EQ(api.heldUnits(), std::u16string(u"a\r\nb\xd83d\xde00\0", 7));
  expectTidy(api);

  api.calls.clear();
  auto got = clip.Get();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "a\r\nb\xf0\x9f\x98\x80");  // the CR stays: the registers take it away
  EXPECT_EQ(api.calls, (Calls{"open", "lock", "unlock", "close"}));
  expectTidy(api);
}

// The registers know their own text again through the CR LF line ends and
// the zero unit that ends the clipboard's text, and with them every byte.
TEST(WinClipboard, KnowsWhatItGivesBackForATextItWasGiven) {
  FakeClipboardAPI api;
  winClipboard clip(api);
  const std::string texts[] = {"line\n", "a\r\nb\rc\n", std::string("nul") + '\0' + "after\n",
                               "\x1b\f\x7f\u0085\uFFFD"};
  for (const std::string& text : texts) {
    ASSERT_TRUE(clip.Set(text));
    auto got = clip.Get();
    ASSERT_TRUE(got);
    EXPECT_TRUE(clip.Echoes(*got, text)) << text;
    EXPECT_FALSE(clip.Echoes(*got, "x" + text)) << text;
  }
  Message message;
  Registers regs(message);
  regs.clip = &clip;
  regs.setReg(0, "a\r\nb\n", false, true);
  regs.flushClipboard();
  const Registers::regValue v = regs.getReg(U'"');
  EXPECT_EQ(v.text, "a\r\nb\n");
  EXPECT_FALSE(v.linewise);
  // Longer than a read of the clipboard goes: the registers' own text whole.
  std::string longer;
  for (std::size_t i = 0; i < kClipboardUnitsMax + 5; ++i) longer += "\u20ac";
  longer += "\n";
  regs.setReg(0, longer, true, true);
  regs.flushClipboard();
  const Registers::regValue w = regs.getReg(U'"');
  EXPECT_TRUE(w.text == longer);
  EXPECT_TRUE(w.linewise);
  expectTidy(api);
}

TEST(WinClipboard, GetReadsNoTextAsEmptyAndStopsAtTheBlocksEnd) {
  FakeClipboardAPI api;
  winClipboard clip(api);
  EXPECT_EQ(clip.Get(), std::string());  // a clipboard without text, say a picture
  api.hold(u"abc");                      // no zero unit: read to the block's end only
  EXPECT_EQ(clip.Get(), std::string("abc"));
  api.hold(std::u16string(kClipboardUnitsMax + 10, u'z'));
  EXPECT_EQ(clip.Get()->size(), kClipboardUnitsMax);
  expectTidy(api);
}

TEST(WinClipboard, OpenTriesTenTimesTwentyMillisecondsApart) {
  {
    FakeClipboardAPI api;
    api.openFailures = 3;
    winClipboard clip(api);
    ASSERT_TRUE(clip.Set("x"));
    EXPECT_EQ(api.sleptMs, 60);
    expectTidy(api);
  }
  FakeClipboardAPI api;
  api.hold(std::u16string(u"kept\0", 5));
  api.openFailures = -1;
  winClipboard clip(api);
  for (int get = 0; get < 2; ++get) {
    api.calls.clear();
    api.sleptMs = 0;
    const Error e = get ? clip.Get().error() : clip.Set("new").error();
    EXPECT_EQ(e.message, "another program has the clipboard open");
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "open"), 10);
    EXPECT_EQ(api.sleptMs, 200);
    EXPECT_EQ(api.heldUnits(), std::u16string(u"kept\0", 5));  // the old contents stay
    expectTidy(api);
  }
}

TEST(WinClipboard, EveryFailureSaysWhatAndLeavesNothingBehind) {
  const struct {
    const char* name;
    bool FakeClipboardAPI::*knob;
    bool get;
    const char* message;
    bool oldKept;  // the clipboard's old text survives
    Calls calls;
  } cases[] = {
      {"alloc",
       &FakeClipboardAPI::failAlloc,
       false,
       "no memory for the clipboard",
       true,
       {"alloc"}},
      {"lock new",
       &FakeClipboardAPI::failLock,
       false,
       "can't write the clipboard",
       true,
       {"alloc", "lock", "free"}},
      {"set",
       &FakeClipboardAPI::failSet,
       false,
       "can't write the clipboard",
       false,
       {"alloc", "lock", "unlock", "open", "empty", "set", "free", "close"}},
      {"lock held",
       &FakeClipboardAPI::failLock,
       true,
       "can't read the clipboard",
       true,
       {"open", "lock", "close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipboardAPI api;
    api.hold(std::u16string(u"old\0", 4));
    api.calls.clear();
    api.*c.knob = true;
    winClipboard clip(api);
    const Error e = c.get ? clip.Get().error() : clip.Set("new").error();
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(api.calls, c.calls);
    EXPECT_EQ(api.heldUnits(), c.oldKept ? std::u16string(u"old\0", 4) : std::u16string());
    expectTidy(api);
  }
}

}  // namespace
}  // namespace pembit

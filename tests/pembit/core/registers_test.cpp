#include <gtest/gtest.h>

#include "pembit/core/editor.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

class Registers : public ::testing::Test {
 protected:
  std::unique_ptr<Editor> e = New(nullptr, nullptr, nullptr);
  FakeClipboard cb;
  void withClipboard() { e->ses.registers.clip = &cb; }
  std::string text(char32_t r) { return e->ses.registers.regs.contains(r) ? e->ses.registers.regs[r].text : "<unset>"; }
};

TEST_F(Registers, YankGoesToZeroUnnamedAndClipboard) {
  withClipboard();
  e->setReg(0, "line\n", true, true);
  EXPECT_EQ(text(U'0'), "line\n");
  EXPECT_EQ(text(U'"'), "line\n");
  e->ses.registers.flushClipboard();  // as the command loop does after each command
  EXPECT_EQ(cb.text, "line\n");
  auto v = e->getReg(U'"');
  EXPECT_EQ(v.text, "line\n");
  EXPECT_TRUE(v.linewise);
  EXPECT_TRUE(v.held);
}

TEST_F(Registers, DeletesShiftNumberedRegisters) {
  e->setReg(0, "word", false, false);
  EXPECT_EQ(text(U'-'), "word");
  EXPECT_EQ(text(U'1'), "<unset>");
  for (int i = 1; i <= 10; ++i) e->setReg(0, "d" + std::to_string(i) + "\n", true, false);
  EXPECT_EQ(text(U'1'), "d10\n");
  EXPECT_EQ(text(U'2'), "d9\n");
  EXPECT_EQ(text(U'9'), "d2\n");
  // A characterwise delete that spans a line break also goes to "1".
  e->setReg(0, "a\nb", false, false);
  EXPECT_EQ(text(U'1'), "a\nb");
  EXPECT_EQ(text(U'-'), "word");
}

TEST_F(Registers, NamedRegistersLeaveUnnamedAloneOnlyWithClipboard) {
  e->setReg(U'a', "x\n", true, true);
  EXPECT_EQ(text(U'"'), "x\n");  // no clipboard: unnamed follows
  withClipboard();
  e->setReg(U'b', "y\n", true, true);
  EXPECT_EQ(text(U'b'), "y\n");
  EXPECT_EQ(text(U'"'), "x\n");
  EXPECT_EQ(cb.sets, 0);
}

TEST_F(Registers, AppendMixesCharacterwiseAndLinewise) {
  e->setReg(U'a', "word", false, true);
  e->setReg(U'A', "line\n", true, true);
  EXPECT_EQ(text(U'a'), "word\nline\n");
  EXPECT_TRUE(e->ses.registers.regs[U'a'].linewise);
  e->setReg(U'A', "more", false, true);
  EXPECT_EQ(text(U'a'), "word\nline\nmore\n");
  EXPECT_EQ(text(U'"'), "word\nline\nmore\n");  // the appended whole, without a clipboard
  // Unknown names store like no name.
  e->setReg(U'_', "z", false, true);
  EXPECT_EQ(text(U'0'), "z");
}

TEST_F(Registers, ClipboardTextFromOtherPrograms) {
  withClipboard();
  e->setReg(0, "mine\n", true, true);
  e->ses.registers.flushClipboard();  // the command ends; then another program copies
  cb.text = "no line end";
  auto v = e->getReg(U'"');
  EXPECT_EQ(v.text, "no line end");
  EXPECT_FALSE(v.linewise);
  cb.text = "one\r\ntwo\x0c\r\n";
  v = e->getReg(U'+');
  EXPECT_EQ(v.text, "one\ntwo\n");
  EXPECT_TRUE(v.linewise);
  cb.text = "";
  v = e->getReg(U'*');
  EXPECT_EQ(v.text, "mine\n");
  EXPECT_TRUE(v.linewise);
}

// What the editor put on the clipboard comes back as it was, whatever the
// clipboard does to it on the way, as long as the clipboard still holds it.
TEST(OwnClipboardText, ComesBackExactlyWithItsFlag) {
  // Keeps CR LF line ends and stops at a zero character, as the Windows
  // clipboard does, and says so.
  struct Transforming : FakeClipboard {
    static std::string stored(std::string_view t) {
      std::string out;
      for (char c : t.substr(0, t.find('\0')))
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
      return out;
    }
    Status Set(const std::string& t) override { return FakeClipboard::Set(stored(t)); }
    bool Echoes(std::string_view got, std::string_view set) const override {
      return got == stored(set);
    }
  };
  const struct {
    const char* what;
    std::string text;
    bool linewise;
  } cases[] = {
      {"control characters and U+0085, U+FFFD",
       std::string("esc\x1b ff\f cr\r nul") + '\0' + "del\x7f nel\u0085 rep\uFFFD\n", true},
      {"characterwise, ending in a line feed", "a\nb\n", false},
      {"CR LF inside", "a\r\nb", false},
      {"an empty line", "\n", true},
      {"over 1 MiB", std::string(0x100001, 'x') + "\n", true},
  };
  FakeClipboard plain;
  Transforming transforming;
  for (FakeClipboard* cb : {&plain, static_cast<FakeClipboard*>(&transforming)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Message message;
      pembit::Registers regs(message);
      regs.clip = cb;
      regs.setReg(0, c.text, c.linewise, true);
      regs.flushClipboard();
      const auto v = regs.getReg(U'"');
      EXPECT_TRUE(v.text == c.text) << v.text.size();
      EXPECT_EQ(v.linewise, c.linewise);
      EXPECT_TRUE(v.held);
      // Once another program has copied, its text is cleaned.
      cb->text =
          "b\x1b"
          "c";
      EXPECT_EQ(regs.getReg(U'+').text, "bc");
      EXPECT_EQ(message.msg, "");
    }
  }
}

TEST_F(Registers, AFailedWriteLeavesTheClipboardToOtherPrograms) {
  withClipboard();
  e->setReg(0, "ours\n", true, true);
  e->ses.registers.flushClipboard();
  cb.failSet = "gone";
  cb.text = "ours\n";  // the same text, copied again by another program after a failed write
  e->setReg(0, "x\x1b", false, true);
  e->ses.registers.flushClipboard();
  const auto v = e->getReg(U'"');
  EXPECT_EQ(v.text, "ours\n");
  EXPECT_TRUE(v.linewise);
}

TEST_F(Registers, ClipboardEqualToUnnamedKeepsItsFlag) {
  withClipboard();
  e->setReg(0, "chars\n", false, false);  // characterwise text that ends in a line feed
  auto v = e->getReg(U'"');
  EXPECT_FALSE(v.linewise);
}

TEST_F(Registers, ClipboardFailureReportedOnce) {
  withClipboard();
  e->setReg(0, "kept", false, true);
  cb.failGet = "cannot open";
  auto v = e->getReg(U'"');
  EXPECT_EQ(v.text, "kept");
  EXPECT_EQ(e->ses.message.msg, "The computer's clipboard can't be used: cannot open");
  EXPECT_TRUE(e->ses.message.err);
  e->setMsg("");
  cb.failSet = "still broken";
  e->setReg(0, "again", false, true);
  EXPECT_EQ(e->ses.message.msg, "");
  EXPECT_EQ(text(U'"'), "again");
}

// One command that sets the unnamed register many times writes the clipboard
// once, with the last text; reading it back first writes what is pending.
TEST_F(Registers, TheClipboardIsWrittenOncePerCommand) {
  withClipboard();
  for (int i = 0; i < 100; ++i) e->setReg(0, "line " + std::to_string(i) + "\n", true, false);
  EXPECT_EQ(cb.sets, 0);
  EXPECT_EQ(e->getReg(U'"').text, "line 99\n");
  EXPECT_EQ(cb.sets, 1);
  e->setReg(0, "last\n", true, false);
  e->ses.registers.flushClipboard();
  e->ses.registers.flushClipboard();
  EXPECT_EQ(cb.sets, 2);
  EXPECT_EQ(cb.text, "last\n");
}

// The clipboard option: with "yank" only yanks and stores that name the
// clipboard reach it, and a put without a name takes the newest store; with
// "none" "+ and "* are registers like the others.
TEST_F(Registers, ClipboardOption) {
  withClipboard();
  auto put = [&] { return e->getReg(U'"').text; };
  auto flush = [&] { e->ses.registers.flushClipboard(); };

  e->ses.opt.clipboard = "yank";
  e->setReg(0, "yanked\n", true, true);
  flush();
  EXPECT_EQ(cb.text, "yanked\n");
  e->setReg(0, "x", false, false);  // «x»
  flush();
  EXPECT_EQ(cb.text, "yanked\n");  // the clipboard keeps what was yanked
  EXPECT_EQ(cb.sets, 1);
  EXPECT_EQ(text(U'-'), "x");
  EXPECT_EQ(put(), "x");                      // the newest store
  EXPECT_EQ(e->getReg(U'+').text, "yanked\n");  // the clipboard by name
  cb.text = "copied elsewhere";
  EXPECT_EQ(put(), "x");  // still the newest store of the editor
  e->setReg(U'a', "named\n", true, false);  // a named register is no store of the unnamed one
  EXPECT_EQ(put(), "x");
  e->setReg(0, "again\n", true, true);
  flush();
  EXPECT_EQ(put(), "again\n");
  cb.text = "copied elsewhere";
  EXPECT_EQ(put(), "copied elsewhere");  // after a yank: the clipboard, as with "all"
  e->setReg(U'+', "cut\n", true, false);  // «"+dd» reaches the clipboard
  flush();
  EXPECT_EQ(cb.text, "cut\n");
  EXPECT_EQ(put(), "cut\n");

  e->ses.opt.clipboard = "none";
  const int sets = cb.sets;
  e->setReg(0, "plain\n", true, true);
  e->setReg(U'+', "plus", false, true);
  e->setReg(U'*', "star", false, false);
  flush();
  EXPECT_EQ(cb.sets, sets);
  EXPECT_EQ(cb.text, "cut\n");
  EXPECT_EQ(e->getReg(U'+').text, "plus");
  EXPECT_EQ(e->getReg(U'*').text, "star");
  EXPECT_EQ(put(), "star");  // a store into "* is a store like another
  EXPECT_FALSE(e->ses.registers.clipboardReg().has_value());

  e->ses.opt.clipboard = "all";
  e->setReg(0, "x", false, false);
  flush();
  EXPECT_EQ(cb.text, "x");
}

TEST_F(Registers, HeldRule) {
  EXPECT_FALSE(e->getReg(U'q').held);
  e->setReg(U'q', "", false, true);
  EXPECT_FALSE(e->getReg(U'q').held);
  e->setReg(U'q', "", true, true);
  EXPECT_TRUE(e->getReg(U'Q').held);
}

TEST(CleanClipboard, Rules) {
  EXPECT_EQ(cleanClipboard("a\r\nb\rc\n"), "a\nb\nc\n");
  EXPECT_EQ(cleanClipboard("t\tx\x01\x7f\xc2\x85\xef\xbf\xbd\xff!"), "t\tx!");
  std::string big(0x100000 - 1, 'x');
  big += "\xe2\x82\xac tail";
  EXPECT_EQ(cleanClipboard(big).size(), 0x100000u - 1);
  std::string exact(0x100000, 'y');
  EXPECT_EQ(cleanClipboard(exact + "zz").size(), 0x100000u);
}

}  // namespace
}  // namespace pembit

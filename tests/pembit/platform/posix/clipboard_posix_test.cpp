// The session's clipboard through helper programs, faked by small scripts in
// a temporary folder, and the terminal's clipboard through the screen.
#include "pembit/platform/posix/clipboard_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "pembit/core/fake_screen.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process is gone once it is no longer there or only its exit status is.
bool gone(const std::string& pidText) {
  const std::string stat = readFile("/proc/" + std::to_string(std::stoi(pidText)) + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

class HelperClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-clip-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    bin = dir + "/bin";
    fs::create_directory(bin);
    store = dir + "/store";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes an executable script `name` into bin; `@` in the body stands for
  // the temporary folder.
  void fake(const std::string& name, std::string body) {
    for (std::size_t at; (at = body.find('@')) != std::string::npos;) body.replace(at, 1, dir);
    const std::string path = bin + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }
  // A clipboard kept in the file "store"; every call's arguments go to "args".
  void fakeStore(const std::string& name) {
    fake(name,
         "echo \"${0##*/} $*\" >> @/args\n"
         "case \"${0##*/} $*\" in\n"
         "  wl-paste*|*-o|*--output|*save-buffer*) exec cat @/store ;;\n"
         "  *) exec cat > @/store ;;\n"
         "esac\n");
  }
  envLookup env(std::map<std::string, std::string> vars) {
    vars.emplace("PATH", bin);
    return [vars = std::move(vars)](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  }
  std::unique_ptr<Clipboard> xclip() {
    return std::make_unique<helperClipboard>(chooseClipboard(env({{"DISPLAY", ":0"}})));
  }

  std::string dir, bin, store;
};

TEST_F(HelperClipboard, ChoiceFollowsTheSessionAndWhatIsInstalled) {
  const std::string all[] = {"wl-copy", "wl-paste", "xclip", "xsel", "tmux"};
  const std::map<std::string, std::string> desktop = {
      {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"TMUX", "/tmp/tmux-1/default,1,0"}};
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    std::vector<std::string> installed;
    std::vector<std::string> get, set;  // a leading "/" stands for the fake's path
  } cases[] = {
      {"wayland first", desktop, {all, all + 5}, {"/wl-paste", "--no-newline"}, {"/wl-copy"}},
      {"then X with xclip",
       desktop,
       {"xclip", "xsel", "tmux"},
       {"/xclip", "-selection", "clipboard", "-o"},
       {"/xclip", "-selection", "clipboard"}},
      {"or xsel",
       {{"DISPLAY", ":0"}},
       {"xsel"},
       {"/xsel", "--clipboard", "--output"},
       {"/xsel", "--clipboard", "--input"}},
      {"then tmux; an empty variable is no session",
       {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}, {"TMUX", "/tmp/tmux-1/default,1,0"}},
       {all, all + 5},
       {"/tmux", "save-buffer", "-"},
       {"/tmux", "load-buffer", "-"}},
      {"over SSH the terminal", {{"SSH_TTY", "/dev/pts/3"}}, {all, all + 5}, {}, {}},
      {"no session: the terminal", {}, {all, all + 5}, {}, {}},
      {"nothing installed: the first session's helper, to fail by name",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       {},
       {"wl-paste", "--no-newline"},
       {"wl-copy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bin);
    fs::create_directory(bin);
    for (const auto& p : c.installed) fake(p, "exit 0\n");
    auto expand = [&](std::vector<std::string> argv) {
      if (!argv.empty() && argv[0][0] == '/') argv[0] = bin + argv[0];
      return argv;
    };
    const clipboardChoice got = chooseClipboard(env(c.vars));
    EXPECT_EQ(got.get, expand(c.get));
    EXPECT_EQ(got.set, expand(c.set));
  }
}

// The primary selection, which a middle-click pastes: read by the session's
// reading helper where it has one, with the clipboard's time limit and size
// cap; where none can read it, nothing (the terminal pastes it itself).
TEST_F(HelperClipboard, ThePrimarySelectionIsReadWhereAHelperCan) {
  const struct {
    std::map<std::string, std::string> vars;
    const char* installed;
    std::vector<std::string> primary;
  } choices[] = {
      {{{"WAYLAND_DISPLAY", "wayland-0"}},
       "wl-paste wl-copy",
       {"/wl-paste", "--primary", "--no-newline"}},
      {{{"DISPLAY", ":0"}}, "xclip", {"/xclip", "-selection", "primary", "-o"}},
      {{{"DISPLAY", ":0"}}, "xsel", {"/xsel", "--primary", "--output"}},
      {{{"TMUX", "/tmp/tmux-1/default,1,0"}}, "tmux", {}},
      {{}, "", {}},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.installed);
    fs::remove_all(bin);
    fs::create_directory(bin);
    std::istringstream names(c.installed);
    for (std::string n; names >> n;) fake(n, "exit 0\n");
    std::vector<std::string> want = c.primary;
    if (!want.empty()) want[0] = bin + want[0];
    EXPECT_EQ(chooseClipboard(env(c.vars)).primary, want);
  }
  fs::remove_all(bin);
  fs::create_directory(bin);
  EXPECT_FALSE(xclip()->GetPrimary()) << "no helper installed";
  fake("xclip", "case \"$*\" in *primary*) printf 'selected text' ;; *) printf 'copied' ;; esac\n");
  auto got = xclip()->GetPrimary();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "selected text");
  fake("xclip", "head -c 3000000 /dev/zero | tr '\\0' a\n");
  got = xclip()->GetPrimary();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, std::string(helperClipboard::kReadMax, 'a'));
  fake("xclip", "echo 'Error: target STRING not available' >&2; exit 1\n");
  got = xclip()->GetPrimary();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "");
  fake("xclip", "exec sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  got = xclip()->GetPrimary();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(got->error().message, "xclip: no answer within 1000 ms");
  FakeScreen scr(10, 5);
  EXPECT_FALSE(terminalClipboard(scr).GetPrimary());
}

TEST_F(HelperClipboard, TextGoesEachWayUnchanged) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string texts[] = {"", "no line end", "one line\n", "two\n\n", "a\r\nb\r\n", everyByte};
  const struct {
    std::map<std::string, std::string> vars;
    std::vector<std::string> installed;
    std::string setArgs, getArgs;
  } helpers[] = {
      {{{"WAYLAND_DISPLAY", "wayland-0"}},
       {"wl-copy", "wl-paste"},
       "wl-copy ",
       "wl-paste --no-newline"},
      {{{"DISPLAY", ":0"}},
       {"xclip"},
       "xclip -selection clipboard",
       "xclip -selection clipboard -o"},
      {{{"DISPLAY", ":0"}}, {"xsel"}, "xsel --clipboard --input", "xsel --clipboard --output"},
      {{{"TMUX", "t"}}, {"tmux"}, "tmux load-buffer -", "tmux save-buffer -"},
  };
  for (const auto& h : helpers) {
    SCOPED_TRACE(h.setArgs);
    fs::remove_all(bin);
    fs::create_directory(bin);
    for (const auto& p : h.installed) fakeStore(p);
    helperClipboard clip(chooseClipboard(env(h.vars)));
    for (const std::string& text : texts) {
      fs::remove(dir + "/args");
      ASSERT_TRUE(clip.Set(text));
      EXPECT_EQ(readFile(store), text);
      std::ofstream(store, std::ios::binary) << text + "<";  // something else to read back
      auto got = clip.Get();
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, text + "<");
      EXPECT_EQ(readFile(dir + "/args"), h.setArgs + "\n" + h.getArgs + "\n");
    }
  }
}

TEST_F(HelperClipboard, RegistersTakeCrLfFromTheClipboard) {
  fakeStore("xclip");
  auto clip = xclip();
  Message message;
  Registers regs(message);
  regs.clip = clip.get();
  std::ofstream(store, std::ios::binary) << "a\r\nb\r\n";
  const Registers::regValue v = regs.getReg(U'"');
  EXPECT_EQ(v.text, "a\nb\n");
  EXPECT_TRUE(v.linewise);
  regs.setReg(0, "yanked\n", true, true);
  regs.flushClipboard();  // the command ends
  EXPECT_EQ(readFile(store), "yanked\n");
  EXPECT_EQ(message.msg, "");
}

TEST_F(HelperClipboard, MissingHelperIsReportedOnceAndRegistersKeepWorking) {
  auto clip = xclip();  // DISPLAY is set, but no xclip nor xsel is installed
  Message message;
  Registers regs(message);
  regs.clip = clip.get();
  regs.setReg(0, "kept\n", true, true);
  regs.flushClipboard();  // the command ends
  EXPECT_EQ(message.msg, "The computer's clipboard can't be used: xclip: not found");
  EXPECT_TRUE(message.err);
  message.set("later");
  const Registers::regValue v = regs.getReg(U'"');
  EXPECT_EQ(v.text, "kept\n");
  EXPECT_TRUE(v.linewise);
  EXPECT_TRUE(v.held);
  regs.setReg(0, "again", false, false);
  regs.flushClipboard();  // the command ends
  EXPECT_EQ(message.msg, "later");
  EXPECT_EQ(regs.getReg(U'p').text, "");
  EXPECT_EQ(regs.getReg(U'"').text, "again");
}

TEST_F(HelperClipboard, FailuresGiveTheHelpersWordAndAnEmptyClipboardIsNone) {
  const struct {
    const char* body;
    const char* error;  // null: reads as empty, without an error
  } cases[] = {
      {"echo \"Error: Can't open display: :0\" >&2; exit 1\n",
       "xclip: Error: Can't open display: :0"},
      {"exit 3\n", "xclip: exit status 3"},
      {"kill -TERM $$\n", "xclip: Terminated"},
      {"echo 'Error: target UTF8_STRING not available' >&2; exit 1\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fake("xclip", c.body);
    auto got = xclip()->Get();
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.error);
    } else {
      EXPECT_EQ(got, std::string());
    }
  }
  fake("xclip", "cat > /dev/null; echo 'never seen' >&2; exit 1\n");
  auto set = xclip()->Set("x");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message, "xclip: exit status 1");
}

TEST_F(HelperClipboard, HangingHelperIsKilledAtTheLimit) {
  // The helper and a child of it; neither reads its input nor ends.
  fake("xclip", "echo $$ > @/pid\nsleep 30 & echo $! > @/pid2\nwait\n");
  for (bool get : {true, false}) {
    SCOPED_TRACE(get ? "get" : "set");
    auto clip = xclip();
    const auto start = std::chrono::steady_clock::now();
    const Error e = get ? clip->Get().error() : clip->Set(std::string(1 << 20, 'x')).error();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e.message, "xclip: no answer within 1000 ms");
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(gone(readFile(dir + "/pid")));
    // The child may take a moment to be reaped by whoever adopted it.
    for (int i = 0; i < 100 && !gone(readFile(dir + "/pid2")); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone(readFile(dir + "/pid2")));
  }
}

TEST_F(HelperClipboard, TheClipboardOwnerAHelperLeavesKeepsRunning) {
  // As xclip and wl-copy do: the helper ends, a child of it serves the
  // clipboard from then on.
  fake("xclip", "cat > @/store\nsleep 30 & echo $! > @/pid2\n");
  ASSERT_TRUE(xclip()->Set("owned"));
  EXPECT_EQ(readFile(store), "owned");
  const std::string owner = readFile(dir + "/pid2");
  ASSERT_FALSE(gone(owner));
  ::kill(std::stoi(owner), SIGKILL);
}

TEST_F(HelperClipboard, HelpersHaveNoWayToTheTerminal) {
  // Where each standard descriptor leads, the session against the process,
  // and whether a terminal can be opened.
  fake("xclip",
       "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2)\n"
       "set -- $(cat /proc/$$/stat)\n"
       "if (: < /dev/tty) 2>/dev/null; then t=tty; else t=notty; fi\n"
       "printf '%s\\n' \"${a%%:*}\" \"${b%%:*}\" \"${c%%:*}\" $(( $1 == $6 )) $t > @/info\n"
       "cat > /dev/null\n");
  ASSERT_TRUE(xclip()->Set("x"));
  EXPECT_EQ(readFile(dir + "/info"), "pipe\n/dev/null\n/dev/null\n1\nnotty\n");
  ASSERT_TRUE(xclip()->Get());
  EXPECT_EQ(readFile(dir + "/info"), "/dev/null\npipe\npipe\n1\nnotty\n");
}

TEST_F(HelperClipboard, ALongClipboardIsReadNoFurtherThanTheRegistersKeep) {
  fake("xclip", "head -c 3000000 /dev/zero | tr '\\0' a\n");
  auto got = xclip()->Get();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, std::string(helperClipboard::kReadMax, 'a'));
}

// The editor's own text is read back as far as it goes, whatever its length,
// and the registers know it again: whole, every byte, with its flag.
TEST_F(HelperClipboard, TheEditorsOwnLongTextComesBackWhole) {
  fakeStore("xclip");
  auto clip = xclip();
  Message message;
  Registers regs(message);
  regs.clip = clip.get();
  std::string own(2'000'000, 'b');
  own += "\x1b\f\r";
  own += '\0';
  own += "\x7f\u0085\uFFFD\n";
  regs.setReg(0, own, true, true);
  regs.flushClipboard();  // the command ends
  const Registers::regValue v = regs.getReg(U'"');
  EXPECT_EQ(v.text.size(), own.size());
  EXPECT_TRUE(v.text == own);
  EXPECT_TRUE(v.linewise);
  EXPECT_EQ(message.msg, "");
  // Another program's text of that length is cut as before.
  std::ofstream(store, std::ios::binary) << std::string(3'000'000, 'c');
  EXPECT_EQ(regs.getReg(U'"').text.size(), std::size_t{0x100000});
}

// A screen that keeps what it is asked to put on the terminal's clipboard.
class ClipboardScreen : public FakeScreen {
 public:
  ClipboardScreen() : FakeScreen(20, 4) {}
  corvane::screen::Status SetClipboard(std::string_view text) override {
    if (refuse) return corvane::screen::failed("the text is too long for the terminal's clipboard");
    sent.emplace_back(text);
    return {};
  }
  std::vector<std::string> sent;
  bool refuse = false;
};

TEST(TerminalClipboard, WritesThroughTheScreenAndReadsAsNothingCopied) {
  ClipboardScreen screen;
  // Over SSH, with no desktop session: the terminal's clipboard.
  auto clip = systemClipboard(screen, [](const char* name) -> const char* {
    return std::string_view(name) == "SSH_TTY" ? "/dev/pts/1" : nullptr;
  });
  Message message;
  Registers regs(message);
  regs.clip = clip.get();
  regs.setReg(0, "line\n", true, true);
  regs.flushClipboard();  // the command ends
  EXPECT_EQ(screen.sent, std::vector<std::string>{"line\n"});
  EXPECT_EQ(message.msg, "");
  // Nothing to read is no failure: a put quietly takes the register.
  auto got = clip->Get();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "");
  const Registers::regValue v = regs.getReg(U'"');
  EXPECT_EQ(v.text, "line\n");
  EXPECT_TRUE(v.linewise);
  EXPECT_EQ(message.msg, "");
  screen.refuse = true;
  auto st = clip->Set(std::string(100'000, 'x'));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "the text is too long for the terminal's clipboard");
}

}  // namespace
}  // namespace pembit

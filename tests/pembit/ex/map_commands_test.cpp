// Maps, abbreviations and macros, typed through the real command loop with
// the vi and ex commands: each case runs its ex lines, then its keys, and
// compares the text, the cursor and the message. "{Wait}" in the keys lets
// 1.5 s pass on the test's clock before the next key comes.
#include <gtest/gtest.h>

#include <optional>

#include "pembit/core/fake_screen.h"
#include "pembit/core/key_names.h"
#include "pembit/ex/ex.h"
#include "pembit/storage/fake_store.h"
#include "pembit/text/testing.h"
#include "pembit/vi/keys_case.h"
#include "pembit/vi/vi_commands.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;
using corvane::screen::Event;

// A pause in the input: KeyNone with the milliseconds in X.
bool isPause(const Event& ev) {
  // The Resize test keeps a resize event that carries no key from being taken for a pause and
  // dropped.
  return ev.key == corvane::screen::KeyNone && !ev.Resize;
}

// Keys come at once, but for the pauses, which a timed wait sees pass on
// the clock; an untimed wait lets them pass at once.
class TimedScreen : public FakeScreen {
 public:
  // Ten rows make row 9 the last one, which is where RecordingShowsAndStores looks for its
  // message. The clock is held by reference and has to outlive the screen.
  explicit TimedScreen(FakeClock& c) : FakeScreen(40, 10), clock_(c) {}
  corvane::screen::Result<Event> PollEvent() override {
    // A loop, because "{Wait}{Wait}" queues two pauses in a row. Each still moves the clock,
    // though nobody is timing this wait.
    while (!input.empty() && isPause(input.front())) {
      clock_.t += std::chrono::milliseconds(input.front().X);
      input.pop_front();
    }
    return FakeScreen::PollEvent();
  }
  corvane::screen::Result<std::optional<Event>> PollEventFor(std::chrono::milliseconds limit) override {
    // With no input left the whole limit passes and the wait ends as a timeout, not as an end of
    // input; that error is left to PollEvent.
    if (input.empty()) {
      clock_.t += limit;
      return std::optional<Event>();
    }
    if (isPause(input.front())) {
      // A reference into the queue, so what is left of a long pause stays there for the next wait.
      // With a limit of 1000 a pause of 1500 times out, moves the clock by 1000 and leaves 500.
      // With a limit of 3000 it is used up whole, the clock moves by 1500 and the next key is
      // returned. A pause exactly as long as the limit also lets the key through.
      int& left = input.front().X;
      if (left > limit.count()) {
        left -= static_cast<int>(limit.count());
        clock_.t += limit;
        return std::optional<Event>();
      }
      clock_.t += std::chrono::milliseconds(left);
      input.pop_front();
    }
    auto ev = PollEvent();
    if (!ev) return std::unexpected(ev.error());
    return std::optional<Event>(*ev);
  }
  // A pause at the front hides the keys behind it, since they have not been typed yet. The
  // emptiness test comes first because front() needs an element.
  bool Pending() override { return typeAhead && !input.empty() && !isPause(input.front()); }

 private:
  FakeClock& clock_;
};

// A whole editor on fakes, one for each case. The editor holds pointers to the members beside it,
// so a Typist must stay where it was built and not be copied or moved.
struct Typist {
  Typist() : scr(clock) {
    e.scr = &scr;
    e.cmds = &cmds;
    e.clock = &clock;
  }
  void load(const std::vector<std::string>& text, pos at = {}) {
    std::vector<Line> ls;
    for (const auto& t : text) ls.emplace_back(fromUTF8(t));
    e.loadReset(ls);
    e.view.cur = at;
  }
  // As start-up runs them, but without the key watch, whose reader would
  // take the keys typed next without the test's clock.
  void ex(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      Output out;
      const Status st = exLine(e, l, out, false);
      // The message is built only when the check fails, so error() is not called on a good status.
      // A failing line is reported and the lines after it still run.
      EXPECT_TRUE(st) << l << ": " << st.error().message;
    }
  }
  // Queues the keys and runs the editor until they are used up. "Q{Wait}Q" becomes Q, a pause and
  // Q: the marker is found at 1, and the search goes on at 1 + 6 = 7. Without a further marker,
  // wait is npos and substr cuts the oversized count down to the rest of the string.
  void type(std::u32string_view keys) {
    for (std::size_t at = 0;;) {
      const std::size_t wait = keys.find(U"{Wait}", at);
      for (const Event& ev : vi::testing::eventsFor(keys.substr(at, wait - at))) scr.input.push_back(ev);
      if (wait == std::u32string_view::npos) break;
      Event pause;
      // Only X is set: isPause relies on a fresh Event having KeyNone and no Resize.
      pause.X = 1500;
      scr.input.push_back(pause);
      at = wait + 6;
    }
    const Status st = e.Run();
    // Running out of input is the one expected way for Run() to end, so success is a failure here,
    // and so is another error. State such as a recording in progress survives, and a test may call
    // type() again. A failed ASSERT leaves this function only; the caller goes on to its own
    // checks.
    ASSERT_FALSE(st);
    ASSERT_TRUE(st.error().endOfInput) << st.error().message;
  }
  std::vector<std::string> text() const { return textOf(e.lines()); }

  // The order of these members matters. The clock comes before the screen that refers to it, and
  // vi before cmds, which takes its address. The editor comes last, so it is destroyed first,
  // while what it points to still exists.
  FakeClock clock;
  TimedScreen scr;
  vi::ViCommands vi;
  ExCommands cmds{&vi};
  Editor e;
};

struct Case {
  const char* name;
  std::vector<std::string> ex;  // run first, as start-up lines are
  std::vector<std::string> start;
  std::u32string keys;
  std::vector<std::string> want;
  // Left out, the cursor is not compared. An omitted msg is different: it stands for an empty
  // message, and that is checked.
  std::optional<pos> cur = std::nullopt;
  std::string msg = "";
};

void run(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Typist for each case, so that maps, registers and options of one cannot reach the
    // next.
    Typist t;
    t.load(c.start);
    t.ex(c.ex);
    t.type(c.keys);
    EXPECT_EQ(t.text(), c.want);
    if (c.cur) {
      EXPECT_EQ(t.e.view.cur, *c.cur);
    }
    EXPECT_EQ(t.e.ses.message.msg, c.msg);
  }
}

// Covers when a typed key is looked up (not as the argument of f, r or a register name, and not
// inside a paste), how long a lhs that begins a longer one is held back, and how expansion ends
// when it would go on for ever.
TEST(Maps, TypedKeysBecomeTheirMaps) {
  // In "map x xx" the first x of the rhs equals the lhs and runs as it is, deleting one character;
  // the second is mapped again. After 1000 rounds the limit stops it, so 1500 characters become
  // 500. In the loop of a and b neither key ever runs, so the text stays whole. "3Q" with Q mapped
  // to x acts as 3x and turns "abcde" into "de".
  const Case cases[] = {
      {"a named key", {"map <C-x> dd"}, {"a", "b"}, U"{^x}", {"b"}},
      {"names in the rhs", {"map Q A<Space><lt><Bar><Esc>"}, {"a"}, U"Q", {"a <|"}},
      {"the rhs keeps | and blanks", {"map Q A|x |<Esc>"}, {"a"}, U"Q", {"a|x |"}},
      {"a count before the map", {"map Q x"}, {"abcde"}, U"3Q", {"de"}},
      {"remapped", {"map Q W", "map W x"}, {"ab cd"}, U"Q", {"b cd"}},
      {"not remapped with noremap", {"set noremap", "map Q W", "map W x"}, {"ab cd"}, U"Q", {"ab cd"}, pos{0, 3}},
      {"a rhs that begins with its lhs", {"map j jx"}, {"ab", "cd"}, U"j", {"ab", "d"}},
      {"a loop stops", {"map a b", "map b a"}, {"ab"}, U"a", {"ab"}, pos{0, 0}, "E223: recursive mapping"},
      {"keys typed after a loop still run", {"map a b", "map b a"}, {"ab"}, U"ax", {"b"}},
      {"a rhs that grows stops at the limit", {"map x xx"}, {std::string(1500, 'y')}, U"x",
       {std::string(500, 'y')}, std::nullopt, "E223: recursive mapping"},
      {"unmapped", {"map Q x", "unmap Q"}, {"ab"}, U"Qx", {"b"}},
      {"a character a command takes is not mapped", {"map x dd"}, {"abxc", "two"}, U"fxrx", {"abxc", "two"}, pos{0, 2}},
      {"a register name is not mapped", {"map a dd"}, {"one", "two"}, U"\"ayy\"ap", {"one", "one", "two"}},
      {"insert mode", {"map! jj <Esc>"}, {""}, U"ifoojjx", {"fo"}},
      {"the prompt", {"map! ;d delete"}, {"a", "b"}, U":1;d{Enter}", {"b"}},
      {"normal maps stay out of insert mode", {"map x dd"}, {""}, U"ix{Esc}", {"x"}},
      {"a paste is never mapped", {"map! ab XY", "map p dd"}, {"", "z"}, U"i{Paste}ab{/Paste}{Esc}{Paste}p{/Paste}",
       {"abp", "z"}},
      // A lhs that begins a longer one waits for the next key.
      {"the longer map", {"map Q x", "map QQ dd"}, {"ab", "c"}, U"QQ", {"c"}},
      {"the shorter map once another key comes", {"map Q x", "map QQ dd"}, {"abc"}, U"Qx", {"c"}},
      {"a prefix of a map that is no map", {"map gx dd"}, {"a", "b", "c"}, U"Ggg", {"a", "b", "c"}, pos{0, 0}},
      {"a paste ends the wait for a longer map", {"map Q x", "map QQ dd"}, {"abc"}, U"Q{Paste}Q{/Paste}", {"bQc"}},
      {"the shorter map after the timeout", {"map Q x", "map QQ dd"}, {"abc", "d"}, U"Q{Wait}Q{Wait}", {"c", "d"}},
      {"a longer timeoutlen", {"set tm=3000", "map Q x", "map QQ dd"}, {"abc", "d"}, U"Q{Wait}Q", {"d"}},
      {"no timeout waits for the key", {"set notimeout", "map Q x", "map QQ dd"}, {"abc", "d"}, U"Q{Wait}{Wait}Q",
       {"d"}},
      {"no timeout, no key: nothing runs", {"set notimeout", "map Q x", "map QQ dd"}, {"abc"}, U"Q{Wait}", {"abc"}},
      // What a mapped command did is what "." repeats and "u" takes back.
      {"dot after a map", {"map Q dw"}, {"one two three"}, U"Q.", {"three"}},
      {"dot after an insert by a map", {"map Q Ax<Esc>"}, {"a", "b"}, U"Qj.", {"ax", "bx"}},
      {"undo takes back one command of the map", {"map Q ddjdd"}, {"1", "2", "3", "4"}, U"Qu", {"2", "3", "4"}},
      {"undo twice takes back both", {"map Q ddjdd"}, {"1", "2", "3", "4"}, U"Quu", {"1", "2", "3", "4"}},
      {"a failing motion stops the map", {"map Q jx"}, {"ab", "cd"}, U"jQ", {"ab", "cd"}},
  };
  run(cases);
}

TEST(Maps, Abbreviations) {
  // The word is replaced once a character that cannot belong to it, Enter or Escape ends it, and
  // that character is still typed after the rhs. "xteh" and "tehx" stay because the whole word has
  // to match, while in "(teh)" the parenthesis is not part of the word.
  const Case cases[] = {
      {"at a word's end", {"ab teh the"}, {""}, U"ia teh b{Esc}", {"a the b"}},
      {"before Escape", {"ab teh the"}, {""}, U"iteh{Esc}", {"the"}},
      {"before Enter", {"ab teh the"}, {""}, U"iteh{Enter}x{Esc}", {"the", "x"}},
      {"before punctuation", {"ab teh the"}, {""}, U"iteh.{Esc}", {"the."}},
      {"not inside a longer word", {"ab teh the"}, {""}, U"ixteh tehx {Esc}", {"xteh tehx "}},
      {"after punctuation", {"ab teh the"}, {""}, U"i(teh){Esc}", {"(the)"}},
      {"a rhs of names", {"ab sig Yours,<CR>me"}, {""}, U"isig{Esc}", {"Yours,", "me"}},
      {"a count repeats the expansion", {"ab teh the"}, {""}, U"3iteh {Esc}", {"the the the "}},
      {"dot types it again", {"ab teh the"}, {""}, U"Ateh {Esc}.", {"the the "}},
      {"removed", {"ab teh the", "unab teh"}, {""}, U"iteh {Esc}", {"teh "}},
      {"a paste is not expanded", {"ab teh the"}, {""}, U"i{Paste}teh {/Paste}{Esc}", {"teh "}},
  };
  run(cases);
}

TEST(Maps, Macros) {
  const Case cases[] = {
      {"record and run", {}, {"abcd"}, U"qaxq@a", {"cd"}},
      {"a count", {}, {"abcdef"}, U"qaxq3@a", {"ef"}},
      {"@@ runs the last again", {}, {"abcde"}, U"qaxq@a@@", {"de"}},
      {"uppercase appends", {}, {"ab", "cd", "ef"}, U"qaxqqAjq@a", {"b", "d", "ef"}, pos{2, 0}},
      {"the keys typed, not what maps made of them", {"map Q x"}, {"abc"}, U"qaQq:map Q dd{Enter}@a", {""}},
      {"an error stops it", {}, {"ab", "cd", "ef", "gh"}, U"qajxq5@a", {"ab", "d", "f", "h"}},
      {"undo takes back one command", {}, {"abcde"}, U"qaxxq@au", {"de"}},
      {"a paste is no register name for q", {}, {"ab"}, U"q{Paste}a{/Paste}xq", {"b"}},
      {"a paste is no register name for @", {}, {"ab"}, U"qaxq@{Paste}a{/Paste}", {"b"}},
      {"nothing in the register", {}, {"a"}, U"@b", {"a"}, std::nullopt, "E353: Nothing in register b"},
      {"no macro run yet", {}, {"a"}, U"@@", {"a"}, std::nullopt, "E748: No previously used register"},
      {"a yanked line runs, its line end too", {}, {"x", "abc", "def"}, U"\"ayyj@a", {"x", "bc", "def"}, pos{2, 0}},
  };
  run(cases);
}

// Registers filled by hand, run with «@».
TEST(Maps, MacrosOfGivenKeys) {
  // Unlike Case, it has no cursor, and the message is given in every row.
  struct RegCase {
    const char* name;
    std::string reg;
    std::vector<std::string> start;
    std::u32string keys;
    std::vector<std::string> want;
    std::string msg;
  };
  // "\r" ends an ex line as Enter does. In the failing case :2d leaves two lines, so :9 is out of
  // range and the x behind it must not run.
  const RegCase cases[] = {
      {"ex lines", ":2d\r:1s/a/A/\r", {"a", "b", "c"}, U"@a", {"A", "c"}, ""},
      {"a failing ex line stops it", ":2d\r:9\rx", {"a", "b", "c"}, U"@a", {"a", "c"}, "E16: Invalid range"},
      {"special keys", "A1\xef\x9e\x88\xef\x9e\x88" "2\x1b", {"ab"}, U"@a", {"a2b1"}, ""},
      {"a map in the keys", "Q", {"ab"}, U":map Q x{Enter}@a", {"b"}, ""},
      // The key after the output is the macro's, and runs as the next command.
      {"the keys answer the pager", ":%p\rx", {"a", "b", "c"}, U"@a", {"a", "b", ""}, ""},
  };
  for (const RegCase& c : cases) {
    SCOPED_TRACE(c.name);
    Typist t;
    t.load(c.start);
    // Set directly, not recorded, so the keys have not already acted on the text when "@a" runs
    // them.
    t.e.ses.registers.regs[U'a'] = reg{c.reg, false};
    t.type(c.keys);
    EXPECT_EQ(t.text(), c.want);
    EXPECT_EQ(t.e.ses.message.msg, c.msg);
  }
}

TEST(Maps, MacroThatRunsItselfStops) {
  Typist t;
  t.load({std::string(1500, 'y')});
  // Each run deletes one character and then calls the register again: 1000 deletions before the
  // limit leave 500 of the 1500.
  t.e.ses.registers.regs[U'a'] = reg{"x@a", false};
  t.type(U"@a");
  EXPECT_EQ(t.text(), std::vector<std::string>{std::string(500, 'y')});
  EXPECT_EQ(t.e.ses.message.msg, "E169: Command too recursive");
  // What remained of the macro has to be dropped with the error, or it would run ahead of the next
  // key typed.
  EXPECT_TRUE(t.e.ses.input.pending.empty());
}

TEST(Maps, CtrlCStopsAMacroAtOnce) {
  Typist t;
  t.load({"abcdef"});
  t.e.ses.registers.regs[U'a'] = reg{"x", false};
  t.scr.typeAhead = true;  // the Ctrl-C is there while the macro runs
  // Five runs would leave "f". The interrupt comes before the first of them takes effect, so one
  // character goes, by the last x.
  t.type(U"5@a{^c}x");
  EXPECT_EQ(t.text(), std::vector<std::string>{"bcdef"});  // only the x typed after it
  EXPECT_TRUE(t.e.ses.input.pending.empty());

  Typist m;  // and a map's expansion the same way
  m.load({"abcdef"});
  m.ex({"map Q xxxx"});
  m.scr.typeAhead = true;
  m.type(U"Q{^c}");
  EXPECT_EQ(m.text(), std::vector<std::string>{"abcdef"});
  EXPECT_EQ(m.e.ses.message.msg, "Interrupted");
}

TEST(Maps, RecordingShowsAndStores) {
  Typist t;
  t.load({"abc"});
  // The input ends while the recording is still on, which lets the test see the message and the
  // register name before the second type() finishes it.
  t.type(U"qzx");
  EXPECT_EQ(t.scr.row(9), "recording @z");
  EXPECT_EQ(t.e.ses.input.recording, U'z');
  t.type(U"i{Left}{^w}{Esc}q");
  EXPECT_EQ(t.e.ses.input.recording, 0);
  // Compared as key codes, since special keys have no plain character. The q that ends the
  // recording is not stored.
  EXPECT_EQ(textKeys(t.e.ses.registers.regs[U'z'].text),
            (std::vector<Code>{U'x', U'i', corvane::screen::codeOf(corvane::screen::KeyLeft),
                               corvane::screen::CodeCtrl + U'w', corvane::screen::CodeEscape}));
}

// «:@a» and «:*a»: the register's lines as ex commands.
TEST(Maps, RegisterLinesRunAsExCommands) {
  struct ExCase {
    const char* reg;
    const char* line;
    std::vector<std::string> want;
    std::string msg;
  };
  const ExCase cases[] = {
      {"1d\n$d\n", "@a", {"2", "3"}, ""},
      {"1d\n$d", "*a", {"2", "3"}, ""},
      {"1d\nzz\n$d\n", "@a", {"2", "3", "4"}, "E492: Not an editor command: zz"},
      {"@a", "@a", {"1", "2", "3", "4"}, "E169: Command too recursive"},
      {"s/$/!/", "2,3@a", {"1", "2", "3!", "4"}, ""},
      {"", "@a", {"1", "2", "3", "4"}, "E353: Nothing in register a"},
  };
  for (const ExCase& c : cases) {
    SCOPED_TRACE(c.line);
    Typist t;
    t.load({"1", "2", "3", "4"});
    t.e.ses.registers.regs[U'a'] = reg{c.reg, false};
    const Status st = Ex(t.e, c.line);
    EXPECT_EQ(st ? "" : st.error().message, c.msg);
    EXPECT_EQ(t.text(), c.want);
  }
  Typist t;
  t.load({"1", "2"});
  t.e.ses.registers.regs[U'a'] = reg{"1d", false};
  ASSERT_TRUE(Ex(t.e, "@a"));
  ASSERT_TRUE(Ex(t.e, "@@"));  // the register run last
  // Both lines have been deleted, and an emptied buffer still holds one empty line.
  EXPECT_EQ(t.text(), std::vector<std::string>{""});
}

TEST(Maps, Listed) {
  Typist t;
  t.load({""});
  t.ex({"map Q dd", "map <F2> :w<CR>", "map! jj <Esc>", "ab teh the"});
  // Joins the rows with newlines. The command has to succeed even when nothing matches: "No
  // mapping found" is output, not an error.
  auto shown = [&](std::string_view line) {
    Output out;
    const Status st = exLine(t.e, line, out, false);
    EXPECT_TRUE(st) << line;
    std::string all;
    for (const auto& l : out) all += l + "\n";
    return all;
  };
  // The lhs is padded to 16 columns, and special keys are written by name, as they are in a map
  // command.
  EXPECT_EQ(shown("map"), "Q               dd\n<F2>            :w<CR>\n");
  EXPECT_EQ(shown("map <F2>"), "<F2>            :w<CR>\n");
  EXPECT_EQ(shown("map!"), "jj              <Esc>\n");
  EXPECT_EQ(shown("ab"), "teh             the\n");
  EXPECT_EQ(shown("map x"), "No mapping found\n");
  ASSERT_TRUE(Ex(t.e, "unmap! jj"));
  EXPECT_EQ(shown("map!"), "No mapping found\n");
  ASSERT_TRUE(Ex(t.e, "unab teh"));
  EXPECT_EQ(shown("ab"), "No abbreviation found\n");
  // "unmap! Q" fails although Q is mapped: its map belongs to normal mode, and the form with "!"
  // looks among the insert and prompt maps.
  for (const char* bad : {"unmap Z", "unmap! Q", "unab zz", "unmap"}) {
    const Status st = Ex(t.e, bad);
    EXPECT_FALSE(st) << bad;
  }
}

// A restricted file may not map keys that would run a shell or a file of
// commands, or write a file; anything else it may.
TEST(Maps, RestrictedRefusesShellKeys) {
  struct RCase {
    const char* line;
    bool allowed;
  };
  // The refusal comes when the map is defined, before any key is typed. Commands inside others
  // count too, as in ":g/x/sh", and so does running a register, whatever it holds. ":s/a/b/g"
  // shows that a command beginning with s is not refused for that alone.
  const RCase cases[] = {
      {"map Q dd", true},
      {"map Q :s/a/b/g<CR>", true},
      {"map Q :w<CR>", false},
      {"map Q :wq<CR>", false},
      {"map Q :x<CR>", false},
      {"map! jj <Esc>", true},
      {"ab teh the", true},
      {"map Q !!sort<CR>", false},
      {"map Q :r !date<CR>", false},
      {"map Q :w !cat<CR>", false},
      {"map Q :1,2!sort<CR>", false},
      {"map Q :sh<CR>", false},
      {"map Q :shell<CR>", false},
      {"map Q :so other<CR>", false},
      {"map Q :g/x/sh<CR>", false},
      {"map Q \"ayy@a", false},
      {"map Q :*a<CR>", false},
      {"map! Q sh", false},  // typed at the prompt, it is «:sh»
      {"ab Q !date", false},
  };
  for (const RCase& c : cases) {
    SCOPED_TRACE(c.line);
    Typist t;
    t.e.ses.restricted = true;
    const Status st = Ex(t.e, c.line);
    EXPECT_EQ(static_cast<bool>(st), c.allowed);
    if (!st) {
      EXPECT_TRUE(st.error().message.starts_with("E12: ")) << st.error().message;
    }
  }
  Typist t;
  t.e.ses.restricted = true;
  const Status st = Ex(t.e, "@a");
  EXPECT_FALSE(st);
  // Keys of normal mode run no ex line without ":"; at the prompt they are one.
  EXPECT_FALSE(wouldRunShell(parseKeys("ish<Esc>"), false));
  // The second argument says whether the keys are typed at a prompt. There "sh<CR>" is a complete
  // ex line; in normal mode "ish<Esc>" merely inserts two letters.
  EXPECT_TRUE(wouldRunShell(parseKeys("sh<CR>"), true));
}

// The check sees one rhs at a time, so a restricted file's rhs runs as it
// stands: pieces that are harmless alone cannot be mapped into «:so».
TEST(Maps, ARestrictedFilesRhsIsNotMappedAgain) {
  // Each line passes the check by itself. Mapped again, Y would turn ":Yo" into ":so", and Z would
  // supply the colon of "Zso".
  const std::vector<std::vector<std::string>> files = {
      {"map! Y s", "map Q :Yo nofile<CR>"},
      {"map Z :", "map Q Zso nofile<CR>"},
  };
  for (const auto& lines : files) {
    SCOPED_TRACE(lines[1]);
    Typist t;
    FakeFiles store;
    t.e.files = &store;
    t.load({"a"});
    t.e.ses.restricted = true;
    t.ex(lines);
    // Lifted before the keys are typed: the limit has to stay with the maps made under it, not
    // depend on the flag at the time they run.
    t.e.ses.restricted = false;
    t.type(U"Q");
    // The store holds no "nofile", so a :so that did run would show itself by E484.
    EXPECT_EQ(t.e.ses.message.msg.find("E484"), std::string::npos) << t.e.ses.message.msg;
  }
  // Its insert-mode maps work in insert mode, but leave what the user types
  // at a prompt alone.
  {
    Typist t;
    t.load({"a"});
    t.e.ses.restricted = true;
    t.ex({"map! xx yy"});
    t.e.ses.restricted = false;
    t.type(U"Axx{Esc}");
    EXPECT_EQ(t.text(), std::vector<std::string>{"ayy"});
    // If the map worked at the prompt, the line would become s/yy/yy/ and the text would stay
    // "ayy".
    t.type(U":s/yy/xx/{Enter}");
    EXPECT_EQ(t.text(), std::vector<std::string>{"axx"});
  }
  // The user's own maps still remap.
  Typist t;
  t.load({"ab"});
  t.ex({"map W x", "map Q W"});
  t.type(U"Q");
  EXPECT_EQ(t.text(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace pembit

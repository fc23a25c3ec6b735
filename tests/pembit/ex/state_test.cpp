// The whole editor (vi and ex commands, recovery copies in a store in
// memory, a clipboard in memory) after typed keys: the text with its line
// identities, the name, the message, the registers and the files.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pembit/ex/ex.h"
#include "pembit/storage/fake_store.h"
#include "pembit/vi/keys_case.h"

namespace pembit {
namespace {

using vi::testing::eventsFor;
using Text = std::vector<std::string>;

// A line holding every character that a cleaned clipboard would lose or
// split: ESC, form feed, CR, NUL, DEL, U+0085 and U+FFFD.
const std::string kOdd =
    std::string("esc\x1b ff\f cr\r nul") + '\0' + "del\x7f nel\u0085 rep\uFFFD.";
// A line longer than the clipboard's text from other programs may be.
const std::string kHuge(0x180000, 'h');

// Remembers what the message row showed each time the editor waited for a
// key: the message after each command, as the user saw it.
class WatchedScreen : public FakeScreen {
 public:
  WatchedScreen() : FakeScreen(300, 6) {}
  corvane::screen::Result<Event> PollEvent() override {
    shown.push_back(row(5));
    return FakeScreen::PollEvent();
  }
  std::vector<std::string> shown;
};

struct Whole {
  Whole() {
    e = New(&scr, &store, nullptr);
    e->cmds = &cmds;
    copies.attach(*e, &store);
    e->clock = &clock;
    e->ses.registers.clip = &clip;
    // On a loaded machine too, each copy is reported after its own command.
    copies.settle = std::chrono::seconds(10);
  }
  ~Whole() { store.release(); }
  void type(std::u32string_view keys) {
    for (const auto& ev : eventsFor(keys)) scr.input.push_back(ev);
    const Status st = e->Run();
    ASSERT_FALSE(st);
    ASSERT_TRUE(st.error().endOfInput) << st.error().message;
  }
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const LineEntry& l : e->lines()) out.push_back(l.id);
    return out;
  }

  WatchedScreen scr;
  FakeStore store;
  FakeClock clock;
  FakeClipboard clip;
  RecoveryCopies copies;
  vi::ViCommands vi;
  ExCommands cmds{&vi};
  std::unique_ptr<Editor> e;
};

struct Reg {
  char32_t name;
  std::string text;
  bool linewise;
};

struct StateCase {
  const char* what;
  std::map<std::string, std::string> files;  // a.txt is opened first
  std::u32string keys;
  Text text;
  std::string name;
  std::string msg;
  std::vector<Reg> regs;
  std::vector<std::uint64_t> ids;  // the first line ever made is 1; a.txt's lines follow
  std::map<std::string, std::string> disk = {};  // files as they are at the end
  std::function<void(Whole&)> setup = nullptr;
};

void runStateCases(const std::vector<StateCase>& cases) {
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    Whole w;
    w.store.files = c.files;
    if (c.setup) c.setup(w);
    ASSERT_TRUE(w.e->Open("a.txt"));
    w.type(c.keys);
    EXPECT_EQ(textOf(w.e->lines()), c.text);
    EXPECT_EQ(w.e->doc().name, c.name);
    EXPECT_EQ(w.e->ses.message.msg, c.msg);
    for (const Reg& r : c.regs) {
      SCOPED_TRACE("register " + toUTF8(std::u32string(1, r.name)));
      ASSERT_TRUE(w.e->ses.registers.regs.contains(r.name));
      EXPECT_EQ(w.e->ses.registers.regs[r.name].text, r.text);
      EXPECT_EQ(w.e->ses.registers.regs[r.name].linewise, r.linewise);
    }
    EXPECT_EQ(w.ids(), c.ids);
    for (const auto& [file, data] : c.disk) EXPECT_EQ(w.store.files[file], data) << file;
  }
}

Error denied() {
  return Error("permission denied", std::make_error_code(std::errc::permission_denied));
}

const char kCant[] = "Can't keep a recovery copy of the changes: disk full";

TEST(EditorState, Table) {
  const std::map<std::string, std::string> two = {{"a.txt", "one\ntwo\n"}, {"b.txt", "bee\n"}};
  const std::map<std::string, std::string> odd = {{"a.txt", kOdd + "\nnext\n"}};
  auto unreadable = [](Whole& w) { w.store.readErrors["b.txt"] = denied(); };
  auto writeOnly = [](Whole& w) { w.clip.writeOnly = true; };
  auto fromAnother = [](Whole& w) { w.clip.text = "pasted\r\n"; };
  auto diskFull = [](Whole& w) {
    w.store.saveError = "disk full";
    w.store.writeErrors["a.txt"] = Error("no space left on device");
  };
  runStateCases({
      // A failed edit changes nothing.
      {"an unreadable file leaves the buffer and its name", two, U"j:e b.txt{Enter}",
       {"one", "two"}, "a.txt", "open b.txt: permission denied", {}, {2, 3}, {}, unreadable},
      {"forced, the changes stay too, and :w writes them to their own file", two,
       U"jx:e! b.txt{Enter}:w{Enter}", {"one", "wo"}, "a.txt", "\"a.txt\" 2L, 7B written", {},
       {2, 3}, {{"a.txt", "one\nwo\n"}, {"b.txt", "bee\n"}}, unreadable},
      {"a missing file is a new file", two, U":e c.txt{Enter}", {""}, "c.txt",
       "\"c.txt\" [New file]", {}, {4}},
      {"a readable file replaces the buffer", two, U":e b.txt{Enter}", {"bee"}, "b.txt",
       "\"b.txt\" 1L, 4B", {}, {4}},

      // The editor's own clipboard text comes back whole, with its flag.
      {"ddp of a line the clipboard would clean", odd, U"ddp", {"next", kOdd}, "a.txt", "",
       {{U'"', kOdd + "\n", true}, {U'1', kOdd + "\n", true}}, {3, 4}},
      {"yyp of the same", odd, U"yyp", {kOdd, kOdd, "next"}, "a.txt", "",
       {{U'"', kOdd + "\n", true}, {U'0', kOdd + "\n", true}}, {2, 4, 3}},
      {"a yank over 1 MiB, linewise", {{"a.txt", kHuge + "\nend\n"}}, U"yyjp",
       {kHuge, "end", kHuge}, "a.txt", "", {{U'"', kHuge + "\n", true}}, {2, 3, 4}},
      {"another program's text is cleaned, linewise by its line end", odd, U"p",
       {kOdd, "pasted", "next"}, "a.txt", "", {}, {2, 4, 3}, {}, fromAnother},
      {"a clipboard that can only be written: the unnamed register, no error", odd, U"yyp",
       {kOdd, kOdd, "next"}, "a.txt", "", {{U'"', kOdd + "\n", true}}, {2, 4, 3}, {}, writeOnly},
      {"nothing copied anywhere: the put's own error", odd, U"p", {kOdd, "next"}, "a.txt",
       "E353: Nothing in register \"", {}, {2, 3}, {}, writeOnly},

      // A copy that can't be kept is reported beside the command's own error.
      {"an unknown command", {{"a.txt", "one\n"}}, U"x:foo{Enter}", {"ne"}, "a.txt",
       std::string("E492: Not an editor command: foo; ") + kCant, {}, {2}, {}, diskFull},
      {"a quit with changes", {{"a.txt", "one\n"}}, U"x:q{Enter}", {"ne"}, "a.txt",
       std::string("E37: No write since last change (add ! to override); ") + kCant, {}, {2}, {},
       diskFull},
      {"a write that fails", {{"a.txt", "one\n"}}, U"x:w{Enter}", {"ne"}, "a.txt",
       std::string("E212: Can't open file for writing: a.txt: no space left on device; ") + kCant,
       {}, {2}, {{"a.txt", "one\n"}}, diskFull},
  });
}

TEST(EditorState, AFailedEditKeepsTheCursorAndTheRecoveryCopy) {
  Whole w;
  w.store.files = {{"a.txt", "one\ntwo\n"}};
  w.store.readErrors["b.txt"] = denied();
  ASSERT_TRUE(w.e->Open("a.txt"));
  w.type(U"jx:e! b.txt{Enter}");
  EXPECT_EQ(w.e->view.cur, (pos{1, 0}));
  EXPECT_TRUE(w.e->Modified());
  EXPECT_FALSE(w.e->doc().recoveryBlocked);
  EXPECT_TRUE(w.e->doc().diskInfo.has_value());
  EXPECT_EQ(w.store.copy("a.txt"), "one\nwo\n");
}

// What the user sees while the editor waits for the next key.
TEST(EditorState, AFailedCopyIsShownAfterItsOwnCommand) {
  Whole w;
  w.store.files = {{"a.txt", "one\n"}};
  w.store.saveError = "disk full";
  ASSERT_TRUE(w.e->Open("a.txt"));
  w.type(U"x:foo{Enter}");
  const std::vector<std::string>& shown = w.scr.shown;
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0].find("Can't keep"), std::string::npos) << shown[0];  // the open's message
  EXPECT_TRUE(shown[1].starts_with(kCant)) << shown[1];                   // after «x»
  EXPECT_TRUE(shown.back().starts_with(std::string("E492: Not an editor command: foo; ") + kCant))
      << shown.back();
}

// Lines that a compaction moves keep their identities: marks, ranges of
// marks and :g still find them.
TEST(EditorState, MarksSurviveACompaction) {
  std::string big;
  for (int i = 0; i < 600000; ++i)
    big += (i % 60000 ? "line " : "x ") + std::to_string(i) +
           " of a large file that an edit deletes, all but a few of its lines\n";
  Whole w;
  w.store.files = {{"a.txt", std::move(big)}};
  ASSERT_TRUE(w.e->Open("a.txt"));
  const std::size_t deadBefore = LineArena::usage().dead;
  w.type(U":120001{Enter}ma:240001{Enter}mb:360001{Enter}mc:v/^x/d{Enter}");
  ASSERT_EQ(w.e->lineCount(), 10);
  const std::vector<std::uint64_t> ids = w.ids();
  // Changes enough that the snapshot of the whole file leaves the history.
  std::u32string changes = U":1{Enter}";
  for (int i = 0; i < 1000; ++i) changes += i % 2 ? U"rx" : U"ry";
  w.type(changes);
  EXPECT_LE(LineArena::usage().dead, deadBefore + (std::size_t{1} << 20));  // the compaction ran
  EXPECT_EQ(w.ids(), ids);
  w.type(U"'c");
  EXPECT_EQ(w.e->view.cur.line, 6);
  w.type(U":'a,'bd{Enter}:g/^x 3/s/$/!/{Enter}'c");
  const std::string tail = " of a large file that an edit deletes, all but a few of its lines";
  EXPECT_EQ(textOf(w.e->lines()),
            (Text{"x 0" + tail, "x 60000" + tail, "x 300000" + tail + "!", "x 360000" + tail + "!",
                  "x 420000" + tail, "x 480000" + tail, "x 540000" + tail}));
  EXPECT_EQ(w.e->view.cur.line, 3);
  EXPECT_EQ(w.e->ses.message.msg, "");
}

// A service follows the editing the way the recovery copies do: by the
// events the core fires, whatever command family did the work.
TEST(EditorEvents, ASubscriberHearsWhatHappens) {
  struct Heard : Subscriber {
    std::vector<EditEvent> got;
    void notify(Editor&, const EditNotice& ev) override { got.push_back(ev.kind); }
  };
  Whole w;
  w.store.files = {{"a.txt", "one\n"}};
  Heard h;
  w.e->events.subscribe(&h);
  ASSERT_TRUE(w.e->Open("a.txt"));
  w.type(U"lx:w{Enter}");
  using enum EditEvent;
  EXPECT_EQ(h.got, (std::vector<EditEvent>{fileOpened, started, commandDone, textChanged, commandDone,
                                           fileWritten, commandDone, inputFailed}));
}

// textChanged tells which document and which rows: the command's changes,
// and the rows of the text after them that differ, an undo's too.
TEST(EditorEvents, TextChangedCarriesTheDocumentAndTheRows) {
  struct Heard : Subscriber {
    std::vector<std::pair<LineIndex, LineIndex>> rows;
    std::vector<std::size_t> counts;
    Document* doc = nullptr;
    void notify(Editor&, const EditNotice& ev) override {
      if (ev.kind != EditEvent::textChanged) return;
      rows.emplace_back(ev.first, ev.end);
      counts.push_back(ev.changes.size());
      doc = ev.doc;
    }
  };
  Whole w;
  w.store.files = {{"a.txt", "1\n2\n3\n4\n5\n6\n"}};
  Heard h;
  w.e->events.subscribe(&h);
  ASSERT_TRUE(w.e->Open("a.txt"));
  w.type(U"jjdd:4,5s/$/!/{Enter}u");
  EXPECT_EQ(h.doc, &w.e->doc());
  using P = std::pair<LineIndex, LineIndex>;
  EXPECT_EQ(h.rows, (std::vector<P>{{2, 2}, {3, 5}, {3, 5}}));
  EXPECT_EQ(h.counts, (std::vector<std::size_t>{1, 1, 1}));
}

}  // namespace
}  // namespace pembit

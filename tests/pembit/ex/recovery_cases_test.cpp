// The recovery copies as two editors on one file see them: each case runs
// steps of typed commands, waits and openings, then compares every copy in
// the store (by file and place) with what it must hold.
#include <gtest/gtest.h>

#include <map>

#include "pembit/core/fake_screen.h"
#include "pembit/ex/ex.h"
#include "pembit/storage/fake_store.h"
#include "pembit/text/testing.h"
#include "pembit/vi/keys_case.h"
#include "pembit/vi/vi_commands.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;

// A screen whose timed wait lets the test's clock run: no key ever comes
// within it.
class IdleScreen : public FakeScreen {
 public:
  IdleScreen(FakeClock& c) : FakeScreen(40, 10), clock_(c) {}
  corvane::screen::Result<std::optional<Event>> PollEventFor(std::chrono::milliseconds limit) override {
    if (!input.empty()) return FakeScreen::PollEventFor(limit);
    clock_.t += limit;
    return std::optional<Event>();
  }

 private:
  FakeClock& clock_;
};

// One editor as the program builds it, over a store shared with the others.
struct Ed {
  Ed(FakeStore& store, FakeClock& clock) : scr(clock) {
    e.scr = &scr;
    e.files = &store;
    e.clock = &clock;
    e.cmds = &cmds;
    copies.attach(e, &store);
  }
  // One command from typed keys, then what the loop does after it.
  void command(std::u32string_view keys) {
    e.ses.input.queue.clear();
    for (const auto& ev : vi::testing::eventsFor(keys))
      for (Code c : corvane::screen::CodesOf(ev)) e.ses.input.queue.push_back(c);
    e.command();
    e.events.fire(e, EditEvent::commandDone);
    copies.flush(e);
    if (e.ses.quit) e.events.fire(e, EditEvent::fileClosed);
  }
  // The loop waits for a key that does not come, then input ends.
  void idle() {
    (void)e.readEvents();
    copies.flush(e);
  }

  IdleScreen scr;
  RecoveryCopies copies;
  vi::ViCommands vi;
  ExCommands cmds{&vi};
  Editor e;
};

struct Case {
  const char* what;
  // "A open", "B recover", "A <keys>", "A idle", "+<ms>", "plant <file> <text>",
  // "newer <file>" (the file changes on disk, after every copy).
  std::vector<std::string> steps;
  // Every copy: "file" for the first place, "file#2" for the second.
  std::map<std::string, std::string> copies;
  std::string msgOfLast = "";  // when set, the message of the editor of the last step
};

TEST(RecoveryCases, StepsThenTheCopies) {
  const Case cases[] = {
      {"undo back to the file's text removes the copy",
       {"A open", "A dd", "+2000", "A u"},
       {}},
      {"a redo after that copies again",
       {"A open", "A dd", "+100", "A u", "+100", "A {^r}"},
       {{"a.txt", "two\nthree\n"}}},
      {"a change within the second is stored when it falls due, with no key",
       {"A open", "A dd", "+300", "A dd", "A idle"},
       {{"a.txt", "three\n"}}},
      {"«:f» moves the copy to the new name",
       {"A open", "A dd", "A :f b.txt{Enter}"},
       {{"b.txt", "two\nthree\n"}}},
      {"«:f» to a name with another's copy keeps this one beside it",
       {"plant b.txt theirs", "A open", "A dd", "A :f b.txt{Enter}"},
       {{"b.txt", "theirs"}, {"b.txt#2", "two\nthree\n"}}},
      {"a blocked editor keeps a second copy",
       {"A open", "A dd", "B open", "B x"},
       {{"a.txt", "two\nthree\n"}, {"a.txt#2", "ne\ntwo\nthree\n"}}},
      {"and takes the first place over once the other is gone",
       {"A open", "A dd", "B open", "B x", "A :q!{Enter}", "+1000", "B x"},
       {{"a.txt", "e\ntwo\nthree\n"}}},
      {"even with no change of its own since",
       {"A open", "A dd", "B open", "B x", "A :q!{Enter}", "+1000", "B 0"},
       {{"a.txt", "ne\ntwo\nthree\n"}}},
      {"the owner's «:q!» leaves the copy of an editor that recovered it",
       {"A open", "A dd", "B recover", "B x", "A :q!{Enter}", "+1000", "B x"},
       {{"a.txt", "o\nthree\n"}}},
      {"the owner's «:q!» before the recovering editor stored: it stores all the same",
       {"A open", "A dd", "B recover", "A :q!{Enter}", "B idle"},
       {{"a.txt", "two\nthree\n"}}},
      {"the owner's next change goes beside the recovering editor's copy",
       {"A open", "A dd", "B recover", "B x", "+1000", "A p"},
       {{"a.txt", "wo\nthree\n"}, {"a.txt#2", "two\none\nthree\n"}}},
      {"the owner's write leaves the recovering editor's copy",
       {"A open", "A dd", "B recover", "B x", "A :w{Enter}"},
       {{"a.txt", "wo\nthree\n"}}},
      {"a recovered file changed on disk since its copy is not written over unasked",
       {"A open", "A dd", "newer a.txt", "B recover", "B :w{Enter}"},
       {{"a.txt", "two\nthree\n"}},
       "WARNING: The file has been changed since reading it (add ! to override)"},
      {"but is when forced",
       {"A open", "A dd", "newer a.txt", "B recover", "B :w!{Enter}"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStore store;
    FakeClock clock;
    store.files["a.txt"] = "one\ntwo\nthree\n";
    store.infos["a.txt"] = FileInfo{14, {}};
    Ed eds[] = {Ed(store, clock), Ed(store, clock)};
    Ed* last = nullptr;
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      if (step[0] == '+') {
        clock.t += std::chrono::milliseconds(std::stoi(step.substr(1)));
        store.copyTime += std::chrono::milliseconds(std::stoi(step.substr(1)));
        continue;
      }
      const std::size_t sp = step.find(' ');
      const std::string who = step.substr(0, sp), rest = step.substr(sp + 1);
      if (who == "plant") {
        const std::size_t sp2 = rest.find(' ');
        store.putCopy(rest.substr(0, sp2), rest.substr(sp2 + 1));
        continue;
      }
      if (who == "newer") {
        store.infos[rest].ModTime = store.copyTime + 1h;
        continue;
      }
      Ed& ed = eds[who == "A" ? 0 : 1];
      last = &ed;
      if (rest == "open") {
        ASSERT_TRUE(ed.e.Open("a.txt"));
        ed.e.events.fire(ed.e, EditEvent::started);
      } else if (rest == "recover") {
        ASSERT_TRUE(Recover(ed.e, ed.copies, "a.txt"));
        ed.e.events.fire(ed.e, EditEvent::started);
      } else if (rest == "idle") {
        ed.idle();
      } else {
        ed.command(fromUTF8(rest));
      }
    }
    std::map<std::string, std::string> got;
    for (const char* file : {"a.txt", "b.txt"})
      for (const CopySlot slot : {CopySlot::first, CopySlot::second})
        if (auto copy = store.copy(file, slot))
          got[std::string(file) + (slot == CopySlot::second ? "#2" : "")] = *copy;
    EXPECT_EQ(got, c.copies);
    if (!c.msgOfLast.empty() && last) {
      EXPECT_EQ(last->e.ses.message.msg, c.msgOfLast);
    }
  }
}

}  // namespace
}  // namespace pembit

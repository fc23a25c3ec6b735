// Global's moves and copies done in one pass («g/x/m0», «m$», «t.», «t$»,
// «t0») against the same commands run line by line, which a command with an
// address of its own («g/x/.m0») always is.
#include <cstdint>
#include <map>
#include <optional>

#include "ex_testing.h"

namespace pembit {
namespace {

// Everything the line-by-line run leaves behind that a one-pass form could
// get wrong: the text, where every old line and mark went, the identities
// the copies got, the cursor, the message, whether it made one undo step and
// what undo and redo then give back.
struct Outcome {
  std::vector<std::string> text, undone, redone;
  std::vector<std::optional<std::int64_t>> rowOfEachOldLine;
  std::vector<std::int64_t> newIds;  // each line's identity, after the last one before
  std::optional<std::int64_t> markA;
  pos cur, undoCur, redoCur;
  std::string msg;
  std::int64_t steps = 0;
  bool modified = false;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "text:";
  for (const std::string& l : o.text) *os << " «" << l << "»";
  *os << " cur {" << o.cur.line << ", " << o.cur.col << "} undo cur {" << o.undoCur.line << ", "
      << o.undoCur.col << "} steps " << o.steps << " msg «" << o.msg << "»";
}

class MarkedMoves : public ExTest {
 protected:
  Outcome outcome(const std::vector<const char*>& start, pos at, const std::string& line) {
    load(start, at);
    e.doc().marks[U'a'] = mark{e.doc().buf.id(static_cast<std::int64_t>(start.size()) - 1), 0};
    const std::vector<std::uint64_t> before = ids();
    const std::uint64_t lastId = e.doc().buf.nextID();
    const std::size_t stepsBefore = e.doc().buf.undoList().size();
    Outcome o;
    o.msg = run(line);
    EXPECT_TRUE(e.lines().wellFormed());
    o.text = text();
    o.cur = e.view.cur;
    o.rowOfEachOldLine = rowsOf(before);
    for (std::int64_t i = 0; i < e.lineCount(); ++i)
      o.newIds.push_back(static_cast<std::int64_t>(e.doc().buf.id(i) - lastId));
    o.newIds.push_back(static_cast<std::int64_t>(e.doc().buf.nextID() - lastId));
    o.markA = e.findLine(e.doc().marks[U'a'].id);
    o.steps = static_cast<std::int64_t>(e.doc().buf.undoList().size() - stepsBefore);
    o.modified = e.Modified();
    run("u");
    o.undone = text();
    o.undoCur = e.view.cur;
    run("red");
    o.redone = text();
    o.redoCur = e.view.cur;
    return o;
  }
};

TEST_F(MarkedMoves, EndAsLineByLine) {
  const std::vector<const char*> mixed = {"  x1", "a", "x2", "\tb", "c", "x3", "  d", "x4"};
  const std::vector<const char*> inner = {"a", "x1", "b", "x2", "  c"};
  const std::vector<const char*> one = {"  only"};
  // Many leaves of the line list: the results are joined across them.
  std::vector<std::string> manyText;
  for (int i = 0; i < 300; ++i) manyText.push_back((i % 3 ? "  x" : "line ") + std::to_string(i));
  std::vector<const char*> many;
  for (const std::string& l : manyText) many.push_back(l.c_str());
  const struct {
    std::vector<const char*> start;
    pos at;
    std::string global, command;  // the command with its name, after the global's pattern
  } cases[] = {
      {mixed, {3, 1}, "g/^/", "m0"},
      {mixed, {3, 1}, "g/x/", "m0"},
      {mixed, {0, 0}, "v/x/", "m0"},
      {inner, {0, 0}, "g/x/", "m0"},
      {mixed, {4, 0}, "g/x1/", "m0"},  // the only marked line is at the top already
      {one, {0, 0}, "g/^/", "m0"},
      {mixed, {3, 1}, "g/^/", "m$"},
      {mixed, {0, 0}, "g/x/", " :mo $ "},
      {mixed, {0, 0}, "v/x/", "move$"},
      {mixed, {0, 0}, "g/x4/", "m$"},  // the only marked line is at the end already
      {inner, {0, 0}, "g/x2/", "m!$"},
      {mixed, {6, 2}, "3,6g/x/", "m0"},
      {mixed, {2, 0}, "g/^/", "t."},
      {mixed, {2, 0}, "g/x/", "co."},
      {mixed, {2, 0}, "v/x/", "copy ."},
      {one, {0, 0}, "g/^/", "t."},
      {mixed, {7, 0}, "g/x/", "t$"},
      {mixed, {0, 0}, "g/^/", "t$"},
      {mixed, {0, 0}, "g/x/", "t0"},
      {mixed, {0, 0}, "g/x4/", "t0"},
      {inner, {0, 0}, "2,4g/^/", "co 0\t"},
      {many, {150, 0}, "g/x/", "m0"},
      {many, {150, 0}, "g/1/", "m$"},
      {many, {150, 0}, "g/^/", "t."},
      {many, {150, 0}, "g/7/", "t0"},
      {many, {150, 0}, "100,200g/[05]/", "t$"},
      // Not one-pass forms: line by line either way.
      {mixed, {0, 0}, "g/x/", "m-1"},
      {mixed, {0, 0}, "g/x/", "t'a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.global + c.command);
    EXPECT_EQ(outcome(c.start, c.at, c.global + c.command),
              outcome(c.start, c.at, lineByLine(c.global, c.command)));
  }
}

// The forms taken in one pass, and commands that look like them but are not
// (an address of their own, another target, trailing text, other commands):
// those are left to the line-by-line run, with nothing changed.
TEST_F(MarkedMoves, WhichCommandsTakeOnePass) {
  const struct {
    const char* command;
    bool onePass;
  } cases[] = {
      {"m0", true},    {" :mo 0 ", true}, {"move$", true}, {"m!$", true},  {"t.", true},
      {"co.", true},   {"copy $", true},  {"t0", true},    {"t\t.", true}, {".m0", false},
      {"1,2t0", false}, {"m.", false},    {"m1", false},   {"m00", false}, {"m0+1", false},
      {"t-", false},   {"m'a", false},    {"ma", false},   {"m0x", false}, {"t.p", false},
      {"d", false},    {"t", false},      {"m\n0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    load({"x1", "a", "x2"}, {1, 0});
    const std::vector<std::string> before = text();
    std::optional<Status> st;
    command(e, [&] {
      st = moveMarked(e, c.command, std::vector<std::uint64_t>{e.doc().buf.id(0), e.doc().buf.id(2)});
    });
    EXPECT_EQ(st.has_value(), c.onePass);
    if (st) {
      EXPECT_TRUE(*st);
    } else {
      EXPECT_EQ(text(), before);
    }
  }
}

// Ctrl-C while the text is walked: nothing changes and no undo step is left.
TEST_F(MarkedMoves, InterruptedChangesNothing) {
  load({"x1", "a", "x2"}, {1, 0});
  e.stop->interrupt();
  std::optional<Status> st;
  command(e, [&] { st = moveMarked(e, "m0", std::vector<std::uint64_t>{e.doc().buf.id(0), e.doc().buf.id(2)}); });
  e.stop->clearInterrupt();
  ASSERT_TRUE(st && !*st);
  EXPECT_EQ(st->error().message, "Interrupted");
  EXPECT_EQ(text(), (std::vector<std::string>{"x1", "a", "x2"}));
  EXPECT_TRUE(e.doc().buf.undoList().empty());
  EXPECT_FALSE(e.Modified());
}

}  // namespace
}  // namespace pembit

// Line identities through every kind of change, checked against a plain
// model: a vector of (text, identity) pairs with undo and redo lists of
// copies. Leaves of loaded lines keep one identity for their whole run, so
// each step also checks findLine for every identity ever given out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pembit/core/buffer.h"
#include "pembit/platform/file_store.h"
#include "pembit/text/compact.h"
#include "pembit/text/fileformat.h"

namespace pembit {
namespace {

using Entry = std::pair<std::string, std::uint64_t>;
using Text = std::vector<Entry>;

std::vector<Entry> entriesOf(const Lines& lines) {
  std::vector<Entry> out;
  for (const auto& l : lines) out.emplace_back(toUTF8(l.text), l.id);
  return out;
}

Line L(const std::string& s) { return Line(fromUTF8(s)); }

// The buffer's rules, written out plainly.
struct Model {
  Text text;
  std::vector<Text> undo, redo;
  std::uint64_t next = 0;  // the last identity given out
  std::uint64_t fresh() { return ++next; }
  void change() {
    undo.push_back(text);
    redo.clear();
  }
  void replace(std::size_t from, std::size_t to, const std::vector<std::string>& with) {
    Text mid;
    for (std::size_t i = 0; i < with.size(); ++i)
      mid.emplace_back(with[i], i < to - from ? text[from + i].second : fresh());
    text.erase(text.begin() + static_cast<std::int64_t>(from), text.begin() + static_cast<std::int64_t>(to));
    text.insert(text.begin() + static_cast<std::int64_t>(from), mid.begin(), mid.end());
    if (text.empty()) text.emplace_back("", fresh());
  }
};

enum class Op { load, sparse, del, copy, move, split, join, set, undo, redo, thin, compact };
struct Step {
  Op op;
  std::int64_t a = 0, b = 0, c = 0;  // lines, counts or sizes, by operation
};

class Identities : public ::testing::Test {
 protected:
  void SetUp() override {
    useHugePagesForLines();
    m.next = buf.nextID();
  }

  void apply(const Step& s) {
    buf.beginCommand();
    const pos cur{};
    switch (s.op) {
      case Op::load: {  // a lines, numbered by the decoder as a file's are
        std::string data;
        for (std::int64_t i = 0; i < s.a; ++i) data += "line " + std::to_string(i) + "\n";
        Decoding d = decodeFile(data, {}, buf.nextID() + 1);
        buf.loadNumbered(std::move(d.lines));
        m.text.clear();
        m.undo.clear();
        m.redo.clear();
        for (std::int64_t i = 0; i < s.a; ++i) m.text.emplace_back("line " + std::to_string(i), m.fresh());
        break;
      }
      case Op::sparse: {
        // Every b-th of a long lines kept and numbered afresh: the text lives
        // in blocks that are mostly dead, which compaction empties.
        std::string data;
        const std::string pad(60, 'x');
        for (std::int64_t i = 0; i < s.a; ++i) data += "line " + std::to_string(i) + pad + "\n";
        const Lines all = decodeFile(data).lines;
        Lines::Builder kept;
        m.text.clear();
        m.undo.clear();
        m.redo.clear();
        for (std::int64_t i = 0; i < s.a; i += s.b) {
          const std::uint64_t id = m.fresh();
          kept.push_back(LineEntry{all[static_cast<std::size_t>(i)].text, id});
          m.text.emplace_back("line " + std::to_string(i) + pad, id);
        }
        buf.loadNumbered(std::move(kept).finish());
        break;
      }
      case Op::del:  // lines [a, b)
        buf.replaceLines(s.a, s.b, {}, cur);
        m.change();
        m.replace(static_cast<std::size_t>(s.a), static_cast<std::size_t>(s.b), {});
        break;
      case Op::copy: {  // lines [a, b) copied before line c: new identities
        std::vector<Line> lines;
        std::vector<std::string> texts;
        for (std::int64_t i = s.a; i < s.b; ++i) {
          lines.push_back(buf.line(i));
          texts.push_back(m.text[static_cast<std::size_t>(i)].first);
        }
        buf.replaceLines(s.c, s.c, lines, cur);
        m.change();
        m.replace(static_cast<std::size_t>(s.c), static_cast<std::size_t>(s.c), texts);
        break;
      }
      case Op::move: {  // lines [a, b) moved before line c, identities and all
        buf.moveLines(s.a, s.b, s.c, cur);
        m.change();
        const auto f = m.text.begin() + s.a, t = m.text.begin() + s.b;
        Text run(f, t);
        m.text.erase(f, t);
        const std::int64_t at = s.c > s.a ? s.c - (s.b - s.a) : s.c;
        m.text.insert(m.text.begin() + at, run.begin(), run.end());
        break;
      }
      case Op::split: {  // line a cut at column b: the first part keeps the identity
        const std::string t = m.text[static_cast<std::size_t>(s.a)].first;
        const auto col = static_cast<std::size_t>(s.b);
        buf.replaceLines(s.a, s.a + 1, std::vector<Line>{L(t.substr(0, col)), L(t.substr(col))}, cur);
        m.change();
        m.replace(static_cast<std::size_t>(s.a), static_cast<std::size_t>(s.a + 1),
                  {t.substr(0, col), t.substr(col)});
        break;
      }
      case Op::join: {  // lines a and a+1 as one, with the identity of the first
        const std::string t =
            m.text[static_cast<std::size_t>(s.a)].first + m.text[static_cast<std::size_t>(s.a + 1)].first;
        buf.replaceLines(s.a, s.a + 2, std::vector<Line>{L(t)}, cur);
        m.change();
        m.replace(static_cast<std::size_t>(s.a), static_cast<std::size_t>(s.a + 2), {t});
        break;
      }
      case Op::set:
        buf.setLine(s.a, L("set " + std::to_string(s.a)), cur);
        m.change();
        m.text[static_cast<std::size_t>(s.a)].first = "set " + std::to_string(s.a);
        break;
      case Op::undo:
      case Op::redo: {
        auto& from = s.op == Op::undo ? m.undo : m.redo;
        auto& to = s.op == Op::undo ? m.redo : m.undo;
        for (std::int64_t i = 0; i < s.a && !from.empty(); ++i) {
          to.push_back(m.text);
          m.text = from.back();
          from.pop_back();
        }
        if (s.op == Op::undo)
          (void)buf.undoChange(s.a);  // the cursor is not looked at here
        else
          (void)buf.redoChange(s.a);
        break;
      }
      case Op::thin: {  // every a-th line kept, with its identity
        Lines::Builder kept;
        Text left;
        for (std::int64_t i = 0; i < buf.lineCount(); i += s.a) {
          kept.push_back(LineEntry{buf.line(i), buf.id(i)});
          left.push_back(m.text[static_cast<std::size_t>(i)]);
        }
        buf.replaceAll(std::move(kept).finish(), cur);
        m.change();
        m.text = left;
        break;
      }
      case Op::compact:
        // The lines of mostly dead blocks move; every version keeps its text.
        ASSERT_TRUE(compactionDue());
        buf.compactStorage();
        break;
    }
  }

  void check(std::size_t step) {
    SCOPED_TRACE("after step " + std::to_string(step));
    ASSERT_TRUE(buf.lines().wellFormed());
    ASSERT_EQ(entriesOf(buf.lines()), m.text);
    ASSERT_EQ(buf.nextID(), m.next);
    ASSERT_EQ(buf.undoList().size(), m.undo.size());
    for (std::size_t i = 0; i < m.undo.size(); ++i) ASSERT_EQ(entriesOf(buf.undoList()[i].lines), m.undo[i]);
    for (std::size_t i = 0; i < m.redo.size(); ++i) ASSERT_EQ(entriesOf(buf.redoList()[i].lines), m.redo[i]);
    // Every identity ever given out: found where the model has it, or not at all.
    std::vector<std::int64_t> where(m.next + 2, -1);
    for (std::size_t i = 0; i < m.text.size(); ++i) where[m.text[i].second] = static_cast<std::int64_t>(i);
    for (std::uint64_t id = first; id <= m.next + 1; ++id) {
      const auto got = buf.findLine(id);
      if (where[id] < 0)
        ASSERT_FALSE(got.has_value()) << id;
      else
        ASSERT_EQ(got, where[id]) << id;
    }
  }

  void run(const std::vector<Step>& steps) {
    first = buf.nextID() + 1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      apply(steps[i]);
      check(i);
      if (HasFatalFailure()) return;
    }
  }

  Buffer buf;
  Model m;
  std::uint64_t first = 1;
};

TEST_F(Identities, EditsUndoAndRedoAgreeWithTheModel) {
  run({
      {Op::load, 2000},
      {Op::del, 100, 130},       // inside a leaf
      {Op::del, 60, 70},         // across a leaf's end
      {Op::copy, 5, 9, 1500},    // copies: new identities far from their neighbours
      {Op::copy, 1500, 1504, 0},
      {Op::move, 10, 20, 1900},  // down, identities kept
      {Op::move, 1800, 1810, 3},  // up
      {Op::move, 0, 1, 1950},    // one line from the top to the bottom
      {Op::split, 400, 3},
      {Op::join, 700},
      {Op::set, 64},
      {Op::undo, 3},
      {Op::redo, 2},
      {Op::set, 65},  // a change after undo: the redo list goes
      {Op::undo, 20},
      {Op::redo, 5},
      {Op::move, 1000, 1100, 10},
      {Op::del, 0, 1965},  // all but the last lines
      {Op::del, 0, 3},     // everything: one fresh empty line
      {Op::undo, 2},
  });
}

TEST_F(Identities, CompactionKeepsThemInEveryVersion) {
  run({
      {Op::sparse, 300000, 300},
      {Op::copy, 0, 10, 500},
      {Op::thin, 2},  // identities two apart: each leaf keeps one a line
      {Op::move, 0, 5, 400},
      {Op::set, 3},
      {Op::undo, 1},
      {Op::compact},  // the text, two undo steps and a redo step
      {Op::redo, 1},
      {Op::undo, 3},
      {Op::redo, 3},
  });
}

// A loaded text keeps no identity of its own for each line (that would be
// 8 bytes more a line; the nodes' byte counts cost under half a byte a
// line); one moved line costs that only in the leaves it touches.
TEST_F(Identities, LoadedLinesShareTheirLeafsIdentity) {
  run({{Op::load, 64000}});
  const double perLine = static_cast<double>(buf.lines().nodeBytes()) / 64000;
  EXPECT_LT(perLine, 10.5);
  run({{Op::move, 0, 1, 64000}});
  EXPECT_LT(static_cast<double>(buf.lines().nodeBytes()) / 64000, perLine + 0.1);
}

// An entry replaced in place with another identity: the leaf keeps one for
// each line, and goes back to its run when the old identity returns.
TEST(LineLeaves, AnEntrySetWithAnotherIdentity) {
  Lines::Builder b;
  for (std::uint64_t id = 10; id < 10 + 200; ++id) b.push_back(LineEntry{Line(U"x"), id});
  const Lines run = std::move(b).finish();
  const Lines changed = run.set(70, LineEntry{Line(U"y"), 5});
  auto find = [](const Lines& l, std::uint64_t id) {
    return l.findIf([id](const LineSum::type& r) { return r.holds(id); },
                    [id](const auto& e) { return e.id == id; });
  };
  EXPECT_EQ(changed[70].id, 5u);
  EXPECT_EQ(changed[71].id, 81u);
  EXPECT_EQ(find(changed, 5), 70u);
  EXPECT_EQ(find(changed, 80), std::nullopt);
  EXPECT_EQ(find(changed, 81), 71u);
  EXPECT_EQ(find(run, 80), 70u);  // the old version is untouched
  EXPECT_GT(changed.nodeBytes(), run.nodeBytes());
  const Lines back = changed.set(70, LineEntry{Line(U"z"), 80});
  EXPECT_EQ(find(back, 80), 70u);
  EXPECT_EQ(back.nodeBytes(), run.nodeBytes());
}

}  // namespace
}  // namespace pembit

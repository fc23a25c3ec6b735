#include "pembit/core/change_log.h"

#include <gtest/gtest.h>

#include <random>

#include "pembit/core/buffer.h"
#include "pembit/core/document.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

using Text = std::vector<LineEntry>;

std::uint64_t bytesOf(const Text& t, std::size_t from, std::size_t to) {
  std::uint64_t n = 0;
  for (std::size_t i = from; i < to; ++i) n += toUTF8(t[i].text).size() + 1;
  return n;
}

bool same(const LineEntry& a, const LineEntry& b) {
  return a.id == b.id && a.text == b.text;
}

// The change, replayed on `before` with its inserted lines taken from
// `after`, gives `after`: the lines around it are the same lines, and its
// bytes are where the lines put them.
::testing::AssertionResult replays(const Change& c, const Text& before, const Text& after) {
  const auto at = static_cast<std::size_t>(c.at.get());
  const auto removed = static_cast<std::size_t>(c.removed),
             inserted = static_cast<std::size_t>(c.inserted);
  if (at + removed > before.size() || at + inserted > after.size() ||
      before.size() - removed != after.size() - inserted)
    return ::testing::AssertionFailure() << "rows " << at << " -" << removed << " +" << inserted
                                         << " of " << before.size() << " -> " << after.size();
  for (std::size_t i = 0; i < at; ++i)
    if (!same(before[i], after[i]))
      return ::testing::AssertionFailure() << "line " << i << " before the change";
  for (std::size_t i = at + removed, k = at + inserted; i < before.size(); ++i, ++k)
    if (!same(before[i], after[k]))
      return ::testing::AssertionFailure() << "line " << i << " after the change";
  const std::uint64_t start = bytesOf(before, 0, at);
  if (c.start != start || c.oldEnd != start + bytesOf(before, at, at + removed) ||
      c.newEnd != start + bytesOf(after, at, at + inserted))
    return ::testing::AssertionFailure()
           << "bytes " << c.start << " " << c.oldEnd << " " << c.newEnd << " for row " << at;
  return ::testing::AssertionSuccess();
}

// Random commands of a few edits each, undo and redo of several at once and
// commands given up, against a model: the texts each command passed through
// (kept for its undo and its redo). The changes the log gives after each
// command are the steps between those texts.
TEST(ChangeLog, RandomEditsUndoAndRedoReplayAgainstAModel) {
  std::mt19937 rng(11);
  auto pick = [&](std::size_t n) {
    return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n);
  };
  const char32_t* words[] = {U"a", U"caf\u00e9", U"\u4e2d\u6587", U"", U"x y z", U"\U0001F600"};
  auto someLine = [&] { return Line(words[pick(std::size(words))]); };

  Buffer b;
  {
    std::vector<Line> start;
    for (int i = 0; i < 200; ++i) start.push_back(someLine());
    b.load(start);
  }
  std::vector<std::vector<Text>> undone, redone;  // each command's texts, first to last
  for (int step = 0; step < 3000; ++step) {
    const std::uint64_t from = b.log().end();
    std::vector<Text> texts{b.lines().toVector()};
    b.beginCommand();
    const int kind = static_cast<int>(pick(10));
    if (kind == 0 || kind == 1) {
      const std::int64_t count = 1 + static_cast<std::int64_t>(pick(3));
      auto& list = kind == 0 ? undone : redone;
      auto& other = kind == 0 ? redone : undone;
      const bool moved =
          kind == 0 ? b.undoChange(count).has_value() : b.redoChange(count).has_value();
      ASSERT_EQ(moved, !list.empty());
      for (std::int64_t i = 0; i < count && !list.empty(); ++i) {
        std::vector<Text> cmd = std::move(list.back());
        list.pop_back();
        if (kind == 0)
          texts.insert(texts.end(), cmd.rbegin() + 1, cmd.rend());
        else
          texts.insert(texts.end(), cmd.begin() + 1, cmd.end());
        other.push_back(std::move(cmd));
      }
    } else {
      const pos cur{0, 0};
      const std::size_t edits = 1 + pick(4);
      for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t n = b.lines().size();
        const std::size_t f = pick(n + 1), t = f + pick(std::min<std::size_t>(n - f, 4) + 1);
        std::vector<Line> add;
        for (std::size_t i = pick(4); i > 0; --i) add.push_back(someLine());
        bool made = true;
        switch (pick(5)) {
          case 0:
            made = f < n;
            if (made) b.setLine(static_cast<std::int64_t>(f), someLine(), cur);
            break;
          case 1:
            b.replaceLines(static_cast<std::int64_t>(f), static_cast<std::int64_t>(t), add, cur);
            break;
          case 2: {
            std::vector<LineEntry> en;
            for (const Line& l : add) en.push_back(LineEntry{l, 0});
            b.replaceEntries(static_cast<std::int64_t>(f), static_cast<std::int64_t>(t), en, cur);
            break;
          }
          case 3: {
            Lines::Builder lb;
            for (const Line& l : add) lb.push_back(LineEntry{l, b.freshID()});
            b.replaceStretch(static_cast<std::int64_t>(f), static_cast<std::int64_t>(t),
                             std::move(lb).finish(), cur);
            break;
          }
          case 4: {
            std::size_t at = pick(n + 1);
            if (at > f && at < t) at = t;
            made = t != f && at != f && at != t;
            if (!made) break;
            // A move is the run taken out, then put back in.
            Text out = b.lines().toVector();
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(f),
                      out.begin() + static_cast<std::ptrdiff_t>(t));
            texts.push_back(std::move(out));
            b.moveLines(static_cast<std::int64_t>(f), static_cast<std::int64_t>(t),
                        static_cast<std::int64_t>(at), cur);
            break;
          }
        }
        if (made) texts.push_back(b.lines().toVector());
      }
      if (pick(15) == 0) {
        // Given up: the text goes back the way it came.
        const bool saved = b.undoSaved();
        ASSERT_EQ(b.abandonCommand().has_value(), saved);
        for (std::size_t i = texts.size() - 1; i-- > 0;) texts.push_back(texts[i]);
      } else if (b.undoSaved()) {
        undone.push_back(texts);
        redone.clear();
      }
    }
    auto changes = b.changesSince(from);
    ASSERT_TRUE(changes) << "step " << step;
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i, ++k) {
      ASSERT_LT(k, changes->size()) << "step " << step;
      ASSERT_TRUE(replays((*changes)[k], texts[i], texts[i + 1]))
          << "step " << step << " change " << k;
    }
    ASSERT_EQ(k, changes->size()) << "step " << step;
    while (undone.size() > kUndoLimit) undone.erase(undone.begin());
  }
}

std::vector<Line> someLines(int n, const char* stem) {
  std::vector<Line> out;
  for (int i = 0; i < n; ++i) out.push_back(Line(fromUTF8(stem + std::to_string(i))));
  return out;
}

// A document that a view left follows what changed meanwhile: the cursor
// and the top line move with their lines, a removed cursor line gives way
// to the line after it.
TEST(ChangeLog, ALeftDocumentsCursorAndTopFollowTheChanges) {
  Document d;
  d.buf.load(someLines(20, "l"));
  d.leave(pos{10, 2}, 6);
  d.buf.beginCommand();
  d.buf.replaceLines(0, 0, someLines(3, "new"), pos{});  // above both: they move down 3
  d.buf.beginCommand();
  d.buf.replaceLines(15, 17, {}, pos{});  // below both: nothing moves
  d.comeBack();
  EXPECT_EQ(d.lastCur, (pos{13, 2}));
  EXPECT_EQ(d.lastTop, 9);

  d.leave(pos{13, 0}, 9);
  d.buf.beginCommand();
  d.buf.replaceLines(12, 14, {}, pos{});  // the cursor line goes, the line after takes its row
  d.buf.beginCommand();
  EXPECT_TRUE(d.buf.undoChange(1));  // and comes back
  d.buf.beginCommand();
  EXPECT_TRUE(d.buf.redoChange(1));
  d.comeBack();
  EXPECT_EQ(d.lastCur, (pos{12, 0}));
  EXPECT_EQ(d.lastTop, 9);
  EXPECT_EQ(toUTF8(d.buf.line(12)), "l11");
}

// The log keeps what its oldest reader has not read, and nothing without
// readers once the next command begins.
TEST(ChangeLog, TrimmedUpToItsOldestReader) {
  Buffer b;
  b.load(someLines(5, "l"));
  const std::uint64_t early = b.log().end();
  b.log().hold(early);
  for (int i = 0; i < 3; ++i) {
    b.beginCommand();
    b.setLine(i, Line(U"x"), pos{});
  }
  const std::uint64_t late = b.log().end();
  b.log().hold(late);
  b.beginCommand();
  ASSERT_TRUE(b.changesSince(early));
  EXPECT_EQ(b.changesSince(early)->size(), 3u);
  b.log().release(early);
  b.beginCommand();
  EXPECT_FALSE(b.changesSince(early));
  ASSERT_TRUE(b.changesSince(late));
  EXPECT_TRUE(b.changesSince(late)->empty());
  b.log().release(late);
  b.setLine(0, Line(U"y"), pos{});
  b.beginCommand();
  EXPECT_FALSE(b.changesSince(late));
  EXPECT_TRUE(b.changesSince(b.log().end()));
}

// A command of thousands of changes (a global) keeps a few, which still
// take the text before to the text after, and so do its undo and its redo.
TEST(ChangeLog, ACommandOfManyChangesKeepsAFewThatReplayIt) {
  Buffer b;
  b.load(someLines(3000, "l"));
  const Text before = b.lines().toVector();
  auto one = [&](std::uint64_t from) {
    auto changes = b.changesSince(from);
    EXPECT_TRUE(changes && !changes->empty() && changes->size() <= 65);
    Change all = changes->front();
    for (const Change& c : changes->subspan(1)) all = merged(all, c);
    return all;
  };
  std::uint64_t from = b.log().end();
  b.beginCommand();
  for (int i = 0; i < 2900; i += 3) {
    b.setLine(i, Line(U"\u00e9"), pos{});
    if (i % 300 == 0) b.replaceLines(i + 1, i + 2, {}, pos{});
  }
  const Text after = b.lines().toVector();
  EXPECT_TRUE(replays(one(from), before, after));
  from = b.log().end();
  b.beginCommand();
  b.undoChange(1);
  EXPECT_TRUE(replays(one(from), after, before));
  from = b.log().end();
  b.beginCommand();
  b.redoChange(1);
  EXPECT_TRUE(replays(one(from), before, after));
}

}  // namespace
}  // namespace pembit

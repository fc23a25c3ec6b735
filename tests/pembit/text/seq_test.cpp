#include "pembit/text/seq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <unordered_map>

#include "pembit/text/line.h"
#include "pembit/text/text.h"

namespace pembit {
namespace {

using IntSeq = Seq<int, 8>;  // small leaves so that splits and joins are exercised

std::vector<int> iota(int from, int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = from + i;
  return v;
}

void expectBalanced(const IntSeq& s) {
  if (s.empty()) return;
  // An AVL tree over at least size/8 leaves is at most about 1.45 log2 of them tall.
  const double leaves = std::max(1.0, std::ceil(static_cast<double>(s.size()) / 8));
  EXPECT_LE(s.height(), 1.45 * std::log2(leaves + 2) + 2) << "size " << s.size();
}

TEST(Seq, RandomEditsMatchAVectorAndKeepOldVersions) {
  std::mt19937 rng(7);
  std::vector<int> model;
  IntSeq seq;
  std::vector<std::pair<IntSeq, std::vector<int>>> history;
  int next = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t n = model.size();
    const int op = static_cast<int>(rng() % 6);
    if (op == 4 && n > 0) {
      // A slice joined back with the rest: the same items, rebuilt from pieces.
      const std::size_t cut = rng() % (n + 1);
      seq = seq.slice(0, cut) + seq.slice(cut, n);
    } else if (op == 5 && n > 0) {
      // Concatenation with a copy of a slice of itself.
      const std::size_t from = rng() % n, to = std::min(n, from + rng() % 50);
      seq = seq + seq.slice(from, to);
      const std::vector<int> copy(model.begin() + static_cast<std::int64_t>(from), model.begin() + static_cast<std::int64_t>(to));
      model.insert(model.end(), copy.begin(), copy.end());
    } else if (op == 0 && n > 0) {
      const std::size_t i = rng() % n;
      seq = seq.set(i, -next);
      model[i] = -next++;
    } else {
      const std::size_t from = n ? rng() % (n + 1) : 0;
      const std::size_t to = from + (n - from ? rng() % std::min<std::size_t>(n - from + 1, 40) : 0);
      const int k = static_cast<int>(rng() % (op == 3 ? 200 : 20));
      auto items = iota(next, k);
      next += k;
      seq = seq.replace(from, to, items);
      model.erase(model.begin() + static_cast<std::int64_t>(from), model.begin() + static_cast<std::int64_t>(to));
      model.insert(model.begin() + static_cast<std::int64_t>(from), items.begin(), items.end());
    }
    ASSERT_EQ(seq.size(), model.size());
    ASSERT_TRUE(seq.wellFormed()) << "step " << step;
    if (step % 100 == 0) {
      ASSERT_EQ(seq.toVector(), model);
      expectBalanced(seq);
      history.emplace_back(seq, model);
    }
  }
  // Every kept version still reads as it did.
  for (auto& [s, m] : history) EXPECT_EQ(s.toVector(), m);
}

TEST(Seq, IndexIterateSliceConcat) {
  auto v = iota(0, 1000);
  IntSeq s{std::span<const int>(v)};
  for (std::size_t i = 0; i < v.size(); i += 37) EXPECT_EQ(s[i], v[i]);
  EXPECT_EQ(s.toVector(), v);
  EXPECT_EQ(s.toVector(990, 2000), iota(990, 10));
  auto a = s.slice(100, 300), b = s.slice(700, 710);
  EXPECT_EQ((a + b).toVector().size(), 210u);
  EXPECT_EQ((a + b)[200], 700);
  EXPECT_EQ(s.erase(0, 1000).size(), 0u);
  EXPECT_EQ(IntSeq{}.insert(0, std::vector<int>{1, 2}).toVector(), (std::vector<int>{1, 2}));
}

TEST(Seq, AnItemHandleOutlivesTheVersionItCameFrom) {
  std::vector<Line> v;
  for (int i = 0; i < 200; ++i) v.push_back(Line(fromUTF8("line " + std::to_string(i))));
  Seq<Line, 8> s{std::span<const Line>(v)};
  v.clear();
  const Line& kept = s[100];  // a handle, as a command takes one before changing the text
  s = s.set(100, Line(U"other"));
  s = s.erase(0, 150);
  EXPECT_EQ(kept, std::u32string_view(U"line 100"));
}

// Identities after edits that insert fresh ones, move runs and delete: the
// summary-guided search agrees with a plain scan.
TEST(Seq, FindByIdentityAgreesWithAScan) {
  std::mt19937 rng(11);
  std::vector<Line> plain(3000);
  Lines s = numberLines(plain, 1);
  std::uint64_t next = 3001;
  for (int step = 0; step < 300; ++step) {
    const std::size_t n = s.size(), at = rng() % n;
    if (step % 3 == 0) {
      s = s.insert(at, std::vector<LineEntry>{LineEntry(Line(), next++), LineEntry(Line(), next++)});
    } else if (step % 3 == 1) {
      const std::size_t to = std::min(n, at + 1 + rng() % 20);
      Lines run = s.slice(at, to), rest = s.erase(at, to);
      const std::size_t dest = rng() % (rest.size() + 1);
      s = rest.slice(0, dest) + run + rest.slice(dest, rest.size());
    } else if (n > 10) {
      s = s.erase(at, std::min(n, at + 1 + rng() % 5));
    }
    ASSERT_TRUE(s.wellFormed());
  }
  std::unordered_map<std::uint64_t, std::size_t> where;
  std::size_t i = 0;
  for (const LineEntry& e : s) where[e.id] = i++;
  auto find = [&](std::uint64_t id) {
    return s.findIf([id](const LineSum::type& r) { return r.holds(id); },
                    [id](const LineEntry& e) { return e.id == id; });
  };
  for (std::uint64_t id = 1; id < next; ++id) {
    auto it = where.find(id);
    auto got = find(id);
    if (it == where.end())
      EXPECT_FALSE(got) << id;
    else
      EXPECT_EQ(got, it->second) << id;
  }
}

// Runs moved up and down, one item or many, near and far: the order agrees
// with a vector's, the old version is untouched, and the seams stay packed
// even when single items go one by one to the front (the text reversed).
TEST(Seq, MovesAgreeWithAVectorAndStayPacked) {
  std::mt19937 rng(5);
  auto v = iota(0, 500);
  IntSeq s{std::span<const int>(v)};
  for (int step = 0; step < 400; ++step) {
    const std::size_t n = v.size(), from = rng() % n;
    const std::size_t to = std::min(n, from + 1 + rng() % (step % 4 ? 3 : 60));
    std::size_t at = rng() % (n + 1);
    if (at > from && at < to) at = to;
    const IntSeq before = s;
    const std::vector<int> old = v;
    s = s.move(from, to, at);
    std::vector<int> run(v.begin() + static_cast<std::int64_t>(from), v.begin() + static_cast<std::int64_t>(to));
    v.erase(v.begin() + static_cast<std::int64_t>(from), v.begin() + static_cast<std::int64_t>(to));
    v.insert(v.begin() + static_cast<std::int64_t>(at > from ? at - run.size() : at), run.begin(), run.end());
    ASSERT_EQ(s.toVector(), v) << from << " " << to << " " << at;
    ASSERT_EQ(before.toVector(), old);
    expectBalanced(s);
  }
  for (std::size_t i = 1; i < v.size(); ++i) s = s.move(i, i + 1, 0);
  std::reverse(v.begin(), v.end());
  EXPECT_EQ(s.toVector(), v);
  EXPECT_LT(s.nodeBytes(), 3 * (s.size() / 4 + 1) * (sizeof(int) * 8 + 64));
  expectBalanced(s);
}

TEST(Seq, ManySmallEditsKeepLeavesPacked) {
  auto v = iota(0, 800);
  IntSeq s{std::span<const int>(v)};
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    const std::size_t at = rng() % s.size();
    s = (i % 2) ? s.insert(at, std::vector<int>{i}) : s.erase(at, at + 1);
  }
  // Repacking at the seam keeps the leaf count near size/8, not one leaf per edit.
  EXPECT_LT(s.nodeBytes(), 3 * (s.size() / 8 + 1) * (sizeof(int) * 8 + 64));
  expectBalanced(s);
}

TEST(Line, WidthFollowsWidestCharacter) {
  EXPECT_EQ(Line(U"abc").width(), 1);
  EXPECT_EQ(Line(U"a\u00ff").width(), 1);
  EXPECT_EQ(Line(U"a\u0100").width(), 2);
  EXPECT_EQ(Line(U"a\U0001F600b").width(), 4);
  EXPECT_EQ(Line(U"a\U0001F600b")[1], U'\U0001F600');
  EXPECT_EQ(Line(U"a\U0001F600b")[2], U'b');
  EXPECT_EQ(Line(U"hello").substr(1, 3), std::u32string_view(U"el"));
  EXPECT_TRUE(Line().empty());
  EXPECT_EQ(Line(U"x\u0100y").str(), U"x\u0100y");
}

TEST(Seq, RewriteReplacesOnlyWhatItIsGivenAndKeepsTheShape) {
  const IntSeq s{std::span<const int>(iota(0, 1000))};
  IntSeq::RewriteMemo memo;
  EXPECT_TRUE(s.rewrite([](int) { return std::optional<int>(); }, memo).sameAs(s));
  IntSeq::RewriteMemo memo2;
  const IntSeq odd =
      s.rewrite([](int v) { return v % 7 == 3 ? std::optional<int>(-v) : std::nullopt; }, memo2);
  std::vector<int> want = iota(0, 1000);
  for (int& v : want)
    if (v % 7 == 3) v = -v;
  EXPECT_EQ(odd.toVector(), want);
  EXPECT_EQ(odd.height(), s.height());
  EXPECT_EQ(s.toVector(), iota(0, 1000));  // the old version stays
}

// Lines of 2^24-1 characters and more keep their length apart from the header.
TEST(Line, LengthsAroundTheLongForm) {
  for (std::size_t n : {std::size_t{0xFFFFFE}, std::size_t{0xFFFFFF}, std::size_t{0x1000000}}) {
    std::string bytes(n, 'a');
    bytes.back() = 'z';
    const Line l = Line::fromLatin1(bytes);
    ASSERT_EQ(l.size(), n);
    EXPECT_EQ(l[n - 1], U'z');
    EXPECT_EQ(l.narrow(), bytes);
    EXPECT_EQ(l.substr(n - 2, n), std::u32string_view(U"az"));
    EXPECT_EQ(l.footprint(), (n + 8 + (n >= 0xFFFFFF ? 4 : 0) + 3) / 4 * 4);
    const Line copy = l;
    EXPECT_TRUE(copy.sameAs(l));
  }
}

// Lines die before and after their arena lets go of their block, and every
// block goes back once, when its last line does.
TEST(Line, ArenaLinesOutliveTheArena) {
  const std::size_t heldBefore = LineArena::usage().held;
  std::vector<Line> kept;
  {
    LineArena arena(0);
    for (int i = 0; i < 20000; ++i) {  // more than one block
      std::string s = "line " + std::to_string(i);
      kept.push_back(arena.make(1, s.size(), [&](unsigned char* d) { std::memcpy(d, s.data(), s.size()); }));
      if (i == 19990) kept.erase(kept.end() - 5, kept.end());  // from the block still being filled
    }
  }
  EXPECT_EQ(kept.back(), std::u32string_view(U"line 19999"));
  kept.erase(kept.begin(), kept.begin() + 10000);
  EXPECT_EQ(kept[0], std::u32string_view(U"line 10000"));
  EXPECT_GT(LineArena::usage().held, heldBefore);
  kept.clear();
  EXPECT_EQ(LineArena::usage().held, heldBefore);
}

}  // namespace
}  // namespace pembit

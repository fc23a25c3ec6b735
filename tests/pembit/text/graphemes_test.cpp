#include "pembit/text/graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pembit/text/text.h"

namespace pembit {
namespace {

// The starts of the clusters of a line, its length last.
std::vector<std::int64_t> starts(const Line& l) {
  std::vector<std::int64_t> out;
  for (CharIndex at = 0; at < static_cast<std::int64_t>(l.size()); at = clustersAfter(l, at, 1))
    out.push_back(at);
  out.push_back(static_cast<std::int64_t>(l.size()));
  return out;
}

TEST(Graphemes, ClustersAsTheCellsShowThem) {
  const std::pair<std::u32string, std::vector<std::int64_t>> cases[] = {
      {U"abc", {0, 1, 2, 3}},
      {U"", {0}},
      // café with e and U+0301.
      {U"cafe\u0301 x", {0, 1, 2, 3, 5, 6, 7}},
      // A family joined by U+200D, then a space.
      {U"\U0001F468\u200D\U0001F469\u200D\U0001F467 ", {0, 5, 6}},
      // Two flags: regional indicators pair up.
      {U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {0, 2, 4}},
      // नमस्ते: the virama and the vowel sign join; कि: the spacing sign joins.
      {U"\u0928\u092E\u0938\u094D\u0924\u0947", {0, 1, 2, 4, 6}},
      {U"\u0915\u093F x", {0, 2, 3, 4}},
      // Hangul: initial, medial and final jamo; a medial after a letter joins
      // its cell as the screen shows it.
      {U"\u1100\u1161\u11A8a\u1161", {0, 3, 5}},
      // Syllables are stops of their own, but a leading consonant holds the
      // syllable after it.
      {U"\uD55C\uAD6D\u1100\uAC00\uAC01", {0, 1, 2, 4, 5}},
      // U+0600 shows in the cell before it and does not take the next.
      {U"x\u0600y", {0, 2, 3}},
      // A mark at the start has nothing to join: it shows escaped, a stop of its own.
      {U"\u0301a", {0, 1, 2}},
      // The line separator and the byte-order mark are stops of their own.
      {U"a\u2028b\uFEFFc", {0, 1, 2, 3, 4, 5}},
      // A heart with its variation selector; a thumb with its skin tone.
      {U"\u2764\uFE0F\U0001F44D\U0001F3FD", {0, 2, 4}},
      // CR LF is one cluster.
      {U"a\r\nb", {0, 1, 3, 4}},
  };
  for (const auto& [text, want] : cases) {
    const Line l(text);
    EXPECT_EQ(starts(l), want) << toUTF8(text);
    // Every column belongs to the cluster of the start before it.
    for (std::size_t k = 0; k + 1 < want.size(); ++k)
      for (std::int64_t c = want[k]; c < want[k + 1]; ++c) {
        EXPECT_EQ(clusterStart(l, c), want[k]) << toUTF8(text) << " " << c;
        EXPECT_EQ(clusterEnd(l, c), want[k + 1]) << toUTF8(text) << " " << c;
        EXPECT_EQ(startsCluster(l, c), c == want[k]) << toUTF8(text) << " " << c;
      }
    EXPECT_EQ(lastCluster(l), want.size() > 1 ? want[want.size() - 2] : 0) << toUTF8(text);
    EXPECT_EQ(clustersBefore(l, static_cast<std::int64_t>(l.size()), 99), 0);
    EXPECT_EQ(clustersAfter(l, 0, 99), static_cast<std::int64_t>(l.size()));
  }
}

// A long line of marks after one base is one cluster, found from anywhere in it.
TEST(Graphemes, ALongClusterInALongLine) {
  std::u32string text(5000, U'a');
  text += U'e';
  text += std::u32string(300, U'\u0301');
  text += U"bc";
  const Line l(text);
  EXPECT_EQ(clusterStart(l, 5150), 5000);
  EXPECT_EQ(clusterEnd(l, 5000), 5301);
  EXPECT_EQ(clustersAfter(l, 4999, 2), 5301);
  EXPECT_EQ(clustersBefore(l, 5301, 1), 5000);
}

}  // namespace
}  // namespace pembit

// Lines built from stretches of others: the characters are those appended,
// long stretches are shared rather than copied.
#include "pembit/text/line_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pembit {
namespace {

TEST(LineBuilder, MixedAppendsGiveTheCharactersInOrder) {
  std::mt19937 rng(7);
  std::u32string big(100'000, U'a');
  for (char32_t& c : big) c = rng() % 9 == 0 ? U'\u00e9' : static_cast<char32_t>(U'a' + rng() % 26);
  const Line source = Line(big).replace(50'000, 50'001, U"\U0001F600");
  const std::u32string src = source.str();
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{10}, std::size_t{5000}, std::size_t{40'000}}) {
    LineBuilder b;
    std::u32string want;
    for (std::size_t at = 0; at + cut + 3 <= src.size(); at += cut + 3 + at / 3) {
      b.append(source, at, at + cut);
      want += src.substr(at, cut);
      b.append(U"<>");
      want += U"<>";
      b.append(U'|');
      want += U'|';
      ASSERT_EQ(b.size(), want.size());
      ASSERT_EQ(b.back(), U'|');
    }
    const Line out = b.finish();
    EXPECT_EQ(out.str(), want) << "stretches of " << cut;
    EXPECT_TRUE(b.empty());
  }
}

// A line twice as long as a long one holds little more than the pieces of
// that one: the stretches are shared.
TEST(LineBuilder, LongStretchesAreShared) {
  const Line source(std::u32string(1'000'000, U'x'));
  LineBuilder b;
  b.append(source);
  b.append(U' ');
  b.append(source, 10, source.size());
  const Line out = b.finish();
  EXPECT_EQ(out.size(), 2 * source.size() - 9);
  EXPECT_TRUE(out.pieces());
  EXPECT_LT(out.footprint(), source.footprint() / 10);
  EXPECT_EQ(out[1'000'000], U' ');
  EXPECT_EQ(out[out.size() - 1], U'x');
}

}  // namespace
}  // namespace pembit

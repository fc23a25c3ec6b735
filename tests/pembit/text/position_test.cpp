/*
 * Checks while compiling that line, character and cell positions cannot stand in for one another
 * yet mix with plain integers, and at run time that percentages hold for huge line counts. Each
 * concept asks whether one operator compiles for a pair of types; two constexpr functions combine
 * the answers, and a changed answer fails the build.
 */
#include "pembit/text/position.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace pembit {
namespace {

// What compiles is the point: a position of one kind never stands where
// another belongs, while plain counts mix with any of them.
template <class A, class B>
concept Adds = requires(A a, B b) { a + b; };
template <class A, class B>
concept Subtracts = requires(A a, B b) { a - b; };
template <class A, class B>
concept Multiplies = requires(A a, B b) { a * b; };
template <class A, class B>
concept Orders = requires(A a, B b) { a < b; };
template <class A, class B>
concept Equals = requires(A a, B b) { a == b; };
template <class A, class B>
concept AddsTo = requires(A a, B b) { a += b; };

// Both conversion checks go from A to B only, so every pair is asserted in both orders.
template <class A, class B>
constexpr bool apart() {
  return !std::is_convertible_v<A, B> && !std::is_constructible_v<B, A> && !Adds<A, B> && !Subtracts<A, B> &&
         !Multiplies<A, B> && !Orders<A, B> && !Equals<A, B> && !AddsTo<A, B>;
}
static_assert(apart<LineIndex, CharIndex>() && apart<CharIndex, LineIndex>());
static_assert(apart<LineIndex, CellIndex>() && apart<CellIndex, LineIndex>());
static_assert(apart<CharIndex, CellIndex>() && apart<CellIndex, CharIndex>());

template <class P>
constexpr bool countsMix() {
  // A step of 1 keeps the position's type, while the distance between two positions is a plain
  // count.
  return std::is_convertible_v<std::int64_t, P> && std::is_convertible_v<P, std::int64_t> && Adds<P, int> &&
         Orders<P, std::size_t> && Equals<long, P> && AddsTo<P, std::size_t> &&
         std::is_same_v<decltype(P{} + 1), P> && std::is_same_v<decltype(P{} - 1), P> &&
         std::is_same_v<decltype(P{} - P{}), std::int64_t> && sizeof(P) == 8;
}
static_assert(countsMix<LineIndex>() && countsMix<CharIndex>() && countsMix<CellIndex>());

TEST(Position, PercentagesHoldPastThirtyTwoBits) {
  // (line + 1) * 100 leaves 32 bits past 21,474,836 lines.
  struct Case {
    std::int64_t line, lines, percent;
  };
  const Case cases[] = {
      {0, 1, 100},
      {0, 3, 33},
      {24'999'999, 25'000'000, 100},
      {21'474'836, 25'000'000, 85},
      {1'499'999'999, 3'000'000'000, 50},
      {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(percentThrough(c.line, c.lines), c.percent) << c.line << " of " << c.lines;

  struct Goto {
    std::int64_t percent, lines, line;
  };
  // Results are zero-based: 50% of 10 lines is the fifth, index 4. Past 100% the last line is
  // expected, and 1% of 10 still gives index 0.
  const Goto gotos[] = {
      {50, 10, 4},
      {1, 10, 0},
      {100, 25'000'000, 24'999'999},
      {99, 25'000'000, 24'749'999},
      {1000, 25'000'000, 24'999'999},
      {50, 3'000'000'000, 1'499'999'999},
      {1, 1, 0},
      {50, 0, 0},
  };
  for (const Goto& g : gotos)
    EXPECT_EQ(lineAtPercent(g.percent, g.lines), g.line) << g.percent << "% of " << g.lines;
}

}  // namespace
}  // namespace pembit

// Positions in the text and on the screen. A line index, a character index
// within a line and a screen cell are three kinds of number that mean
// different things, and a value of one put where another belongs is a wrong
// place on the screen or in the text, not an error anyone would see. Each
// gets a type of its own, 64 bits wide everywhere (a long is 32 bits on
// Windows, too few for the products of line counts).
//
// A position converts to and from a plain integer, so counts, offsets and
// the standard library work as before; it never converts into a position of
// another kind, and arithmetic or comparison across kinds does not compile.
// Adding an integer keeps the kind; the distance between two positions of
// one kind is a plain integer.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace pembit {

template <class Kind>
class Position {
 public:
  constexpr Position() = default;
  constexpr Position(std::int64_t v) : v_(v) {}  // NOLINT: counts become positions freely
  template <class Other>
    requires(!std::is_same_v<Other, Kind>)
  Position(Position<Other>) = delete;

  constexpr operator std::int64_t() const { return v_; }  // NOLINT
  constexpr std::int64_t get() const { return v_; }

  constexpr Position& operator++() { ++v_; return *this; }
  constexpr Position& operator--() { --v_; return *this; }
  constexpr Position operator++(int) { return Position(v_++); }
  constexpr Position operator--(int) { return Position(v_--); }
  template <std::integral I>
  constexpr Position& operator+=(I d) { v_ += static_cast<std::int64_t>(d); return *this; }
  template <std::integral I>
  constexpr Position& operator-=(I d) { v_ -= static_cast<std::int64_t>(d); return *this; }

  template <std::integral I>
  friend constexpr Position operator+(Position p, I d) { return Position(p.v_ + static_cast<std::int64_t>(d)); }
  template <std::integral I>
  friend constexpr Position operator+(I d, Position p) { return Position(p.v_ + static_cast<std::int64_t>(d)); }
  template <std::integral I>
  friend constexpr Position operator-(Position p, I d) { return Position(p.v_ - static_cast<std::int64_t>(d)); }
  template <std::integral I>
  friend constexpr std::int64_t operator-(I d, Position p) { return static_cast<std::int64_t>(d) - p.v_; }
  friend constexpr std::int64_t operator-(Position a, Position b) { return a.v_ - b.v_; }

  friend constexpr bool operator==(Position, Position) = default;
  friend constexpr auto operator<=>(Position, Position) = default;
  template <std::integral I>
  friend constexpr bool operator==(Position p, I i) { return p.v_ == static_cast<std::int64_t>(i); }
  template <std::integral I>
  friend constexpr std::strong_ordering operator<=>(Position p, I i) { return p.v_ <=> static_cast<std::int64_t>(i); }

 private:
  std::int64_t v_ = 0;
};

// Across kinds nothing is defined: these are chosen over the conversions to
// integers, and refuse.
template <class A, class B> requires(!std::is_same_v<A, B>) void operator+(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) void operator-(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) void operator*(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) void operator/(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) void operator%(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator==(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator!=(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator<(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator>(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator<=(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) bool operator>=(Position<A>, Position<B>) = delete;
template <class A, class B> requires(!std::is_same_v<A, B>) void operator<=>(Position<A>, Position<B>) = delete;

struct LineKind;
struct CharKind;
struct CellKind;
// A line of the text, from 0.
using LineIndex = Position<LineKind>;
// A character within a line, from 0.
using CharIndex = Position<CharKind>;
// A screen cell within a line as laid out (tabs and wide characters take
// several), from 0.
using CellIndex = Position<CellKind>;

// How far through `lines` lines line `line` is, in whole percent, as Ctrl-G
// shows it: the line's number times 100 exceeds 32 bits past 21 M lines.
constexpr std::int64_t percentThrough(LineIndex line, std::int64_t lines) {
  return lines > 0 ? (line.get() + 1) * 100 / lines : 0;
}

// The line that `percent` percent of `lines` lines reaches, as «N%» goes:
// rounded up, the first line at most, the last from 100 on.
constexpr LineIndex lineAtPercent(std::int64_t percent, std::int64_t lines) {
  if (lines <= 0) return 0;
  const std::int64_t capped = percent < 1 ? 1 : percent > 100 ? 100 : percent;
  const std::int64_t at = (capped * lines + 99) / 100;
  return (at < 1 ? 1 : at > lines ? lines : at) - 1;
}

}  // namespace pembit

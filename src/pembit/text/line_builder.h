// Builds a line from stretches of other lines and new characters without a
// flat copy of the result: long stretches stay shared as pieces of their
// lines, short ones and new characters are gathered into pieces of some
// size. Joins, substitutes and case changes of long lines use it, so that
// they cost what they change and hold no more than the result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/text/line.h"

namespace pembit {

class LineBuilder {
 public:
  // Characters [from, to) of `l`.
  void append(const Line& l, std::size_t from, std::size_t to);
  void append(const Line& l) { append(l, 0, l.size()); }
  void append(std::u32string_view chars);
  void append(char32_t c) {
    pending_.push_back(c);
    ++size_;
    if (pending_.size() >= kGather) flush();
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The last character appended (size() > 0).
  char32_t back() const;
  // The line built; the builder is left empty.
  Line finish();

 private:
  // Stretches shorter than this are copied; longer ones are shared.
  static constexpr std::size_t kGather = Line::kPieceMax;
  void flush();

  std::vector<Line> parts_;
  std::u32string pending_;
  std::size_t size_ = 0;
};

}  // namespace pembit

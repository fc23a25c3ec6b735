/*
 * Gathers short stretches in pending_ and turns them into lines in parts_, which finish() joins;
 * pending_ holds what follows the last part.
 */
#include "pembit/text/line_builder.h"

#include <span>

namespace pembit {

void LineBuilder::flush() {
  if (pending_.empty()) return;
  parts_.emplace_back(pending_);
  pending_.clear();
}

void LineBuilder::append(const Line& l, std::size_t from, std::size_t to) {
  to = std::min(to, l.size());
  if (from >= to) return;
  size_ += to - from;
  if (to - from < kGather) {
    l.forEachSpan(from, to, [&](Chars c) {
      for (std::size_t i = 0; i < c.size; ++i) pending_.push_back(c[i]);
    });
    // With 4000 characters pending, 200 more make one part of 4200.
    if (pending_.size() >= kGather) flush();
    return;
  }
  // The pending characters come before this stretch, so they must become a part first.
  flush();
  parts_.push_back(l.substr(from, to));
}

void LineBuilder::append(std::u32string_view chars) {
  size_ += chars.size();
  pending_.append(chars);
  if (pending_.size() >= kGather) flush();
}

char32_t LineBuilder::back() const {
  if (!pending_.empty()) return pending_.back();
  const Line& l = parts_.back();
  // Neither flush() nor append() adds an empty part, so the index cannot wrap.
  return l[l.size() - 1];
}

Line LineBuilder::finish() {
  flush();
  Line out = parts_.size() == 1 ? std::move(parts_.front()) : Line::concat(parts_);
  parts_.clear();
  size_ = 0;
  return out;
}

}  // namespace pembit

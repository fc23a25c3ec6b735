// What a frame asks the colourer: how each character of the rows it is
// about to draw is painted. The core knows no parser; a service that
// follows the editing answers from what it last finished.
#pragma once

#include <vector>

#include "corvane/screen/vocabulary.h"
#include "pembit/text/position.h"

namespace pembit {

class Editor;

struct Paint {
  corvane::screen::Color fg = corvane::screen::ColorDefault;
  corvane::screen::Attr attr = 0;
  friend bool operator==(const Paint&, const Paint&) = default;
};

// The paint of every character of each row in [first, end); a row left
// empty, or shorter than its line, is drawn plain where it has none.
struct FramePaint {
  LineIndex first = 0;
  std::vector<std::vector<Paint>> rows;
  const std::vector<Paint>* row(LineIndex r) const {
    if (r < first || r - first >= static_cast<LineIndex>(rows.size())) return nullptr;
    const auto& p = rows[static_cast<std::size_t>(r - first)];
    return p.empty() ? nullptr : &p;
  }
};

class Colouring {
 public:
  virtual ~Colouring() = default;
  // Never waits for a parse: what is not known yet is plain.
  virtual void paint(Editor& e, LineIndex first, LineIndex end, FramePaint& out) = 0;
};

}  // namespace pembit

// What one window shows: a document, the cursor in it, the part of it on
// the screen, and the options that only change how it is drawn.
#pragma once

#include <memory>
#include <string>

#include "pembit/core/buffer.h"
#include "pembit/core/document.h"

namespace pembit {

struct viewOptions {
  bool number = false;
  bool list = false;
  bool wrap = true;
};

struct View {
  std::shared_ptr<Document> doc = std::make_shared<Document>();

  pos cur;
  CellIndex want = 0;
  bool wantEnd = false;
  LineIndex top = 0;
  CellIndex left = 0;
  std::int64_t scroll = 0;
  // The rows of line `tallLine` left above the text area in the last frame,
  // where the cursor's line is taller than the text area: the view into it
  // stays while the cursor stays visible.
  LineIndex tallLine = -1;
  std::int64_t tallSkip = 0;

  // A jump moved the cursor: the next scroll to it shows the line in the
  // middle of the screen when it lands far outside the view.
  bool jumped = false;
  // What «U» gives back: the text line `lineId` had when the cursor came
  // onto it, while `held`. A copy: a line handle would keep the storage of
  // old text alive past a compaction.
  struct {
    std::uint64_t lineId = 0;
    std::u32string text;
    bool held = false;
  } lineUndo;

  viewOptions opt;
};

}  // namespace pembit

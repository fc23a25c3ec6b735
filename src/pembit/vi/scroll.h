// Scrolling: moving the view by pages, half pages and lines, carrying the
// cursor along where the view would leave it. Heights are screen rows, so a
// wrapped line counts as several.
#pragma once

#include <utility>

#include "pembit/core/editor.h"

namespace pembit::vi {

// Ctrl-F (positive) and Ctrl-B (zero or negative): `count` pages of the
// text-area height less two rows.
void scrollPages(Editor& e, std::int64_t count);
// Ctrl-D (`direction` positive) and Ctrl-U: half a screen, or the amount a
// count set earlier (a positive `count` sets it).
void scrollHalf(Editor& e, std::int64_t count, int direction);
// Ctrl-E (positive) and Ctrl-Y: the view by `count` lines, the cursor pulled
// into it at the sticky column.
void scrollLines(Editor& e, std::int64_t count);

// «z»: line `count` (one-based; the cursor's when 0) at the top, in the
// middle or at the bottom of the screen; the cursor goes onto it.
void placeLine(Editor& e, std::int64_t count, Editor::Placement where);

// The first and the last fully shown line, after the view follows the cursor.
std::pair<LineIndex, LineIndex> visibleLines(Editor& e);
// The same for a view that starts at `start`; `start` itself always counts.
std::pair<LineIndex, LineIndex> visibleLinesFrom(const Editor& e, LineIndex start);

}  // namespace pembit::vi

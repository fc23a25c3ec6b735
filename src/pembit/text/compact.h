// Giving back line storage that edits left mostly dead. Loaded lines share
// large blocks, and a block is freed only with its last line: a few lines
// that survive the deletion of a large file would keep all of its blocks.
//
// After a command, the editor asks compactionDue() (cheap: it looks at the
// blocks, not at the lines) and, when it answers yes, calls compactLines()
// with every version of the text it keeps: the buffer and each undo and
// redo snapshot. The lines of blocks whose lines are less than half alive move to
// dense storage of their own; the versions keep their text, and whatever
// they shared they still share. A line held anywhere else keeps its old
// block alive (and is not wrong for it).
#pragma once

#include <span>

#include "pembit/text/text.h"

namespace pembit {

// Dead line storage is more than 8 MB and more than twice what is alive.
// Right after compactLines, dead storage is at most what is alive, so a
// compaction pays for itself with the storage freed since the last one.
bool compactionDue();

// Moves the lines that keep mostly dead blocks alive, in every version given.
// Costs one visit of each node the versions hold (shared nodes once) and a
// copy of each line moved.
void compactLines(std::span<Lines* const> versions);

}  // namespace pembit

// Operators and the commands that change text without insert mode, and the
// text primitives they share with insert mode and the ex commands. Every
// change goes through Editor::setLine or Editor::replaceLines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pembit/core/editor.h"

namespace pembit::vi {

// The most bytes one put or one repeated insertion may produce.
inline constexpr std::size_t kMaxText = 10485760;
inline constexpr const char* kTextTooLong = "E1240: Resulting text too long";

// Ranges: linewise covers the lines from start.line to end.line; otherwise
// from start up to, not including, end (an end column at or past the line's
// length reaches the end of that line without its line break). start <= end.

// The length of a line's indentation: its leading spaces and tabs.
std::size_t indentLen(const Line& l);

// The register text of a range.
reg textOf(const Editor& e, pos start, pos end, bool linewise);
void deleteText(Editor& e, pos start, pos end, bool linewise);
// Inserts text that may hold line feeds at `p`; returns the position just
// after it.
pos insertText(Editor& e, pos p, std::u32string_view text);
// The same for register text (UTF-8).
pos insertText(Editor& e, pos p, std::string_view text);

// "p" and "P": false (with a message when it is an error) when nothing is put.
bool put(Editor& e, char32_t regName, std::int64_t count, bool before);
// Puts text as "p" or "P" would put a register holding it (UTF-8).
bool putString(Editor& e, std::string_view text, bool linewise, std::int64_t count, bool before);
// "r": reads the replacement key.
bool replaceChars(Editor& e, std::int64_t count);
// Joins `count` lines from the cursor's line.
bool join(Editor& e, std::int64_t count);
// "~": switches the case of `count` characters from the cursor.
bool toggleCase(Editor& e, std::int64_t count);
// Shifts lines start..end by count shift widths.
void shift(Editor& e, LineIndex start, LineIndex end, std::int64_t count, bool right);

// Runs operator `op` ("d", "c", "y", "<", ">", "!") over the range of a
// motion: `motion` when not 0, else one read from the keys, with a second
// count and a register prefix. True when "." is to repeat it.
bool operate(Editor& e, char32_t op, std::int64_t count, char32_t regName, Code motion);

// The "!" operator's half that belongs to the shell commands: asks for the
// command on the prompt line and runs it as an ex command line.
bool filterOperator(Editor& e, LineIndex start, LineIndex end);

}  // namespace pembit::vi

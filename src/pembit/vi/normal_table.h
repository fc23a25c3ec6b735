// Normal mode: the command table and the repeat command ".".
#pragma once

#include <vector>

#include "pembit/core/editor.h"
#include "pembit/vi/motion.h"

namespace pembit::vi {

// Executes one normal-mode command; true when "." is to repeat it. `count` is
// 0 when none was typed, `regName` 0 when no register was named.
bool normal(Editor& e, Code k, std::int64_t count, char32_t regName);

// What a key that is no command does: the bell, a message naming it, and
// the keys waiting to be read are dropped (the count, operator and register
// given with it go with the command).
void notACommand(Editor& e, Code k);
// Every normal-mode key with its description: the commands, then the
// motions, in table order.
std::vector<keyHelp> normalHelp();
// Whether `k` is an operator that reads a motion ("d", "c", "y"...).
bool isOperatorKey(Code k);

// "."; feeds the last change's keys back through the command loop, with
// `count` in place of the count first typed when it is not 0.
void repeat(Editor& e, std::int64_t count);

}  // namespace pembit::vi

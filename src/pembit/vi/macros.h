// Macros: «q» records the keys typed into a register, «@» runs a register's
// keys as if typed.
#pragma once

#include "pembit/core/editor.h"

namespace pembit::vi {

// «q»: starts recording into the register named by the next key (an
// uppercase name appends), or, while recording, stops and stores the keys.
void recordKeys(Editor& e);
// «@»: runs the register named by the next key `count` times («@@» the one
// run last). The keys go before any typed ones, and are mapped as typed.
void runRegister(Editor& e, std::int64_t count);
// The register a macro runs: «@» for the last one; 0, with the message
// set, when there is none.
char32_t macroRegister(Editor& e, char32_t name);

}  // namespace pembit::vi

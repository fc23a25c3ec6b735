// «R»: typed characters take the place of the text's until Escape.
#pragma once

#include "pembit/core/editor.h"

namespace pembit::vi {

// Runs one replacement from the cursor; a count types the text that many
// times. Backspace gives back what the characters typed replaced.
void replaceMode(Editor& e, std::int64_t count);

}  // namespace pembit::vi

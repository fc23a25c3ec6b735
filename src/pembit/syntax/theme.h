// The colours of the captures a grammar's highlight query names: one table,
// of the 16 colours, chosen to read on dark and light backgrounds alike.
#pragma once

#include <string_view>

#include "pembit/core/colouring.h"

namespace pembit::syntax {

// The paint of a capture ("keyword", "string.special", …): its longest
// prefix in the table, or none. With fewer than 16 colours the bright ones
// fold to their dark twins and keywords are bold too; with none (NO_COLOR,
// a terminal without colours) nothing is painted.
Paint paintOf(std::string_view capture, int colours);

}  // namespace pembit::syntax

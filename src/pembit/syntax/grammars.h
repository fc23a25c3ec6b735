// The table the prebuilt grammar library holds (scripts/grammars.sh): each
// language's name, its parser and its highlight query. Ends with a null name.
#pragma once

#include <tree_sitter/api.h>

extern "C" {
struct pembit_grammar {
  const char* name;
  const TSLanguage* (*language)(void);
  const char* highlights;
};
extern const struct pembit_grammar pembit_grammars[];
}

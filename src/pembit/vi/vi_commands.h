// The vi command family as the command loop reaches it.
#pragma once


#include "pembit/core/command_family.h"
#include "pembit/core/editor.h"

namespace pembit::vi {

class ViCommands : public Commands {
 public:
  bool normal(Editor& e, Code k, std::int64_t count, char32_t regName) override;
  void mouse(Editor& e, const corvane::screen::Event& ev) override;
};

}  // namespace pembit::vi

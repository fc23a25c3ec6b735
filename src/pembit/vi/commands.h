// The vi command family as the command loop reaches it.
#pragma once

#include <functional>

#include "pembit/commands.h"
#include "pembit/editor.h"

namespace pembit::vi {

class ViCommands : public Commands {
 public:
  bool normal(Editor& e, Code k, long count, char32_t regName) override;
  void mouse(Editor& e, const corvane::screen::Event& ev) override;

  // Makes the next frame repaint every cell (Ctrl-L), when the screen can.
  std::function<void()> sync;
};

}  // namespace pembit::vi

/*
 * Passes the command loop's virtual calls on to free functions, keeping no state of its own.
 */
#include "pembit/vi/vi_commands.h"

#include "pembit/vi/mouse.h"
#include "pembit/vi/normal_table.h"

namespace pembit::vi {

bool ViCommands::normal(Editor& e, Code k, std::int64_t count, char32_t regName) {
  // Without the vi:: the name would find this member, which would then call itself.
  return vi::normal(e, k, count, regName);
}

void ViCommands::mouse(Editor& e, const corvane::screen::Event& ev) {
  vi::mouse(e, ev);
}

}  // namespace pembit::vi

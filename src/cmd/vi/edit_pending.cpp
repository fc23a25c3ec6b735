#include "cmd/vi/run.h"

namespace pembit::cmd {

// Editing needs the terminal layer and the command loop; until they are
// connected the program says so instead of pretending.
int edit(const Invocation& inv, std::ostream& /*out*/, std::ostream& err) {
  if (inv.recover && inv.files.empty())
    err << "vi -r: listing recovery copies is not available yet\n";
  else
    err << "vi: editing is not available yet in this build\n";
  err.flush();
  return 1;
}

}  // namespace pembit::cmd

// Not built: compiled by the test CorvaneResults.DroppedResultsAreDiagnosed,
// which expects a warning on each line marked "drop".
#include "corvane/term/tty_posix.h"

namespace corvane::term {

void dropEach(screen::Screen& scr, CellScreen& cells, tty& dev, std::span<char> buf) {
  scr.Flush();                                   // drop
  scr.PollEvent();                               // drop
  cells.Close();                                 // drop
  dev.ReadTimeout(buf, 0);                       // drop
  dev.Restore();                                 // drop
  dev.Size();                                    // drop
  dev.Write("x");                                // drop
  newScreen(nullptr, ANSI(), {}, false, false);  // drop
  openPosixTTY(0, 1);                            // drop
  Open();                                        // drop
  (void)scr.Flush();                             // dropped on purpose: no warning
}

}  // namespace corvane::term

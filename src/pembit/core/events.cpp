/*
 * Builds notices about the document shown, which the header's fire hands to the subscribers.
 */
#include "pembit/core/events.h"

#include "pembit/core/editor.h"

namespace pembit {

void Events::fire(Editor& e, EditEvent ev) const {
  fire(e, EditNotice{ev, &e.doc(), {}, 0, 0});
}

void Events::changed(Editor& e, std::span<const Change> changes) const {
  EditNotice n{EditEvent::textChanged, &e.doc(), changes, 0, 0};
  if (!changes.empty()) {
    Change all = changes.front();
    for (const Change& c : changes.subspan(1)) all = merged(all, c);
    // A merged change at 4 with 3 lines inserted gives [4, 7); with no changes it stays [0, 0).
    n.first = all.at;
    n.end = all.at + all.inserted;
  }
  fire(e, n);
}

}  // namespace pembit

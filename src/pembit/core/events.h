// What the core tells the services that follow the editing (the recovery
// copies now; a colourer or a scripting hook the same way): a service
// subscribes to the editor's events instead of being a method of every
// command family.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "pembit/core/change_log.h"
#include "pembit/core/clock.h"

namespace pembit {

class Editor;
struct Document;

enum class EditEvent {
  // Before the first command: the text is whole.
  started,
  // A command ended: the text is whole again.
  commandDone,
  // The command that just ended changed the text (fired before commandDone).
  textChanged,
  // The view shows a document just loaded or brought back, or one that
  // took a new name.
  fileOpened,
  // The whole text went to the document's own file.
  fileWritten,
  // The document stops standing for the file under its name: its unwritten
  // changes are given up (a forced edit, the end of the session) or follow
  // it to a new name.
  fileClosed,
  // The input failed: whatever is to be kept must be kept now.
  inputFailed,
};

// An event with what it is about: the document shown when it happened, and
// for textChanged what the command did to it, oldest first, and the rows of
// the text after it that differ from before, [first, end).
struct EditNotice {
  EditEvent kind;
  Document* doc = nullptr;
  std::span<const Change> changes;
  LineIndex first = 0;
  LineIndex end = 0;
};

class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual void notify(Editor& e, const EditNotice& ev) = 0;
  // While a key is awaited: when the subscriber has work to do before the
  // next key (none when it has not), and the call that does it.
  virtual std::optional<Clock::time_point> dueAt(Editor&) { return std::nullopt; }
  virtual void due(Editor&) {}
};

// The subscribers, called in the order they subscribed. A subscriber
// outlives the editor or unsubscribes first.
class Events {
 public:
  void subscribe(Subscriber* s) { subs_.push_back(s); }
  void unsubscribe(Subscriber* s) { std::erase(subs_, s); }
  // About the document shown.
  void fire(Editor& e, EditEvent ev) const;
  void fire(Editor& e, const EditNotice& ev) const {
    for (Subscriber* s : subs_) s->notify(e, ev);
  }
  // textChanged with the changes a command made.
  void changed(Editor& e, std::span<const Change> changes) const;
  // The earliest time a subscriber has work for.
  std::optional<Clock::time_point> dueAt(Editor& e) const {
    std::optional<Clock::time_point> first;
    for (Subscriber* s : subs_)
      if (auto t = s->dueAt(e); t && (!first || *t < *first)) first = t;
    return first;
  }
  // After a wait until `until` (the time dueAt gave): every subscriber whose
  // time had come by then does its work.
  void due(Editor& e, Clock::time_point until) const {
    for (Subscriber* s : subs_)
      if (auto t = s->dueAt(e); t && *t <= until) s->due(e);
  }

 private:
  std::vector<Subscriber*> subs_;
};

}  // namespace pembit

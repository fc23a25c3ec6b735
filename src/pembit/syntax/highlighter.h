// Colour through tree-sitter: a service that follows the editing. Each
// document is parsed on the highlighter's own thread from a snapshot of its
// text (the line list is persistent, so the snapshot costs nothing); the
// change log's changes become incremental edits of the last finished tree,
// and a frame paints from that tree as edited since, so no key waits for a
// parse. Without the grammars (a build that could not fetch them) it paints
// nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pembit/core/colouring.h"
#include "pembit/core/events.h"
#include "pembit/text/text.h"

namespace pembit::syntax {

// Whether this build has the grammars.
bool available();

struct Limits {
  // A parse that takes longer is given up and the file shown plain.
  std::chrono::milliseconds parse{3000};
  // How long a frame drawn while keys are pumped waits for a first parse.
  std::chrono::milliseconds firstWait{50};
  // Lines longer than this are drawn plain.
  std::size_t lineChars = 4096;
};

class Highlighter final : public Subscriber, public Colouring {
 public:
  explicit Highlighter(Limits limits = {});
  ~Highlighter() override;
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  void notify(Editor& e, const EditNotice& ev) override;
  std::optional<Clock::time_point> dueAt(Editor& e) override;
  void due(Editor& e) override;
  void paint(Editor& e, LineIndex first, LineIndex end, FramePaint& out) override;

  // Waits up to `limit` for the parse of the shown document to finish and
  // takes it; true when nothing is left to parse (tests, benchmarks).
  bool settle(Editor& e, std::chrono::milliseconds limit);
  // The colour count the theme paints for, from the screen unless set.
  int colours = -1;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The paint of every row of a text parsed whole as `language` (a fresh
// parse, for tests and benchmarks).
std::vector<std::vector<Paint>> paintText(const Lines& text, const std::string& language, int colours);
// How long a full parse of the text takes (benchmarks); zero without grammars.
std::chrono::nanoseconds parseTime(const Lines& text, const std::string& language);

}  // namespace pembit::syntax

// What the command loop calls: the command families register themselves
// through this interface, so the core does not depend on them and tests can
// put their own in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/screen/screen.h"
#include "pembit/core/error.h"

namespace pembit {

class Editor;

// What Tab offers at «:»: the candidates for the word that ends the text
// before the cursor, each as it is to be typed in its place, and the byte
// where that word starts.
struct Completion {
  std::size_t from = 0;
  std::vector<std::string> candidates;
};

class Commands {
 public:
  virtual ~Commands() = default;
  // Executes one normal-mode command; true when "." may repeat it.
  virtual bool normal(Editor& e, corvane::screen::Code k, std::int64_t count, char32_t regName) = 0;
  // A mouse event while the first key of a command is awaited.
  virtual void mouse(Editor&, const corvane::screen::Event&) {}
  // Starts (`on`) or ends reading keys in the background while a command
  // runs, so that Ctrl-C interrupts it; without it a command cannot be
  // interrupted from the keyboard.
  virtual void watchKeys(Editor&, bool /*on*/) {}
  // Runs one ex command line for a caller that handles the outcome itself
  // (start-up commands): the error is returned, output left on the message line.
  virtual Status ex(Editor&, std::string_view line) {
    return fail(std::string(line) + ": not an editor command yet");
  }
  // Runs one ex command line typed after ":": an error is shown on the message
  // line, longer output is paged.
  virtual void exTyped(Editor& e, std::string_view line);
  // The completions of an ex command line typed so far (`line`, up to the
  // cursor); none where the family knows no ex commands.
  virtual Completion complete(Editor&, std::string_view /*line*/) { return {}; }
};

}  // namespace pembit

// The maps and abbreviations of a session: keys typed (lhs) that stand for
// other keys (rhs), for normal mode, or for insert mode and the prompt.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "corvane/screen/vocabulary.h"

namespace pembit {

using corvane::screen::Code;

// Above this depth of expansion (a map's keys mapped again, a macro run by a
// macro) the keys still waiting are dropped.
inline constexpr int kMaxExpansions = 1000;

enum class MapMode { normal, insert };

struct keyMap {
  std::vector<Code> lhs, rhs;
  // Made by a restricted file: its rhs is checked alone, so it runs as it
  // stands, never mapped again, and never at a prompt, where it would change
  // a command line the user types («:map! make rm»).
  bool asIs = false;
};

class KeyMaps {
 public:
  // Replaces the map of the same lhs.
  void set(MapMode m, std::vector<Code> lhs, std::vector<Code> rhs, bool asIs = false);
  // False when there was none.
  bool remove(MapMode m, std::span<const Code> lhs);
  std::span<const keyMap> of(MapMode m) const { return table(m); }
  bool empty(MapMode m) const { return table(m).empty(); }
  // The length of the longest lhs: no more keys than that need looking at.
  std::size_t longest(MapMode m) const;

  // What `keys`, the keys waiting, can be: `exact` the longest lhs they
  // begin with (none when they begin with none), and `longer` whether some
  // lhs longer than they are begins with all of them, so that a key more
  // may make another map.
  struct match {
    const keyMap* exact = nullptr;
    bool longer = false;
  };
  // At a prompt the maps of a restricted file are left out.
  match lookup(MapMode m, std::span<const Code> keys, bool atPrompt = false) const;

  // Abbreviations: a word (lhs) typed in insert mode becomes rhs.
  std::vector<keyMap> abbrevs;
  void abbreviate(std::vector<Code> lhs, std::vector<Code> rhs);
  bool unabbreviate(std::span<const Code> lhs);

 private:
  std::vector<keyMap>& table(MapMode m) { return m == MapMode::normal ? normal_ : insert_; }
  const std::vector<keyMap>& table(MapMode m) const {
    return m == MapMode::normal ? normal_ : insert_;
  }
  std::vector<keyMap> normal_, insert_;
};

}  // namespace pembit

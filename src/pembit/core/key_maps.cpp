/*
 * Keeps the maps of each mode, and the abbreviations, as lists searched from the front. Setting
 * goes through one helper that replaces or appends, so an lhs set this way stands once in its
 * list; removing goes through another. A lookup answers two questions in one pass: what the
 * waiting keys already match, and whether another key could make a longer match.
 */
#include "pembit/core/key_maps.h"

#include <algorithm>

namespace pembit {

namespace {

void put(std::vector<keyMap>& t, std::vector<Code> lhs, std::vector<Code> rhs, bool asIs = false) {
  for (keyMap& m : t)
    if (m.lhs == lhs) {
      m.rhs = std::move(rhs);
      m.asIs = asIs;
      return;
    }
  t.push_back({std::move(lhs), std::move(rhs), asIs});
}

bool drop(std::vector<keyMap>& t, std::span<const Code> lhs) {
  const auto it = std::find_if(t.begin(), t.end(),
                               [&](const keyMap& m) { return std::ranges::equal(m.lhs, lhs); });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

}  // namespace

void KeyMaps::set(MapMode m, std::vector<Code> lhs, std::vector<Code> rhs, bool asIs) {
  put(table(m), std::move(lhs), std::move(rhs), asIs);
}

bool KeyMaps::remove(MapMode m, std::span<const Code> lhs) {
  return drop(table(m), lhs);
}

std::size_t KeyMaps::longest(MapMode m) const {
  std::size_t n = 0;
  for (const keyMap& km : table(m)) n = std::max(n, km.lhs.size());
  return n;
}

KeyMaps::match KeyMaps::lookup(MapMode m, std::span<const Code> keys, bool atPrompt) const {
  match found;
  for (const keyMap& km : table(m)) {
    if (atPrompt && km.asIs) continue;
    // Only the part both have is compared. With maps ab and abcd and the keys abc, ab becomes
    // `exact` and abcd sets `longer`. With no keys, n is 0 and a non-empty lhs counts as longer.
    const std::size_t n = std::min(km.lhs.size(), keys.size());
    if (!std::equal(km.lhs.begin(), km.lhs.begin() + static_cast<std::ptrdiff_t>(n), keys.begin()))
      continue;
    if (km.lhs.size() > keys.size())
      found.longer = true;
    else if (!found.exact || km.lhs.size() > found.exact->lhs.size())
      found.exact = &km;
  }
  // `exact` points into the table, so it must be used before that table is changed.
  return found;
}

void KeyMaps::abbreviate(std::vector<Code> lhs, std::vector<Code> rhs) {
  put(abbrevs, std::move(lhs), std::move(rhs));
}

bool KeyMaps::unabbreviate(std::span<const Code> lhs) {
  return drop(abbrevs, lhs);
}

}  // namespace pembit

// The parameter-string interpreter against the system's terminfo library,
// over every parameterised string of the terminal entries installed here.
#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>

#include "corvane/term/terminfo.h"

namespace corvane::term {
namespace {

std::set<std::string> installedTerminals() {
  std::set<std::string> names;
  for (const char* dir : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) names.insert(it->path().filename().string());
  }
  return names;
}

// Where this interpreter differs on purpose: delays are dropped here.
std::string withoutDelays(std::string s) {
  static const std::regex delay(R"(\$<[^>]*>)");
  return std::regex_replace(s, delay, "");
}

TEST(TParmOracle, MatchesSystemTerminfo) {
  const auto terms = installedTerminals();
  ASSERT_FALSE(terms.empty());
  std::mt19937 rng(5);
  std::vector<std::vector<std::int64_t>> paramSets = {{0, 0}, {23, 79}, {1, 2, 3}, {7}, {15}, {16}, {255}, {200, 100}};
  for (int i = 0; i < 24; ++i) {
    std::vector<std::int64_t> p(9);
    for (std::int64_t& v : p) v = static_cast<std::int64_t>(rng() % 300);
    paramSets.push_back(p);
  }
  int compared = 0, terminals = 0;
  for (const std::string& name : terms) {
    int err = 0;
    if (setupterm(name.c_str(), -1, &err) != OK) continue;
    ++terminals;
    for (int i = 0; strnames[i]; ++i) {
      const char* cap = tigetstr(strnames[i]);
      if (!cap || cap == reinterpret_cast<char*>(-1) || !std::strchr(cap, '%')) continue;
      const std::string s(cap);
      // Strings that take string parameters, keep static variables between
      // calls, or pop without pushing (which the system library answers by
      // pushing the parameters itself) are outside what both sides share.
      if (s.find("%p") == std::string::npos || s.find("%s") != std::string::npos || s.find("%l") != std::string::npos ||
          std::regex_search(s, std::regex("%[Pg][A-Z]")))
        continue;
      for (const auto& p : paramSets) {
        std::int64_t a[9] = {};
        std::vector<std::int64_t> ours;
        for (std::size_t k = 0; k < p.size() && k < 9; ++k) a[k] = p[k];
        for (std::int64_t v : a) ours.push_back(v);
        const char* theirs = tparm(cap, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        if (!theirs) continue;
        std::string mine = TParm(s, ours);
        // The system library cannot return a NUL byte and writes 0200 for it.
        for (char& c : mine)
          if (c == '\0') c = '\200';
        EXPECT_EQ(mine, withoutDelays(theirs)) << name << " " << strnames[i] << " "
                                               << testing::PrintToString(s) << " p1=" << a[0];
        ++compared;
      }
    }
    del_curterm(cur_term);
  }
  EXPECT_GT(terminals, 5);
  EXPECT_GT(compared, 1000);
  std::printf("compared %d expansions over %d terminals\n", compared, terminals);
}

}  // namespace
}  // namespace corvane::term
